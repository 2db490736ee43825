/*
 * Runs after highlight.js in Quillet's JavaScriptCore host.
 *
 * The editor wants coloured ranges of the text it passed in, not markup. highlight.js builds a
 * tree of its tokens, renders it as HTML (escaping every piece of text on the way), and the
 * host then had to read the HTML back, decode it and rebuild the text. This gives highlight.js
 * an emitter of its own (its "__emitter" option) for the host's calls: it records the same
 * tokens as a flat list of events, which the host reads as one Int32Array:
 *   n > 0       the next n UTF-16 code units of the text;
 *   n < 0       opens the scope scopes[-1 - n] (an empty name where highlight.js writes no span);
 *   0           closes the scope opened last.
 * The events stand for exactly the markup the library's own emitter gives for the same call:
 * the same text pieces in the same order, a span wherever it writes one. Calls that do not go
 * through quilletTokens keep the library's own emitter and its HTML. A library that takes no
 * emitter of ours is left alone ("supported" is false) and the host reads its markup instead.
 */
(function () {
    "use strict";

    // The scopes of the call under way, by name, shared with the emitters of embedded languages.
    var scopeIndexes = new Map();
    var scopeNames = [];

    function openEvent(scope) {
        // Like the library's renderer: a node without a scope wraps its text in no span.
        var name = scope ? String(scope) : "";
        var index = scopeIndexes.get(name);
        if (index === undefined) {
            index = scopeNames.length;
            scopeNames.push(name);
            scopeIndexes.set(name, index);
        }
        return -1 - index;
    }

    // The interface highlight.js asks of an emitter, with the tree emitter's rules: empty text
    // is dropped, a close with no scope open does nothing, and an embedded language's tokens
    // are wrapped in "language:<name>" when it has a name.
    function EventEmitter() {
        this.events = [];
        this.depth = 0;
    }
    EventEmitter.prototype.addText = function (text) {
        if (text !== "") this.events.push(text.length);
    };
    EventEmitter.prototype.openNode = function (scope) {
        this.events.push(openEvent(scope));
        this.depth++;
    };
    EventEmitter.prototype.startScope = EventEmitter.prototype.openNode;
    EventEmitter.prototype.closeNode = function () {
        if (this.depth === 0) return undefined;
        this.events.push(0);
        this.depth--;
        return true;
    };
    EventEmitter.prototype.endScope = function () {
        this.closeNode();
    };
    EventEmitter.prototype.__addSublanguage = function (emitter, name) {
        var events = this.events;
        if (name) events.push(openEvent("language:" + name));
        var inner = emitter.events;
        for (var i = 0; i < inner.length; i++) events.push(inner[i]);
        // A tree keeps what an embedded language left open inside its root.
        for (var depth = emitter.depth; depth > 0; depth--) events.push(0);
        if (name) events.push(0);
    };
    EventEmitter.prototype.finalize = function () {
        while (this.closeNode());
        return true;
    };
    // highlight.js puts this into the result's "value".
    EventEmitter.prototype.toHTML = function () {
        return this;
    };

    // The emitter the library uses on its own, put back after every call.
    var libraryEmitter = null;

    function withEvents(code, call) {
        scopeIndexes = new Map();
        scopeNames = [];
        hljs.configure({ __emitter: EventEmitter });
        var result;
        try {
            result = call();
        } finally {
            hljs.configure({ __emitter: libraryEmitter });
        }
        var events;
        if (result.value instanceof EventEmitter) {
            events = Int32Array.from(result.value.events);
        } else {
            // A call that failed half-way answers the whole text without markup.
            events = code.length ? Int32Array.of(code.length) : new Int32Array(0);
            scopeNames = [];
        }
        return {
            events: events,
            scopes: scopeNames.join("\n"),
            scopeCount: scopeNames.length,
            language: String(result.language),
            relevance: result.relevance
        };
    }

    // Whether this library takes an emitter of ours; the host reads markup from one that does not.
    function takesEmitter() {
        try {
            if (typeof hljs !== "object" || typeof hljs.configure !== "function") return false;
            libraryEmitter = hljs.highlightAuto("", [])._emitter.constructor;
            hljs.configure({ __emitter: EventEmitter });
            try {
                return hljs.highlightAuto("", [])._emitter instanceof EventEmitter;
            } finally {
                hljs.configure({ __emitter: libraryEmitter });
            }
        } catch (error) {
            return false;
        }
    }

    globalThis.quilletTokens = {
        supported: takesEmitter(),
        highlight: function (code, language) {
            return withEvents(code, function () {
                return hljs.highlight(code, { language: language, ignoreIllegals: true });
            });
        },
        highlightAuto: function (code, languages) {
            return withEvents(code, function () {
                return hljs.highlightAuto(code, languages);
            });
        }
    };
})();
