#!/usr/bin/env bash
# Times highlight() and highlightAuto() in Quillet's JavaScriptCore host and the same
# highlight.js file under node, on the same input, in rounds that take turns (the host, then
# node), so both see the same load; prints the medians over the rounds and the median of the
# rounds' ratios.
#   bench/run-highlight-vs-node.sh [build folder]
# QUILLET_NODE_ROUNDS (5) sets the number of rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${QUILLET_NODE_ROUNDS:-5}
results=$(mktemp)
times=$(mktemp)
trap 'rm -f "$results" "$times"' EXIT

for round in $(seq "$rounds"); do
    echo "round $round of $rounds" >&2
    # The memory figure needs a process of its own: bench_highlight --benchmark_filter=DetectorMemory.
    "$build/bench/bench_highlight" --benchmark_filter=-BM_DetectorMemory \
        --benchmark_out="$results" --benchmark_out_format=json >&2
    node "$root/bench/highlight-vs-node.js" "$build/resources/generated/highlight/highlight.min.js" \
        "$root/src/text" "$results" "$times"
done
node "$root/bench/highlight-vs-node.js" --summary "$times"
