// Node's side of the Markdown golden test: runs the same marked, highlight.js and page script
// files that the application compiles in, in that order, and converts each document of the
// request file (front matter already removed) to the body HTML.
//   node markdown-golden.js <marked.min.js> <highlight.min.js> <markdown-page.js> <documents.json>
"use strict";
const fs = require("fs");
const vm = require("vm");

const [markedPath, highlightPath, pagePath, documentsPath] = process.argv.slice(2);
// The browser build of marked takes the CommonJS route when it sees "module"; hide it.
const context = vm.createContext({});
for (const file of [markedPath, highlightPath, pagePath])
  vm.runInContext(fs.readFileSync(file, "utf8"), context, { filename: file });

const bodies = JSON.parse(fs.readFileSync(documentsPath, "utf8")).map((markdown) => {
  try {
    return context.quilletMarkdownBody(markdown);
  } catch (error) {
    return null;
  }
});
process.stdout.write(JSON.stringify(bodies));
