#!/usr/bin/env bash
# Times the Markdown renderer in Quillet's JavaScriptCore host and the same marked,
# highlight.js and page script files under node, on the same documents (100 KB of mixed
# Markdown, 100 KB of plain links), in rounds that take turns (the host, then node), so both see
# the same load; prints the medians over the rounds and the median of the rounds' ratios.
#   bench/run-markdown-vs-node.sh [build folder]
# QUILLET_NODE_ROUNDS (5) sets the number of rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${QUILLET_NODE_ROUNDS:-5}
results=$(mktemp)
times=$(mktemp)
document=$(mktemp --suffix=.md)
links=$(mktemp --suffix=.md)
trap 'rm -f "$results" "$times" "$document" "$links"' EXIT

"$build/bench/bench_markdown" --write-document="$document" --write-links-document="$links"
generated="$build/resources/generated"
for round in $(seq "$rounds"); do
    echo "round $round of $rounds" >&2
    "$build/bench/bench_markdown" --benchmark_filter='_100k' \
        --benchmark_out="$results" --benchmark_out_format=json >&2
    node "$root/bench/markdown-vs-node.js" "$generated/markdown/marked.min.js" "$generated/highlight/highlight.min.js" \
        "$generated/markdown/markdown-page.js" "$document" "$links" "$results" "$times"
done
node "$root/bench/markdown-vs-node.js" --summary "$document" "$links" "$times"
