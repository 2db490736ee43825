#!/usr/bin/env bash
# Builds with warnings as errors and runs every test, and those that lay out text again under
# the Noto fonts alone and at a font DPI of 144; then the same tests again in a tree built
# with the sanitizers, a short run of every fuzz target, and a check of the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh -DQUILLET_WARNINGS_AS_ERRORS=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"
./scripts/test-layout.sh build
./scripts/test-sanitizers.sh
./scripts/check-package.sh build
