#!/usr/bin/env bash
# Runs the tests that lay out text (ctest label "layout") twice more, as other desktops show
# them: under the Noto fonts alone, whose glyphs are narrower than DejaVu's, and under the
# DejaVu fonts alone at a font DPI of 144. The fontconfig files are tests/fonts/noto-only.conf
# and tests/fonts/dejavu-only.conf, unless QUILLET_LAYOUT_FONTCONFIG and
# QUILLET_LAYOUT_DPI_FONTCONFIG name others.
# Usage: scripts/test-layout.sh [build directory, ./build by default]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

# run <fontconfig file> <family that must be the monospace font> <ctest's environment...>
run() {
    local fonts=$1 family=$2 monospace
    shift 2
    monospace=$(FONTCONFIG_FILE=$fonts fc-match -f '%{family}' monospace)
    if [[ $monospace != *"$family"* ]]; then
        echo "test-layout.sh: under $fonts the monospace font is \"$monospace\", not $family; install" \
             "fonts-noto-core, fonts-noto-mono and fonts-dejavu-core (scripts/install-deps.sh does)" >&2
        exit 1
    fi
    echo "Tests that lay out text, with only the fonts of $fonts ($monospace) $*"
    env FONTCONFIG_FILE="$fonts" "$@" ctest --test-dir "$build" -L '^layout$' --output-on-failure -j "$(nproc)"
}

run "${QUILLET_LAYOUT_FONTCONFIG:-$PWD/tests/fonts/noto-only.conf}" "${QUILLET_LAYOUT_FAMILY:-Noto Sans Mono}"
run "${QUILLET_LAYOUT_DPI_FONTCONFIG:-$PWD/tests/fonts/dejavu-only.conf}" "DejaVu Sans Mono" QT_FONT_DPI=144
