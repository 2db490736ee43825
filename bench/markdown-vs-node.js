// The node side of bench/run-markdown-vs-node.sh: times the same marked, highlight.js and page
// script files on the same documents as bench_markdown, then prints both medians and the ratios.
//   node markdown-vs-node.js <marked.min.js> <highlight.min.js> <markdown-page.js> <document.md> <links.md> <results.json>
"use strict";
const fs = require("fs");
const vm = require("vm");
const path = require("path");
const { median, hostMedians } = require(path.join(__dirname, "node-timing.js"));

const [markedPath, highlightPath, pagePath, documentPath, linksPath, hostResultsPath] = process.argv.slice(2);
const context = vm.createContext({});
for (const file of [markedPath, highlightPath, pagePath])
  vm.runInContext(fs.readFileSync(file, "utf8"), context, { filename: file });
const markdown = fs.readFileSync(documentPath, "utf8");
const links = fs.readFileSync(linksPath, "utf8");

const node = median(() => context.quilletMarkdownBody(markdown), 3);
const nodeLinks = median(() => context.quilletMarkdownBody(links), 3);
const host = hostMedians(hostResultsPath);
const ours = host["BM_MarkdownBody_100k"];
const page = host["BM_MarkdownPage_100k"];
const oursLinks = host["BM_MarkdownLinks_100k"];
console.log(`document: ${markdown.length} characters, ${(markdown.match(/^```\w/gm) || []).length} fenced code blocks;` +
  ` links: ${links.length} characters, ${(links.match(/\]\(/g) || []).length} links`);
console.log("median times in ms                  Quillet host   (whole page)   node    host/node");
console.log(`${"marked + highlight.js, 100 KB".padEnd(36)} ${ours.toFixed(1).padStart(12)} ${page.toFixed(1).padStart(14)}` +
  ` ${node.toFixed(1).padStart(7)} ${(ours / node).toFixed(2).padStart(8)}`);
console.log(`${"marked, 100 KB of links".padEnd(36)} ${oursLinks.toFixed(1).padStart(12)} ${"".padStart(14)}` +
  ` ${nodeLinks.toFixed(1).padStart(7)} ${(oursLinks / nodeLinks).toFixed(2).padStart(8)}`);
