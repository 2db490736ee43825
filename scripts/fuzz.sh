#!/usr/bin/env bash
# Runs every fuzz target of a tree built with -DQUILLET_FUZZ=ON for a while, at most four at
# once, starting from the seed inputs in tests/fuzz/corpus/<target>.
# Usage: scripts/fuzz.sh [build folder (build-asan)] [seconds per target (30)]
# QUILLET_FUZZ_SEED fixes libFuzzer's random seed (0, the default, takes a new one each run), so
# that a short run in CI walks the same inputs every time and fails only when the code changed.
# Inputs that found something new go to <build>/fuzz/corpus/<target> (the seeds are left as
# they are); an input that crashed a target is kept in <build>/fuzz/crashes/<target> and makes
# the script fail. One line per target tells its executions, coverage and crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
seconds=${2:-30}
seed=${QUILLET_FUZZ_SEED:-0}
parallel=4

targets_file=$build/tests/fuzz/targets.txt
if [ ! -f "$targets_file" ]; then
    echo "no fuzz targets in $build: configure it with -DQUILLET_FUZZ=ON and build it" >&2
    exit 1
fi
mapfile -t targets < "$targets_file"
work=$build/fuzz
mkdir -p "$work/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizers/ubsan.supp}

run_one() {
    local name=$1
    rm -rf "$work/crashes/$name"
    mkdir -p "$work/corpus/$name" "$work/crashes/$name"
    # Decoders read whole files that are rarely large; 64 KiB lets inputs grow past the seeds.
    "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -seed="$seed" -max_len=65536 -timeout=10 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$work/crashes/$name/" \
        "$work/corpus/$name" "tests/fuzz/corpus/$name" >"$work/logs/$name.log" 2>&1
}

pids=()
names=()
status=0
for name in "${targets[@]}"; do
    [ -n "$name" ] || continue
    if [ "${#pids[@]}" -ge "$parallel" ]; then
        wait "${pids[0]}" || true
        pids=("${pids[@]:1}")
    fi
    run_one "$name" &
    pids+=("$!")
    names+=("$name")
done
wait || true

for name in "${names[@]}"; do
    log=$work/logs/$name.log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    line=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
    crashes=$(find "$work/crashes/$name" -type f | wc -l)
    printf '%-20s executions: %-10s cov: %-6s ft: %-7s crashes: %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$crashes"
    if [ "$crashes" -gt 0 ] || ! grep -q '^Done [0-9]* runs' "$log"; then
        status=1
        echo "fuzz_$name failed; its log ($log) ends with:" >&2
        tail -n 30 "$log" >&2
    fi
done
exit "$status"
