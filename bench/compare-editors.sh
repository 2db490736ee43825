#!/bin/sh
# Quillet beside FeatherPad and Mousepad on the same texts, in one run: launch to a window that
# takes typing, memory once idle and quit time with 1, 20 and 100 tabs of 100 KB, and typing
# 200 characters into 1, 10 and 50 MB, and a text of 4 MB on one line; prints the tables with
# Quillet's ratios to the others.
# The other editors are installed here, for this comparison only.
#   bench/compare-editors.sh [build folder] [benchmark options...]
# QUILLET_COMPARE_REPETITIONS (5) sets the runs per case; the median of them is shown.
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
here=$(cd "$(dirname "$0")" && pwd)

missing=""
for editor in featherpad mousepad; do
    command -v "$editor" >/dev/null 2>&1 || missing="$missing $editor"
done
if [ -n "$missing" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends $missing
fi

out=$(mktemp --suffix=.json)
trap 'rm -f "$out"' EXIT
# One session bus for every editor, as on a desktop (Mousepad will not start without one), which
# starts none of the machine's services: a desktop portal started for one editor would weigh on
# the figures of all.
dbus-run-session --config-file="$here/../tests/support/private-session-bus.conf" -- xvfb-run -a -s "-screen 0 1280x1024x24 +extension XTEST" \
    "$build/bench/bench_compare_editors" --benchmark_enable_random_interleaving=true \
    --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 "$here/compare-editors-tables.py" "$out"
