// The node side of bench/run-markdown-vs-node.sh. Each round times the same marked, highlight.js
// and page script files on the same documents as bench_markdown and adds both sides' times of the
// round to the rounds file; the summary prints the medians over the rounds and the median of the
// rounds' ratios.
//   node markdown-vs-node.js <marked.min.js> <highlight.min.js> <markdown-page.js> <document.md> <links.md> <results.json> <rounds file>
//   node markdown-vs-node.js --summary <document.md> <links.md> <rounds file>
"use strict";
const fs = require("fs");
const vm = require("vm");
const path = require("path");
const { median, hostMedians, recordRound, readRounds, medianOf, medianRatio } = require(path.join(__dirname, "node-timing.js"));

function round(markedPath, highlightPath, pagePath, documentPath, linksPath, hostResultsPath, roundsPath) {
  const context = vm.createContext({});
  for (const file of [markedPath, highlightPath, pagePath])
    vm.runInContext(fs.readFileSync(file, "utf8"), context, { filename: file });
  const markdown = fs.readFileSync(documentPath, "utf8");
  const links = fs.readFileSync(linksPath, "utf8");
  const times = hostMedians(hostResultsPath);
  times["node:body"] = median(() => context.quilletMarkdownBody(markdown), 3);
  times["node:links"] = median(() => context.quilletMarkdownBody(links), 3);
  recordRound(roundsPath, times);
}

function summary(documentPath, linksPath, roundsPath) {
  const markdown = fs.readFileSync(documentPath, "utf8");
  const links = fs.readFileSync(linksPath, "utf8");
  const rounds = readRounds(roundsPath);
  console.log(`document: ${markdown.length} characters, ${(markdown.match(/^```\w/gm) || []).length} fenced code blocks;` +
    ` links: ${links.length} characters, ${(links.match(/\]\(/g) || []).length} links`);
  console.log(`medians of ${rounds.length} rounds, each timing Quillet's host and then node`);
  console.log("median times in ms                  Quillet host   (whole page)   node    host/node");
  console.log(`${"marked + highlight.js, 100 KB".padEnd(36)} ${medianOf(rounds, "BM_MarkdownBody_100k").toFixed(1).padStart(12)}` +
    ` ${medianOf(rounds, "BM_MarkdownPage_100k").toFixed(1).padStart(14)} ${medianOf(rounds, "node:body").toFixed(1).padStart(7)}` +
    ` ${medianRatio(rounds, "BM_MarkdownBody_100k", "node:body").toFixed(2).padStart(8)}`);
  console.log(`${"marked, 100 KB of links".padEnd(36)} ${medianOf(rounds, "BM_MarkdownLinks_100k").toFixed(1).padStart(12)}` +
    ` ${"".padStart(14)} ${medianOf(rounds, "node:links").toFixed(1).padStart(7)}` +
    ` ${medianRatio(rounds, "BM_MarkdownLinks_100k", "node:links").toFixed(2).padStart(8)}`);
  console.log("(host/node: the median of the rounds' ratios)");
}

const args = process.argv.slice(2);
if (args[0] === "--summary")
  summary(...args.slice(1));
else
  round(...args);
