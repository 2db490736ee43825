/*
 * Runs after sticky-anchors.js in Quillet's JavaScriptCore host.
 *
 * JavaScriptCore runs a regular expression in compiled code unless the expression holds a
 * look-behind, or a group repeats more rounds than a fixed buffer of the compiled code holds;
 * then its interpreter takes over, which is several times slower and maps and unmaps a page of
 * memory for every few characters it reads. Two of marked's rules, tried at every paragraph and
 * every run of inline text, ran that way and took most of the renderer's time. Each is replaced
 * here by one that matches the same text with the same captures.
 *
 * The setext heading, ^(?!A)((?:.|\n(?!B))+?)\n {0,3}(=+|-+)..., takes the heading's text one
 * character per round. Its underline begins with a line break and "." takes everything but line
 * breaks, so the lazy group can stop only at the end of a line: taking each line whole,
 * (?:.+|\n(?!B).*)(?:\n(?!B).*)*?, stops at the same line ends, tried in the same order, with
 * one round per line. The rule is also found with its first round written out by
 * unroll-repeats.js.
 *
 * Inline text, (F)(?:...|[\s\S]*?(?:(?=...|(?<![a-zA-Z])HTTP|(?<![^\s*_~(])www\.|$)|C...)),
 * ends before a web address that follows no letter (or "www." after a space, "*", "_", "~" or
 * "("). The character looked back at is always one the match has taken: the last one taken by
 * the lazy run, or the last of F. So the run checks it as it takes it, with two more endings
 * that take one character followed by the address, which end where the look-behinds would have
 * ended one character later; and when the address follows F at once, a branch tried first
 * looks at F and the address ahead. That branch has F's group a second time; exec puts its
 * capture back in place of the first, so the captures are those of the original.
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

    var HTTP = "(?:[hH][tT][tT][pP][sS]?|[fF][tT][pP]):\\/\\/";
    var AFTER_NON_LETTER = "|(?<![a-zA-Z])" + HTTP;
    var AFTER_SPACE = "|(?<![^\\s*_~(])www\\.";
    var FIRST = "(`+|~+|[^`~])";
    var RUN = "[\\s\\S]*?(?:";

    // The index of the only occurrence of the part, or -1.
    function only(source, part) {
        var at = source.indexOf(part);
        return at >= 0 && source.indexOf(part, at + 1) < 0 ? at : -1;
    }

    function withoutLookbehinds(rule) {
        var source = rule.source;
        if (only(source, AFTER_NON_LETTER) < 0 || only(source, AFTER_SPACE) < 0 || only(source, FIRST + "(?:") < 0
            || only(source, RUN) < 0)
            return rule;
        source = source.replace(AFTER_NON_LETTER, "").replace(AFTER_SPACE, "");
        var endings = groupEnd(source, source.indexOf(RUN) + RUN.length - 3);
        if (endings < 0)
            return rule;
        source = source.substring(0, endings - 1) + "|[^a-zA-Z](?=" + HTTP + ")|[\\s*_~(](?=www\\.)"
            + source.substring(endings - 1);
        var addressAfterFirst = "(?=`+" + HTTP + "|~+(?:" + HTTP + "|www\\.)|[^a-zA-Z`~]" + HTTP + "|[\\s*_(]www\\.)";
        source = source.replace(FIRST + "(?:", addressAfterFirst + FIRST + "|" + FIRST + "(?:");
        var copy = new RegExp(source, rule.flags);
        var exec = Object.prototype.hasOwnProperty.call(rule, "exec") ? rule.exec : RegExp.prototype.exec;
        Object.defineProperty(copy, "exec", {
            value: function (text) {
                var match = exec.call(this, text);
                if (match) {
                    if (match[1] === undefined)
                        match[1] = match[2];
                    match.splice(2, 1);
                }
                return match;
            }
        });
        return copy;
    }

    var rules = global.marked && global.marked.Lexer && global.marked.Lexer.rules;
    if (!rules)
        return;
    Object.keys(rules.block).forEach(function (mode) {
        ["lheading", "lheadingAfterDef"].forEach(function (name) {
            if (rules.block[mode] && rules.block[mode][name] instanceof RegExp)
                rules.block[mode][name] = lineByLine(rules.block[mode][name]);
        });
    });
    Object.keys(rules.inline).forEach(function (mode) {
        if (rules.inline[mode] && rules.inline[mode].text instanceof RegExp)
            rules.inline[mode].text = withoutLookbehinds(rules.inline[mode].text);
    });
})(globalThis);
