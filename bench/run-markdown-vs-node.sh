#!/usr/bin/env bash
# Times the Markdown renderer in Quillet's JavaScriptCore host and the same marked,
# highlight.js and page script files under node, on the same documents (100 KB of mixed
# Markdown, 100 KB of plain links), one after the other, and prints the ratios.
#   bench/run-markdown-vs-node.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
results=$(mktemp)
document=$(mktemp --suffix=.md)
links=$(mktemp --suffix=.md)
trap 'rm -f "$results" "$document" "$links"' EXIT

"$build/bench/bench_markdown" --write-document="$document" --write-links-document="$links"
"$build/bench/bench_markdown" --benchmark_filter='_100k' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_out="$results" --benchmark_out_format=json >&2
generated="$build/resources/generated"
node "$root/bench/markdown-vs-node.js" "$generated/markdown/marked.min.js" "$generated/highlight/highlight.min.js" \
    "$generated/markdown/markdown-page.js" "$document" "$links" "$results"
