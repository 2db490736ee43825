/*
 * Runs after marked in Quillet's JavaScriptCore host.
 *
 * marked tries each of its block and inline rules, all anchored with "^", on the rest of the
 * document at every step. Where JavaScriptCore's regular-expression compiler cannot take a
 * rule (look-behinds, back references, some counted groups) its interpreter does not stop at
 * the anchor: it tries every later position of the rest too before it gives up, so a document
 * took time in the square of its length (a second for 100 KB, where node takes 30 ms).
 *
 * A sticky expression is tried at its lastIndex only. For a rule that begins with "^" outside
 * any alternative, is neither global, sticky nor multi-line, and is always run from index 0,
 * that is the only position where "^" could match anyway, so every match and every capture is
 * the same. This replaces each such rule in marked's rule tables by a sticky copy whose exec
 * starts at index 0 every time (test, match and replace go through exec).
 */
(function (global) {
    "use strict";

    // Whether the pattern can only match at the start of the input: "^" first, and no "|" at
    // its top level.
    function anchoredAtStart(source) {
        if (source.charAt(0) !== "^")
            return false;
        var depth = 0;
        var inClass = false;
        for (var i = 1; i < source.length; ++i) {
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
            } else if (c === ")") {
                --depth;
            } else if (c === "|" && depth === 0) {
                return false;
            }
        }
        return true;
    }

    var nativeExec = RegExp.prototype.exec;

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

    function adapt(table, seen) {
        if (table === null || typeof table !== "object" || seen.indexOf(table) >= 0)
            return;
        seen.push(table);
        Object.keys(table).forEach(function (key) {
            var value = table[key];
            if (value instanceof RegExp)
                table[key] = fromStartOnly(value);
            else
                adapt(value, seen);
        });
    }

    if (global.marked && global.marked.Lexer && global.marked.Lexer.rules)
        adapt(global.marked.Lexer.rules, []);
})(globalThis);
