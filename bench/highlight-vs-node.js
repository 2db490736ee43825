// The node side of bench/run-highlight-vs-node.sh: times highlight.js on the same input as
// bench_highlight, then prints both sides' medians and their ratio.
//   node highlight-vs-node.js <highlight.min.js> <folder of .cpp sources> <bench_highlight results.json>
"use strict";
const fs = require("fs");
const vm = require("vm");
const path = require("path");
const { median, hostMedians } = require(path.join(__dirname, "node-timing.js"));

const [bundlePath, sourcesPath, hostResultsPath] = process.argv.slice(2);
vm.runInThisContext(fs.readFileSync(bundlePath, "utf8"), { filename: "highlight.min.js" });


// The .cpp files of the folder in name order, repeated up to the length, as bench_highlight does.
function input(length) {
  const sample = fs.readdirSync(sourcesPath).filter((name) => name.endsWith(".cpp")).sort()
    .map((name) => fs.readFileSync(path.join(sourcesPath, name), "utf8")).join("");
  let text = "";
  while (text.length < length) text += sample;
  return text.slice(0, length);
}

const SUBSET = ["swift", "python", "javascript", "typescript", "html", "c", "cpp", "json", "bash", "java",
  "go", "ruby", "rust", "xml", "yaml", "toml", "objectivec", "php", "powershell"];

const cpp = input(200000);
const auto = input(20000);
const node = {
  "highlight, 200,000 characters of C++": median(() => hljs.highlight(cpp, { language: "cpp", ignoreIllegals: true }), 3),
  "highlightAuto, 20,000 characters, 19 languages": median(() => hljs.highlightAuto(auto, SUBSET), 3),
};

const host = hostMedians(hostResultsPath);
const pairs = [
  ["highlight, 200,000 characters of C++", "BM_Highlight_Cpp200k", "BM_HighlightScriptOnly_Cpp200k"],
  ["highlightAuto, 20,000 characters, 19 languages", "BM_HighlightAuto_Auto20k", null],
];
console.log("median times in ms             Quillet host   (script only)   node    host/node");
for (const [label, full, scriptOnly] of pairs) {
  const ours = host[full];
  const only = scriptOnly ? host[scriptOnly] : undefined;
  console.log(`${label.padEnd(48)} ${ours.toFixed(1).padStart(8)} ${only === undefined ? "       -" : only.toFixed(1).padStart(8)}` +
              ` ${node[label].toFixed(1).padStart(9)} ${(ours / node[label]).toFixed(2).padStart(8)}x`);
}
if (host.BM_Detect_20k !== undefined)
  console.log(`LanguageDetector.detect, 20,000 characters: ${host.BM_Detect_20k.toFixed(1)} ms (host only)`);
if (host.BM_Detect_Prose20k !== undefined)
  console.log(`LanguageDetector.detect, 20,000 characters of prose: ${host.BM_Detect_Prose20k.toFixed(2)} ms (host only)`);
