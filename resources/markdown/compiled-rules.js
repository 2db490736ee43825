/*
 * Runs after marked in Quillet's JavaScriptCore host, and adapts marked's rule tables to
 * JavaScriptCore's regular-expression engine (YARR). Every adapted rule matches the same text
 * with the same captures as marked's own; only the time it takes changes.
 *
 * 1. Anchored rules. marked tries each of its rules, all anchored with "^", on the rest of the
 *    document at every step. Where YARR's compiler cannot take a rule, its interpreter does not
 *    stop at the anchor: it tries every later position of the rest too before it gives up, so a
 *    document took time in the square of its length. A sticky expression is tried at its
 *    lastIndex only. For a rule that begins with "^" outside any alternative, is neither global,
 *    sticky nor multi-line, and is always run from index 0, that is the only position where "^"
 *    could match anyway. Each such rule becomes a sticky copy whose exec starts at index 0 every
 *    time (test, match and replace go through exec).
 *
 * 2. Work that YARR's compiled code hands to its interpreter. The interpreter is several times
 *    slower, and maps and unmaps a page of memory for every few characters it reads (hundreds of
 *    microseconds a call on a busy machine). It takes over for an expression that holds a
 *    look-behind, and at run time, for the rest of the call, whenever the compiled code runs out
 *    of the fixed buffer where it keeps one record for every round of a repeated group that it
 *    may backtrack into. A group that takes one character per round runs out of it on a few
 *    dozen characters when the expression is large. So:
 *
 *    Runs. In a repeated group (?:A|B|C)* whose alternative C is a single character class, where
 *    no other alternative can begin with a character of C and what follows the group cannot
 *    either, C becomes C+(?!C): a whole run of such characters in one round. Inside a run the
 *    next character is one of C, so neither another alternative nor what follows could have
 *    matched there: the original's rounds through the run lead only to its end, and the run
 *    leads there at once. With (?!C) the run cannot end earlier, so backtracking tries the same
 *    positions in the same order and a failed match costs no more than before. This applies to
 *    the link rule (text, destination, title), the reference link and link definition rules, and
 *    the link part of the rule that masks links and code before emphasis is matched
 *    ("blockSkip").
 *
 *    The setext heading, ^(?!A)((?:.|\n(?!B))+?)\n {0,3}(=+|-+)..., takes the heading's text one
 *    character per round, and a line per round when written line by line: a paragraph of more
 *    than a few lines ran out of the buffer. The lazy group can only stop before a line break,
 *    since what follows begins with one, and "." takes everything but line breaks; it cannot
 *    pass a line break that is not "\n" or is followed by B. So the copy's exec checks (?!A),
 *    then goes from line end to line end, trying what follows the group at each "\n" and
 *    stepping over it only where (?!B) holds, with small expressions made of the rule's own
 *    parts: it stops where the original stops, with the same captures. The rule is also found
 *    with its first round written out by unroll-repeats.js.
 *
 *    Inline text, (F)(?:...|[\s\S]*?(?:(?=...|(?<![a-zA-Z])HTTP|(?<![^\s*_~(])www\.|$)|C...)),
 *    ends before a web address that follows no letter (or "www." after a space, "*", "_", "~"
 *    or "("). The character looked back at is always one the match has taken: the last one
 *    taken by the lazy run, or the last of F. So the run checks it as it takes it, with two more
 *    endings that take one character followed by the address, which end where the look-behinds
 *    would have ended one character later; and when the address follows F at once, a branch
 *    tried first looks at F and the address ahead. That branch has F's group a second time;
 *    exec puts its capture back in place of the first, so the captures are those of the
 *    original.
 *
 *    "blockSkip" is global and finds code spans with (?<!`)()(?<b>`+)...: a run of backticks
 *    not preceded by a backtick. The look-behind looks at the character before the match, so it
 *    cannot be folded into the match; the copy leaves it out and its exec turns down a code span
 *    found right after a backtick and searches again one character later, which is where the
 *    original's search went on. At a backtick no other alternative can match. The copy is of a
 *    RegExp subclass, so matchAll's copies of it keep that exec.
 */
