/*
 * Runs before highlight.js in Quillet's JavaScriptCore host.
 *
 * JavaScriptCore's regular-expression compiler (YARR) cannot compile a group repeated a fixed
 * number of times, such as /((?:I|a|...)[ ]){3}/, to machine code and falls back to its much
 * slower interpreter ("Can't JIT a pattern containing fixed count parenthesized subpatterns").
 * highlight.js puts such a group into the comment rules of most grammars, and merges each
 * rule into the large expressions it runs at every token, so whole languages ran interpreted.
 *
 * This wraps the RegExp constructor and writes (X){n} as n copies, (?:X')...(?:X')(X), where
 * X' is X with its groups made non-capturing. A fixed repeat has no choice to backtrack over
 * and the captures of (X){n} are those of its last round, so every match and every capture
 * is the same, and so is the number of capture groups, which highlight.js counts.
 * Groups holding back references or named groups are left alone, as are patterns for the
 * "v" flag.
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

    function unrollFixedRepeats(source) {
        if (source.indexOf("){") < 0) return source;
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
                stack.push({ start: out.length, unsafe: named, unrollable: plain || nonCapturing });
            } else if (c === ")") {
                var group = stack.pop();
                out += c;
                i++;
                var repeat = /^\{(\d+)\}(?!\?)/.exec(source.slice(i, i + 12));
                var count = repeat ? Number(repeat[1]) : 0;
                if (group && group.unrollable && !group.unsafe && count >= 2 && count <= MAX_COPIES) {
                    var body = out.slice(group.start);
                    var copy = withoutCaptures(body);
                    out = out.slice(0, group.start);
                    for (var n = 1; n < count; n++) out += copy;
                    out += body;
                    i += repeat[0].length;
                } else if (group && group.unsafe) {
                    markUnsafe(stack);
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
        copy[0] = unrollFixedRepeats(copy[0]);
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
