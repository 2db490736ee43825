// Checks that the RegExp adapter of Quillet's JavaScriptCore host changes no match: for each
// pattern, every match found walking a text with the "g" flag, with its captures, must be the
// same with and without the adapter. Prints the differences as JSON (an empty list when none).
//   node regexp-adapter-check.js <unroll-repeats.js>
"use strict";
const fs = require("fs");
const vm = require("vm");

const NativeRegExp = RegExp;
vm.runInThisContext(fs.readFileSync(process.argv[2], "utf8"), { filename: "unroll-repeats.js" });
const AdaptedRegExp = RegExp;

const texts = [
  "cdabdcdx abab aab ababab aaab ))bb ((a)a) x [ ] [][]y",
  "The quick brown fox jumps over it. I'd say it's done. We've re-checked, isn't it? TODO: fix",
  "List<Map<String, List<? extends Number>>>[] [] [ ] values = new int[3][4];",
  "0b1010 0o17 0xFF_FF 1_000.5e-3 3.14j .5 7. 0x1p-3",
  "Get-ChildItem Set-Item -Recurse --force $env:PATH @\"here\"@",
  "<<~EOS\n  text\nEOS\n\"quoted \\\"string\\\"\" 'single' `tick`",
  "Ümlaut café 日本語 😀 ẞ straße ǅ",
  "",
];

const patterns = [
  ["((?:ab|c)(d)){3}x", ""],
  ["(?:ab|c){2}", ""],
  ["((a){2}b){2}", ""],
  ["(?:x(y)){2}z", ""],
  ["[(]{2}(a\\)){2}", ""],
  ["[)]{2}(b){2}", ""],
  ["(a\\1){3}", ""],
  ["(?<n>a){2}", ""],
  ["(a){2}?", ""],
  ["(?:ab)+", ""],
  ["(?:ab|a){2,}?b", ""],
  ["(?:a|ab){1,3}c", ""],
  ["(?:a|ab){2,2}", ""],
  ["(?:a(b))+", ""],
  ["(a){1,2}", ""],
  ["(?:(?:a)+b)+", ""],
  ["(?:\\s*\\[\\s*])+", ""],
  ["[A-Za-z_$][\\w$]*(?:<(?:[^<>]|<[^<>]*>)*>)?(?:(?:\\s*\\[\\s*])+)?", ""],
  ["[ ]+((?:I|a|is|so|us|to|at|if|in|it|on|[A-Za-z]+['](d|ve|re|ll|t|s|n)|[A-Za-z]+[-][a-z]+|[A-Za-z][a-z]{2,})[.]?[:]?([.][ ]|[ ])){3}", ""],
  ["([ ]*(?=(TODO|FIXME):))|([ ]+((?:I|a|[A-Za-z][a-z]{2,})[.]?[:]?([.][ ]|[ ])){3})|($)", "m"],
  ["\\b0[xX](?:_?[0-9a-fA-F])+\\b", ""],
  ["(?:[a-z]{2}){2,3}", "i"],
  ["(?:\\p{L}){2}", "u"],
  ["(?:😀|é){1,2}", "u"],
  ["(?=(?:ab){2})a", ""],
  ["(?:a{2}){2}", ""],
  ["x(?:){3}", ""],
  ["(?:a?){2,}b", ""],
  ["(?:a*){1,}b", ""],
  ["[\\]{3}](?:b){2}", ""],
  ["\\((?:a){2}\\)", ""],
];

const differences = [];
for (const [source, flags] of patterns) {
  for (const text of texts) {
    const results = [NativeRegExp, AdaptedRegExp].map((Constructor) => {
      const re = new Constructor(source, flags + "g");
      const found = [];
      let match;
      while ((match = re.exec(text)) !== null && found.length < 1000) {
        found.push([match.index, ...match]);
        if (match[0] === "") re.lastIndex++;
      }
      return JSON.stringify(found);
    });
    if (results[0] !== results[1])
      differences.push({ source, flags, text, native: results[0], adapted: results[1] });
  }
}
process.stdout.write(JSON.stringify(differences));