(function (global) {
    "use strict";

    var rules = global.marked && global.marked.Lexer && global.marked.Lexer.rules;
    if (!rules)
        return;

    var nativeExec = RegExp.prototype.exec;

    // Walks a pattern from `from`, passing over escapes and character classes, and calls
    // visit(c, i, depth) for every other character, with the number of groups open around it
    // (a group's own parentheses are outside it). Gives the index where visit answered true, or
    // -1.
    function findInPattern(source, from, visit) {
        var depth = 0;
        var inClass = false;
        for (var i = from; i < source.length; ++i) {
            var c = source.charAt(i);
            if (c === "\\") {
                ++i;
                continue;
            }
            if (inClass) {
                if (c === "]")
                    inClass = false;
                continue;
            }
            if (c === "[") {
                inClass = true;
                continue;
            }
            if (c === ")")
                --depth;
            if (visit(c, i, depth))
                return i;
            if (c === "(")
                ++depth;
        }
        return -1;
    }

    // The index just past the group that opens at `open`, or -1.
    function groupEnd(source, open) {
        var close = findInPattern(source, open, function (c, i, depth) {
            return c === ")" && depth === 0;
        });
        return close < 0 ? -1 : close + 1;
    }

    // Whether the pattern can only match at the start of the input: "^" first, and no "|" at
    // its top level.
    function anchoredAtStart(source) {
        return source.charAt(0) === "^" && findInPattern(source, 1, function (c, i, depth) {
            return c === "|" && depth === 0;
        }) < 0;
    }

    // How many groups capture before index `at`.
    function capturesBefore(source, at) {
        var count = 0;
        findInPattern(source, 0, function (c, i) {
            if (i >= at)
                return true;
            if (c === "(" && (source.charAt(i + 1) !== "?"
                              || (source.charAt(i + 2) === "<" && "=!".indexOf(source.charAt(i + 3)) < 0)))
                ++count;
            return false;
        });
        return count;
    }

    // The index of the only occurrence of the part, or -1.
    function only(source, part) {
        var at = source.indexOf(part);
        return at >= 0 && source.indexOf(part, at + 1) < 0 ? at : -1;
    }

    function replaceAll(source, part, replacement) {
        return source.split(part).join(replacement);
    }

    // A copy of the rule with another source that keeps the rule's own exec (the sticky one).
    function withSource(rule, source) {
        var copy = new RegExp(source, rule.flags);
        if (Object.prototype.hasOwnProperty.call(rule, "exec"))
            Object.defineProperty(copy, "exec", { value: rule.exec });
        return copy;
    }

    // 1. Anchored rules, tried at the start only.
    function fromStartOnly(rule) {
        if (rule.global || rule.sticky || rule.multiline || !anchoredAtStart(rule.source))
            return rule;
        var sticky = new RegExp(rule.source, rule.flags + "y");
        Object.defineProperty(sticky, "exec", {
            value: function (text) {
                this.lastIndex = 0;
                return nativeExec.call(this, text);
            }
        });
        return sticky;
    }

    // 2. Runs: the rounds of one character that the alternatives below take become runs. Each is
    // written with its whole group and what follows it, the shape the argument above holds for.
    // They serve the link, reference link and link definition rules.
    function run(characterClass) {
        return characterClass + "+(?!" + characterClass + ")";
    }

    var TEXT = "[^\\[\\]\\\\`]";
    var BRACKETED = "[^\\[\\]\\\\]";
    var DESTINATION = "[^ \\t\\n\\x00-\\x1f\\\\()]";
    var DESTINATION_CHARACTER = "\\\\[^ \\t\\n\\x00-\\x1f]|\\\\(?=[ \\t\\n])|" + DESTINATION;
    var REFERENCE = "[^\\[\\]\\\\\\n]";
    var LINK_RUNS = [
        // Link text: brackets nested twice, and the lazy group of the text itself.
        ["(?:\\\\[\\s\\S]|" + BRACKETED + ")*\\]", "(?:\\\\[\\s\\S]|" + run(BRACKETED) + ")*\\]"],
        ["|\\\\[\\s\\S]|" + BRACKETED + ")*\\]|", "|\\\\[\\s\\S]|" + run(BRACKETED) + ")*\\]|"],
        ["|``+(?=\\])|" + TEXT + ")*?)\\]", "|``+(?=\\])|" + run(TEXT) + ")*?)\\]"],
        // Destination: within parentheses nested three times, then the bare destination itself
        // (its first round may be written out).
        ["(?:" + DESTINATION_CHARACTER + ")*\\)", "(?:" + DESTINATION_CHARACTER.replace(DESTINATION, run(DESTINATION)) + ")*\\)"],
        ["(?:" + DESTINATION_CHARACTER + "|\\(", "(?:" + DESTINATION_CHARACTER.replace(DESTINATION, run(DESTINATION)) + "|\\("],
        ["<(?:\\\\.|[^\\n<>\\\\])*>", "<(?:\\\\.|" + run("[^\\n<>\\\\]") + ")*>"],
        // Title.
        ["\"(?:\\\\[\\s\\S]|[^\"\\\\])*\"", "\"(?:\\\\[\\s\\S]|" + run("[^\"\\\\]") + ")*\""],
        ["'(?:\\\\[\\s\\S]|[^'\\\\])*'", "'(?:\\\\[\\s\\S]|" + run("[^'\\\\]") + ")*'"],
        ["'(?:\\\\[\\s\\S]|[^'\\\\\\n]|\\n(?!\\n))*'", "'(?:\\\\[\\s\\S]|" + run("[^'\\\\\\n]") + "|\\n(?!\\n))*'"],
        ["\\((?:\\\\[\\s\\S]|[^()\\\\])*\\)", "\\((?:\\\\[\\s\\S]|" + run("[^()\\\\]") + ")*\\)"],
        // Reference of a reference link or a link definition (its first round may be written out).
        ["(?:\\\\[\\s\\S]|" + REFERENCE + "|\\n(?![ \\t]*\\n))", "(?:\\\\[\\s\\S]|" + run(REFERENCE) + "|\\n(?![ \\t]*\\n))"]
    ];

    function inRuns(rule, replacements) {
        var source = rule.source;
        replacements.forEach(function (replacement) {
            source = replaceAll(source, replacement[0], replacement[1]);
        });
        return source === rule.source ? rule : withSource(rule, source);
    }

    // The setext heading, stepped through a line at a time (see above).
    function lineByLine(rule) {
        var HEAD = "((?:.|\\n(?!";
        var source = rule.source;
        var at = only(source, HEAD);
        if (at < 0 || rule.dotAll || rule.global || capturesBefore(source, at) !== 0)
            return rule;
        var lookStart = at + HEAD.length - 3;
        var lookEnd = groupEnd(source, lookStart);
        if (lookEnd < 0)
            return rule;
        var notEnd = source.substring(lookStart, lookEnd);
        var tail = [")+?)", ")(?:.|\\n" + notEnd + ")*?)"].filter(function (candidate) {
            return source.substr(lookEnd, candidate.length) === candidate;
        })[0];
        if (tail === undefined || capturesBefore(source, lookEnd + tail.length) !== 1)
            return rule;
        var flags = rule.flags.indexOf("y") < 0 ? rule.flags + "y" : rule.flags;
        var start = new RegExp(source.substring(0, at), flags);
        var lineBreak = new RegExp("\\n" + notEnd, flags);
        var underline = new RegExp(source.substring(lookEnd + tail.length), flags);
        function atIndex(expression, text, index) {
            expression.lastIndex = index;
            return nativeExec.call(expression, text);
        }
        var copy = new RegExp(source, rule.flags);
        Object.defineProperty(copy, "exec", {
            value: function (input) {
                var text = String(input);
                if (!atIndex(start, text, 0))
                    return null;
                for (var end = 0;;) {
                    var c = text.charCodeAt(end);
                    while (end < text.length && c !== 10 && c !== 13 && c !== 0x2028 && c !== 0x2029)
                        c = text.charCodeAt(++end);
                    if (c !== 10)
                        return null;
                    var after = end > 0 ? atIndex(underline, text, end) : null;
                    if (after) {
                        var match = [text.substring(0, underline.lastIndex), text.substring(0, end)]
                            .concat(Array.prototype.slice.call(after, 1));
                        match.index = 0;
                        match.input = text;
                        match.groups = undefined;
                        return match;
                    }
                    if (!atIndex(lineBreak, text, end))
                        return null;
                    ++end;
                }
            }
        });
        return copy;
    }

    var HTTP = "(?:[hH][tT][tT][pP][sS]?|[fF][tT][pP]):\\/\\/";
    var AFTER_NON_LETTER = "|(?<![a-zA-Z])" + HTTP;
    var AFTER_SPACE = "|(?<![^\\s*_~(])www\\.";
    var FIRST = "(`+|~+|[^`~])";
    var LAZY_RUN = "[\\s\\S]*?(?:";

    function textWithoutLookbehinds(rule) {
        var source = rule.source;
        if (only(source, AFTER_NON_LETTER) < 0 || only(source, AFTER_SPACE) < 0 || only(source, FIRST + "(?:") < 0
            || only(source, LAZY_RUN) < 0)
            return rule;
        source = source.replace(AFTER_NON_LETTER, "").replace(AFTER_SPACE, "");
        var endings = groupEnd(source, source.indexOf(LAZY_RUN) + LAZY_RUN.length - 3);
        if (endings < 0)
            return rule;
        source = source.substring(0, endings - 1) + "|[^a-zA-Z](?=" + HTTP + ")|[\\s*_~(](?=www\\.)"
            + source.substring(endings - 1);
        var addressAfterFirst = "(?=`+" + HTTP + "|~+(?:" + HTTP + "|www\\.)|[^a-zA-Z`~]" + HTTP + "|[\\s*_(]www\\.)";
        source = source.replace(FIRST + "(?:", addressAfterFirst + FIRST + "|" + FIRST + "(?:");
        var copy = new RegExp(source, rule.flags);
        var exec = Object.prototype.hasOwnProperty.call(rule, "exec") ? rule.exec : nativeExec;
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

    var SKIP_LINK = [
        ["\\[(?:[^\\[\\]`]|(?<a>`+)[^`]+\\k<a>(?!`))*?\\]\\(", "\\[(?:" + run("[^\\[\\]`]") + "|(?<a>`+)[^`]+\\k<a>(?!`))*?\\]\\("],
        ["(?:\\\\[\\s\\S]|[^\\\\\\(\\)])*\\)", "(?:\\\\[\\s\\S]|" + run("[^\\\\\\(\\)]") + ")*\\)"],
        ["(?:\\\\[\\s\\S]|[^\\\\\\(\\)]|\\(", "(?:\\\\[\\s\\S]|" + run("[^\\\\\\(\\)]") + "|\\("]
    ];
    var CODE_AFTER_NO_BACKTICK = "|(?<!`)()(?<b>`+)[^`]+\\k<b>(?!`)|";

    // Code spans found right after a backtick are turned down; `empty` is the index of the
    // empty group that marks them.
    function skipsCodeAfterBacktick(empty) {
        return class extends RegExp {
            exec(text) {
                for (;;) {
                    var match = nativeExec.call(this, text);
                    if (!match || match[empty] === undefined || match.index === 0
                        || String(text).charCodeAt(match.index - 1) !== 96)
                        return match;
                    this.lastIndex = match.index + 1;
                }
            }
        };
    }

    function blockSkipWithoutLookbehind(rule) {
        var source = rule.source;
        var at = only(source, CODE_AFTER_NO_BACKTICK);
        // Three alternatives, of which only the code span's begins with a backtick.
        if (!rule.global || rule.sticky || at < 0 || source.charAt(0) !== "\\" || source.charAt(1) !== "["
            || source.substr(at + CODE_AFTER_NO_BACKTICK.length, 1) !== "<"
            || findInPattern(source, 0, function (c, i, depth) {
                return c === "|" && depth === 0 && i !== at && i !== at + CODE_AFTER_NO_BACKTICK.length - 1;
            }) >= 0)
            return rule;
        var empty = capturesBefore(source, at) + 1;
        source = source.replace("(?<!`)()", "()");
        SKIP_LINK.forEach(function (replacement) {
            source = replaceAll(source, replacement[0], replacement[1]);
        });
        var Skip = skipsCodeAfterBacktick(empty);
        return new Skip(source, rule.flags);
    }

    // Applies `adapt` to every regular expression of the tables; one that several tables share
    // stays shared.
    function adaptAll(table, adapt, done, seen) {
        if (seen.has(table))
            return;
        seen.add(table);
        Object.keys(table).forEach(function (key) {
            var value = table[key];
            if (value instanceof RegExp) {
                if (!done.has(value))
                    done.set(value, adapt(value));
                table[key] = done.get(value);
            } else if (value !== null && typeof value === "object") {
                adaptAll(value, adapt, done, seen);
            }
        });
    }

    adaptAll(rules, fromStartOnly, new Map(), new Set());
    var blockRules = {
        lheading: lineByLine,
        lheadingAfterDef: lineByLine,
        def: function (rule) {
            return inRuns(rule, LINK_RUNS);
        }
    };
    var inlineRules = {
        text: textWithoutLookbehinds,
        link: function (rule) {
            return inRuns(rule, LINK_RUNS);
        },
        reflink: function (rule) {
            return inRuns(rule, LINK_RUNS);
        },
        blockSkip: blockSkipWithoutLookbehind
    };
    [[rules.block, blockRules], [rules.inline, inlineRules]].forEach(function (pair) {
        var done = new Map();
        Object.keys(pair[0]).forEach(function (mode) {
            var table = pair[0][mode];
            if (table === null || typeof table !== "object")
                return;
            Object.keys(pair[1]).forEach(function (name) {
                var rule = table[name];
                if (!(rule instanceof RegExp))
                    return;
                if (!done.has(rule))
                    done.set(rule, pair[1][name](rule));
                table[name] = done.get(rule);
            });
        });
    });
})(globalThis);
