#!/usr/bin/env bash
# Builds a second tree, build-asan, with clang, AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, runs every test in it, then runs each fuzz target for a short while
# (QUILLET_FUZZ_SECONDS, 10 by default) from a fixed seed (QUILLET_FUZZ_SEED, 1 by default): longer
# runs with new seeds (scripts/fuzz.sh) look for new faults, this one guards against old ones.
set -euo pipefail
cd "$(dirname "$0")/.."
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUILLET_FUZZ=ON
         -DQUILLET_BUILD_BENCHMARKS=OFF -DQUILLET_WARNINGS_AS_ERRORS=ON)
cmake -S . -B build-asan -G Ninja "${options[@]}" "$@" >/dev/null
cmake --build build-asan
# The tests carry the sanitizers' options themselves (see cmake/Sanitizers.cmake).
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
QUILLET_FUZZ_SEED=${QUILLET_FUZZ_SEED:-1} ./scripts/fuzz.sh build-asan "${QUILLET_FUZZ_SECONDS:-10}"
