/*
 * Runs after marked and highlight.js in the Markdown renderer's script context (and under node
 * for comparison). The host passes texts only as call arguments, so no Markdown ever becomes
 * script source.
 */
(function (global) {
    "use strict";

    // ==marked text==: may hold inline Markdown and single equals signs, must not begin with
    // one, and ends at the first double equals sign after its first character.
    global.marked.use({
        extensions: [{
            name: "highlight",
            level: "inline",
            start: function (src) {
                return src.indexOf("==");
            },
            tokenizer: function (src) {
                var match = /^==([^=](?:[^=]|=[^=])*?)==/.exec(src);
                if (!match)
                    return undefined;
                return {
                    type: "highlight",
                    raw: match[0],
                    text: match[1],
                    tokens: this.lexer.inlineTokens(match[1])
                };
            },
            renderer: function (token) {
                return "<mark>" + this.parser.parseInline(token.tokens) + "</mark>";
            }
        }]
    });

    var CODE_BLOCK = /<code class="language-([^"]+)">([\s\S]*?)<\/code>/g;

    function decode(text) {
        return text.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&")
            .replace(/&quot;/g, "\"").replace(/&#39;/g, "'");
    }

    // Fenced code of a language highlight.js knows gets its colours; any other keeps its text.
    function highlightCodeBlocks(html) {
        var hljs = global.hljs;
        return html.replace(CODE_BLOCK, function (whole, language, code) {
            var inner = code;
            if (hljs !== undefined) {
                try {
                    if (hljs.getLanguage(language))
                        inner = hljs.highlight(decode(code), { language: language, ignoreIllegals: true }).value;
                } catch (error) {
                    inner = code;
                }
            }
            return "<code class=\"hljs language-" + language + "\">" + inner + "</code>";
        });
    }

    // The body HTML of a Markdown document whose front matter is already gone; throws when
    // marked does.
    global.quilletMarkdownBody = function (markdown) {
        var html = global.marked.parse(markdown);
        if (typeof html !== "string")
            throw new TypeError("marked gave no text");
        try {
            return highlightCodeBlocks(html);
        } catch (error) {
            return html;
        }
    };
})(globalThis);
