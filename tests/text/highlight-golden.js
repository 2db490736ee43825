// Runs highlight.js under node for the golden test: reads a JSON list of requests
// ({code, language, subset}) and prints, for each, hljs.highlight's value and
// hljs.highlightAuto's language, relevance and value (null where the call threw).
//   node highlight-golden.js <highlight.min.js> <requests.json>
"use strict";
const fs = require("fs");
const vm = require("vm");

const [bundlePath, requestsPath] = process.argv.slice(2);
vm.runInThisContext(fs.readFileSync(bundlePath, "utf8"), { filename: "highlight.min.js" });
// Unknown languages are reported on the console before the library throws; keep stdout clean.
console.error = console.warn = console.log = () => {};

const requests = JSON.parse(fs.readFileSync(requestsPath, "utf8"));
const answers = requests.map((request) => {
  let highlight = null;
  try {
    highlight = hljs.highlight(request.code, { language: request.language, ignoreIllegals: true }).value;
  } catch (error) {
    highlight = null;
  }
  let auto = null;
  try {
    const result = hljs.highlightAuto(request.code, request.subset);
    auto = { language: String(result.language), relevance: result.relevance | 0, value: result.value };
  } catch (error) {
    auto = null;
  }
  return { highlight, auto };
});
process.stdout.write(JSON.stringify(answers));
