// Checks that the adaptation of marked's rule tables for Quillet's JavaScriptCore host changes
// no match. marked runs in two contexts, one as node loads it and one as the host does (the
// RegExp adapter, marked, then the rule adapter); every rule of the second must give the same
// matches, with the same indices and captures, as the first: the anchored rules on every suffix
// of every text, the global ones from every start index (and through matchAll). Prints
// {"differences": [...], "notAdapted": [...]} as JSON; "notAdapted" names the rules the adapter
// is there to replace but left as they were.
//   node marked-rules-check.js <marked.min.js> <unroll-repeats.js> <compiled-rules.js> <fixture folder>
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const [markedPath, unrollPath, rulesPath, fixtures] = process.argv.slice(2);

function contextWith(files) {
  const context = vm.createContext({});
  for (const file of files) vm.runInContext(fs.readFileSync(file, "utf8"), context, { filename: file });
  return context;
}
const plain = contextWith([markedPath]).marked.Lexer.rules;
const unrolled = contextWith([unrollPath, markedPath]).marked.Lexer.rules;
const adapted = contextWith([unrollPath, markedPath, rulesPath]).marked.Lexer.rules;

const texts = fs.readdirSync(fixtures).sort().map((name) => fs.readFileSync(path.join(fixtures, name), "utf8"));
texts.push(
  "[a](b\u0001c) [a](<b\u0001>) [a](b\u007fc) [a\u0000](b) [\u2028](\u00a0) [\ud83d\ude00](x \"\ud83d\ude00\")",
  "[a](b)\n[c](d\n\ne) [f](g\r\nh) [i]\r\n(j) [k](l 'm\nn') [o](\tp\t)",
  "Setext\nheading\n===\n\nLine\u2029\n---\n\nAfter *text* http://a.io ~www.b.io x_http://c.io",
  "`` `a` `` ```b`` c`d``e` ``````f`` [g`](h)` [`i](j)` ``k``]` [``](l) [``l``](m)",
  "[" + "a".repeat(300) + "](" + "b".repeat(300) + " \"" + "c".repeat(300) + "\")",
  "[" + "\\]".repeat(40) + "](" + "\\(".repeat(40) + ") [" + "`a`".repeat(40) + "](x)",
  "[" + "[a]".repeat(40) + "](" + "(b)".repeat(40) + ") [x](" + "(".repeat(20) + ")".repeat(20) + ")",
  "[unclosed " + "a".repeat(500) + "(" + "b".repeat(500),
);

const differences = [];
const notAdapted = [];

function describe(match) {
  return match === null ? null : JSON.stringify([match.index, ...match, match.groups || null]);
}

function compare(name, original, copy) {
  for (const text of texts) {
    if (!original.global) {
      for (let start = 0; start < text.length; ++start) {
        const rest = text.slice(start);
        const expected = describe(original.exec(rest));
        const actual = describe(copy.exec(rest));
        if (expected !== actual) differences.push({ rule: name, text: rest.slice(0, 200), expected, actual });
      }
      continue;
    }
    for (let start = 0; start <= text.length; ++start) {
      const results = [original, copy].map((rule) => {
        rule.lastIndex = start;
        const found = [];
        let match;
        while ((match = rule.exec(text)) !== null && found.length < 10000) {
          found.push(describe(match));
          if (match[0] === "") rule.lastIndex++;
        }
        return JSON.stringify(found);
      });
      if (results[0] !== results[1]) {
        differences.push({ rule: name, start, text: text.slice(0, 200), expected: results[0], actual: results[1] });
        break;
      }
    }
    const all = [original, copy].map((rule) => JSON.stringify([...text.matchAll(rule)].map(describe)));
    if (all[0] !== all[1]) differences.push({ rule: name + " (matchAll)", text: text.slice(0, 200), expected: all[0], actual: all[1] });
  }
}

// The rules whose adaptation the host's speed depends on, by the modes they have it in.
const meantToAdapt = {
  "block.lheading": ["normal", "gfm"],
  "block.def": ["normal", "gfm"],
  "inline.link": ["normal", "gfm", "breaks"],
  "inline.reflink": ["normal", "gfm", "breaks"],
  "inline.text": ["gfm", "breaks"],
  "inline.blockSkip": ["normal", "gfm", "breaks"],
};
// A rule adapted only to be tried from the start has the same source and that rule's exec.
const startOnlyExec = String(adapted.block.normal.newline.exec);
function isAdapted(copy, before) {
  return copy.source !== before.source || String(copy.exec) !== startOnlyExec;
}
for (const kind of ["block", "inline"]) {
  for (const mode of Object.keys(plain[kind])) {
    for (const [name, original] of Object.entries(plain[kind][mode])) {
      // The rules come from other realms, where RegExp is another constructor.
      if (Object.prototype.toString.call(original) !== "[object RegExp]") continue;
      const copy = adapted[kind][mode][name];
      compare(`${kind}.${mode}.${name}`, original, copy);
      if ((meantToAdapt[`${kind}.${name}`] || []).includes(mode) && !isAdapted(copy, unrolled[kind][mode][name]))
        notAdapted.push(`${kind}.${mode}.${name}`);
    }
  }
}
process.stdout.write(JSON.stringify({ differences: differences.slice(0, 20), notAdapted }));
