/*
 * Runs after sticky-anchors.js in Quillet's JavaScriptCore host.
 *
 * marked tries its setext-heading rule at the start of every paragraph. The rule takes the
 * heading's text one character at a time, (?:.|\n(?!B))+? where B lists what ends a paragraph,
 * and JavaScriptCore's compiled code keeps a frame per round of such a group in a fixed buffer:
 * a paragraph longer than the buffer sends the rule back to the interpreter, which maps and
 * unmaps a page of memory for every few characters (half of the renderer's time, 100 KB).
 *
 * The heading's underline begins with a line break, and "." takes everything but line breaks,
 * so the lazy group can only stop at the end of a line: taking each line whole,
 * (?:.+|\n(?!B).*)(?:\n(?!B).*)*?, stops at the same line ends, tried in the same order, and
 * gives the same match and the same captures, with one round per line instead of per
 * character. The rule is also found with its first round written out by unroll-repeats.js.
 */
(function (global) {
    "use strict";

    var HEAD = "((?:.|\\n(?!";

    // The index just past the group that opens at `open`.
    function groupEnd(source, open) {
        var depth = 0;
        var inClass = false;
        for (var i = open; i < source.length; ++i) {
            var c = source.charAt(i);
            if (c === "\\") {
                ++i;
            } else if (inClass) {
                if (c === "]")
                    inClass = false;
            } else if (c === "[") {
                inClass = true;
            } else if (c === "(") {
                ++depth;
            } else if (c === ")" && --depth === 0) {
                return i + 1;
            }
        }
        return -1;
    }

    function lineByLine(rule) {
        var source = rule.source;
        var at = source.indexOf(HEAD);
        if (at < 0 || source.indexOf(HEAD, at + 1) >= 0)
            return rule;
        var lookStart = at + HEAD.length - 3;
        var lookEnd = groupEnd(source, lookStart);
        if (lookEnd < 0)
            return rule;
        var notEnd = source.substring(lookStart, lookEnd);
        var tail = [")+?)", ")(?:.|\\n" + notEnd + ")*?)"].filter(function (candidate) {
            return source.substr(lookEnd, candidate.length) === candidate;
        })[0];
        if (tail === undefined)
            return rule;
        var copy = new RegExp(source.substring(0, at) + "((?:.+|\\n" + notEnd + ".*)(?:\\n" + notEnd + ".*)*?)"
                              + source.substring(lookEnd + tail.length), rule.flags);
        // The sticky copy's own exec, which starts at index 0.
        if (Object.prototype.hasOwnProperty.call(rule, "exec"))
            Object.defineProperty(copy, "exec", { value: rule.exec });
        return copy;
    }

    var block = global.marked && global.marked.Lexer && global.marked.Lexer.rules && global.marked.Lexer.rules.block;
    if (!block)
        return;
    Object.keys(block).forEach(function (mode) {
        ["lheading", "lheadingAfterDef"].forEach(function (name) {
            if (block[mode] && block[mode][name] instanceof RegExp)
                block[mode][name] = lineByLine(block[mode][name]);
        });
    });
})(globalThis);
