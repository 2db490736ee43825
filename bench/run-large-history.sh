#!/usr/bin/env bash
# A clipboard history of 100,000 texts with sync on (bench/SyncLargeHistoryBenchmark.cpp), each
# run in a throw-away PostgreSQL cluster of its own:
#   bench/run-large-history.sh [BUILD] [REFERENCE_BUILD]
# runs this build's benchmark QUILLET_HISTORY_RUNS times (3), each run followed by one of the
# reference build's (the build before a change, say) when one is given, and prints the median
# of every counter per build, with the machine's load before and after. QUILLET_HISTORY_FILTER
# (a benchmark filter, say "where:2") runs only some of the cases.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
reference=${2:+$(cd "$2" && pwd)}
runs=${QUILLET_HISTORY_RUNS:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

run() {
    QT_QPA_PLATFORM=offscreen nice -n 10 "$root/scripts/pg-test-cluster.sh" run -- "$1/bench/bench_sync_large_history" \
        --benchmark_format=json --benchmark_out="$2" --benchmark_out_format=json \
        ${QUILLET_HISTORY_FILTER:+--benchmark_filter="$QUILLET_HISTORY_FILTER"} >/dev/null
}

echo "load before: $(uptime)"
for i in $(seq 1 "$runs"); do
    run "$build" "$out/build-$i.json"
    [ -n "$reference" ] && run "$reference" "$out/reference-$i.json"
    echo "load after run $i: $(uptime)"
done

python3 - "$out" <<'PY'
import json, pathlib, statistics, sys
folder = pathlib.Path(sys.argv[1])
counters = ["stall_max_ms", "first_copy_saved_ms", "quit_ms", "sync_s", "finished", "launch_ms", "server_transactions",
            "deletion_calls", "deletions_sent"]
results = {}
for path in sorted(folder.glob("*.json")):
    which = path.stem.rsplit("-", 1)[0]
    for bench in json.loads(path.read_text())["benchmarks"]:
        name = bench["name"].split("/iterations")[0]
        for counter in counters:
            if counter in bench:
                results.setdefault((name, which), {}).setdefault(counter, []).append(bench[counter])
for (name, which), values in sorted(results.items()):
    runs = len(next(iter(values.values())))
    print(f"{name} {which} (median of {runs}):")
    for counter in counters:
        if counter in values:
            print(f"  {counter:22} {statistics.median(values[counter]):12.1f}   runs: "
                  + ", ".join(f"{v:.1f}" for v in values[counter]))
PY
