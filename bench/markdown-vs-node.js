// The node side of bench/run-markdown-vs-node.sh: times the same marked, highlight.js and page
// script files on the same document as bench_markdown, then prints both medians and the ratio.
//   node markdown-vs-node.js <marked.min.js> <highlight.min.js> <markdown-page.js> <document.md> <results.json>
"use strict";
const fs = require("fs");
const vm = require("vm");
const { performance } = require("perf_hooks");

const [markedPath, highlightPath, pagePath, documentPath, hostResultsPath] = process.argv.slice(2);
const context = vm.createContext({});
for (const file of [markedPath, highlightPath, pagePath])
  vm.runInContext(fs.readFileSync(file, "utf8"), context, { filename: file });
const markdown = fs.readFileSync(documentPath, "utf8");

// Median of repeated timings in milliseconds, after warming up for as long.
function median(work, seconds) {
  const warmUntil = performance.now() + seconds * 1000;
  while (performance.now() < warmUntil) work();
  const times = [];
  const until = performance.now() + seconds * 1000;
  while (performance.now() < until || times.length < 10) {
    const start = performance.now();
    work();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const node = median(() => context.quilletMarkdownBody(markdown), 3);
const host = {};
for (const b of JSON.parse(fs.readFileSync(hostResultsPath, "utf8")).benchmarks) {
  if (b.aggregate_name === "median") host[b.run_name.split("/")[0]] = b.real_time;
}
const ours = host["BM_MarkdownBody_100k"];
const page = host["BM_MarkdownPage_100k"];
console.log(`document: ${markdown.length} characters, ${(markdown.match(/^```\w/gm) || []).length} fenced code blocks`);
console.log("median times in ms                  Quillet host   (whole page)   node    host/node");
console.log(`${"marked + highlight.js, 100 KB".padEnd(36)} ${ours.toFixed(1).padStart(12)} ${page.toFixed(1).padStart(14)}` +
  ` ${node.toFixed(1).padStart(7)} ${(ours / node).toFixed(2).padStart(8)}`);
