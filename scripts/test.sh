#!/usr/bin/env bash
# Builds with warnings as errors and runs every test, and those that lay out text again under
# the Noto fonts alone and at a font DPI of 144; then the same tests again in a tree built
# with the sanitizers, a short run of every fuzz target, and a check of the Debian package.
# With --build-only it only builds the first tree, with the flags CI builds it with.
set -euo pipefail
cd "$(dirname "$0")/.."
# Line tables are all that a failing test's backtrace needs; full debug information made the
# compiler take a fifth longer over this tree.
./scripts/build.sh -DQUILLET_WARNINGS_AS_ERRORS=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
[ "${1:-}" != --build-only ] || exit 0
ctest --test-dir build --output-on-failure -j "$(nproc)"
./scripts/test-layout.sh build
./scripts/test-sanitizers.sh
./scripts/check-package.sh build
