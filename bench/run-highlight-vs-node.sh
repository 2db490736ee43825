#!/usr/bin/env bash
# Times highlight() and highlightAuto() in Quillet's JavaScriptCore host and the same
# highlight.js file under node, on the same input, one after the other, and prints the ratio.
#   bench/run-highlight-vs-node.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
results=$(mktemp)
trap 'rm -f "$results"' EXIT

# The memory figure needs a process of its own: bench_highlight --benchmark_filter=DetectorMemory.
"$build/bench/bench_highlight" --benchmark_filter=-BM_DetectorMemory --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results" --benchmark_out_format=json >&2
node "$root/bench/highlight-vs-node.js" "$build/resources/generated/highlight/highlight.min.js" \
    "$root/src/text" "$results"
