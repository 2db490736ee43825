/*
 * Runs before highlight.js in Quillet's JavaScriptCore host.
 *
 * JavaScriptCore's regular-expression compiler (YARR) cannot compile a group repeated a fixed
 * number of times, such as /((?:I|a|...)[ ]){3}/, to machine code and falls back to its much
 * slower interpreter ("Can't JIT a pattern containing fixed count parenthesized subpatterns").
 * highlight.js puts such a group into the comment rules of most grammars, and merges each
 * rule into the large expressions it runs at every token, so whole languages ran interpreted.
 *
 * It also cannot compile a group repeated at least once, such as (?:\s*\[\s*])+ ("Can't JIT a
 * pattern containing a variable counted parenthesis with a non-zero minimum"), which the Java
 * grammar uses hundreds of times.
 *
 * This wraps the RegExp constructor and rewrites both forms into ones the compiler takes:
 * - (X){n} becomes n copies, (?:X')...(?:X')(X), where X' is X with its groups made
 *   non-capturing. A fixed repeat has no choice to backtrack over and the captures of (X){n}
 *   are those of its last round, so every match and every capture is the same.
 * - (?:X)+, (?:X){n,} and (?:X){n,m}, for a group that captures nothing, become n copies
 *   followed by (?:X)*, (?:X)* or (?:X){0,m-n} (lazy where the original was). The rounds up to
 *   the minimum are tried exactly as before and the later ones under the same rules, so
 *   matching is the same; with no capture inside there is nothing else to keep.
 * The number of capture groups, which highlight.js counts, never changes. Groups holding back
 * references or named groups are left alone, as are patterns for the "v" flag.
 */
(function () {
    "use strict";

    var NativeRegExp = RegExp;
    var MAX_COPIES = 8;

    // Copies a fragment with every capturing group "(" turned into "(?:".
    function withoutCaptures(fragment) {
        var out = "";
        var inClass = false;
        for (var i = 0; i < fragment.length; i++) {
            var c = fragment[i];
            if (c === "\\") {
                out += fragment.substr(i, 2);
                i++;
            } else if (inClass) {
                if (c === "]") inClass = false;
                out += c;
            } else if (c === "[") {
                inClass = true;
                out += c;
            } else if (c === "(" && fragment[i + 1] !== "?") {
                out += "(?:";
            } else {
                out += c;
            }
        }
        return out;
    }

    function markUnsafe(stack) {
        for (var i = 0; i < stack.length; i++) stack[i].unsafe = true;
    }

    function markCapturing(stack) {
        for (var i = 0; i < stack.length; i++) stack[i].holdsCapture = true;
    }

    function repeat(text, count) {
        var out = "";
        for (var n = 0; n < count; n++) out += text;
        return out;
    }

    function unrollRepeats(source) {
        if (source.indexOf("){") < 0 && source.indexOf(")+") < 0) return source;
        var out = "";
        var stack = [];
        var inClass = false;
        var i = 0;
        while (i < source.length) {
            var c = source[i];
            if (c === "\\") {
                var next = source[i + 1];
                if ((next >= "1" && next <= "9") || next === "k") markUnsafe(stack);
                out += source.substr(i, 2);
                i += 2;
                continue;
            }
            if (inClass) {
                if (c === "]") inClass = false;
                out += c;
                i++;
                continue;
            }
            if (c === "[") {
                inClass = true;
            } else if (c === "(") {
                var plain = source[i + 1] !== "?";
                var nonCapturing = source.substr(i + 1, 2) === "?:";
                var named = source.substr(i + 1, 2) === "?<" && source[i + 3] !== "=" && source[i + 3] !== "!";
                if (named) markUnsafe(stack);
                stack.push({ start: out.length, unsafe: named, capturing: plain, holdsCapture: false,
                             unrollable: plain || nonCapturing });
            } else if (c === ")") {
                var group = stack.pop();
                out += c;
                i++;
                if (!group) continue;
                if (group.unsafe) markUnsafe(stack);
                if (group.capturing || group.holdsCapture) markCapturing(stack);
                if (!group.unrollable || group.unsafe) continue;

                var quantifier = /^(?:\+|\{(\d+)(,(\d*))?\})(\??)/.exec(source.slice(i, i + 16));
                if (!quantifier) continue;
                var minimum = quantifier[1] === undefined ? 1 : Number(quantifier[1]);
                var bounded = quantifier[1] !== undefined && quantifier[2] === undefined;
                var maximum = bounded ? minimum : (quantifier[3] ? Number(quantifier[3]) : Infinity);
                var lazy = quantifier[4];
                var body = out.slice(group.start);
                if (bounded && !lazy && minimum >= 2 && minimum <= MAX_COPIES) {
                    // (X){n}: the last copy keeps the captures.
                    out = out.slice(0, group.start) + repeat(withoutCaptures(body), minimum - 1) + body;
                    i += quantifier[0].length;
                } else if (!bounded && !group.capturing && !group.holdsCapture && minimum >= 1 &&
                           minimum <= MAX_COPIES && maximum >= minimum) {
                    var rest = maximum === Infinity ? "*" : (maximum > minimum ? "{0," + (maximum - minimum) + "}" : "");
                    out = out.slice(0, group.start) + repeat(body, minimum) + (rest ? body + rest + lazy : "");
                    i += quantifier[0].length;
                }
                continue;
            }
            out += c;
            i++;
        }
        return out;
    }

    function adapted(args) {
        var flags = args[1];
        if (typeof args[0] !== "string" || (typeof flags === "string" && flags.indexOf("v") >= 0)) return args;
        var copy = Array.prototype.slice.call(args);
        copy[0] = unrollRepeats(copy[0]);
        return copy;
    }

    var AdaptedRegExp = new Proxy(NativeRegExp, {
        apply: function (target, thisArg, args) {
            return Reflect.apply(target, thisArg, adapted(args));
        },
        construct: function (target, args, newTarget) {
            return Reflect.construct(target, adapted(args), newTarget === AdaptedRegExp ? target : newTarget);
        }
    });
    globalThis.RegExp = AdaptedRegExp;
})();
