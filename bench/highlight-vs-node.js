// The node side of bench/run-highlight-vs-node.sh. Each round times highlight.js under node on
// the same input as bench_highlight and adds both sides' times of the round to the rounds file;
// the summary prints the medians over the rounds and the median of the rounds' ratios.
//   node highlight-vs-node.js <highlight.min.js> <folder of .cpp sources> <bench_highlight results.json> <rounds file>
//   node highlight-vs-node.js --summary <rounds file>
"use strict";
const fs = require("fs");
const vm = require("vm");
const path = require("path");
const { median, hostMedians, recordRound, readRounds, medianOf, medianRatio } = require(path.join(__dirname, "node-timing.js"));

const SUBSET = ["swift", "python", "javascript", "typescript", "html", "c", "cpp", "json", "bash", "java",
  "go", "ruby", "rust", "xml", "yaml", "toml", "objectivec", "php", "powershell"];

// Each comparison: its label, the host's benchmark, the host's script-only benchmark (or none)
// and the node side's name in a round.
const PAIRS = [
  ["highlight, 200,000 characters of C++", "BM_Highlight_Cpp200k", "BM_HighlightScriptOnly_Cpp200k", "node:highlight"],
  ["highlightAuto, 20,000 characters, 19 languages", "BM_HighlightAuto_Auto20k", null, "node:highlightAuto"],
];

// The .cpp files of the folder in name order, repeated up to the length, as bench_highlight does.
function input(sourcesPath, length) {
  const sample = fs.readdirSync(sourcesPath).filter((name) => name.endsWith(".cpp")).sort()
    .map((name) => fs.readFileSync(path.join(sourcesPath, name), "utf8")).join("");
  let text = "";
  while (text.length < length) text += sample;
  return text.slice(0, length);
}

function round(bundlePath, sourcesPath, hostResultsPath, roundsPath) {
  vm.runInThisContext(fs.readFileSync(bundlePath, "utf8"), { filename: "highlight.min.js" });
  const cpp = input(sourcesPath, 200000);
  const auto = input(sourcesPath, 20000);
  const times = hostMedians(hostResultsPath);
  times["node:highlight"] = median(() => hljs.highlight(cpp, { language: "cpp", ignoreIllegals: true }), 3);
  times["node:highlightAuto"] = median(() => hljs.highlightAuto(auto, SUBSET), 3);
  recordRound(roundsPath, times);
}

function summary(roundsPath) {
  const rounds = readRounds(roundsPath);
  console.log(`medians of ${rounds.length} rounds, each timing Quillet's host and then node`);
  console.log("median times in ms                            Quillet host   (script only)   node    host/node");
  for (const [label, full, scriptOnly, node] of PAIRS) {
    const only = scriptOnly ? medianOf(rounds, scriptOnly) : undefined;
    console.log(`${label.padEnd(48)} ${medianOf(rounds, full).toFixed(1).padStart(8)} ` +
                `${only === undefined ? "       -" : only.toFixed(1).padStart(8)}` +
                ` ${medianOf(rounds, node).toFixed(1).padStart(9)} ${medianRatio(rounds, full, node).toFixed(2).padStart(8)}x`);
  }
  console.log("(host/node: the median of the rounds' ratios)");
  if (rounds.some((r) => r.BM_Detect_20k !== undefined))
    console.log(`LanguageDetector.detect, 20,000 characters: ${medianOf(rounds, "BM_Detect_20k").toFixed(1)} ms (host only)`);
  if (rounds.some((r) => r.BM_Detect_Prose20k !== undefined))
    console.log(`LanguageDetector.detect, 20,000 characters of prose: ${medianOf(rounds, "BM_Detect_Prose20k").toFixed(2)} ms (host only)`);
}

const args = process.argv.slice(2);
if (args[0] === "--summary")
  summary(args[1]);
else
  round(...args);
