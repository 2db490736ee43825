#pragma once

#include "text/ScriptContext.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>
#include <optional>

class QThread;

namespace quillet {

// highlight.js itself, run in a script context of its own: code in, markup or token events out.
// A call that runs into the script context's time limit gives no result.
// The context is created on the thread of the first load and used there only; calls from any
// other thread give no result. The library is loaded once; a failed load is never retried.
class HighlightLibrary
{
public:
    struct AutoResult
    {
        QString language;
        int relevance = 0;
        QString html;
    };

    // What a call gives as token events instead of markup (see highlight-tokens.js): the same
    // text pieces and spans as the markup, for the host to turn into ranges of the code it
    // passed in without reading markup back.
    struct Tokens
    {
        // n > 0: the next n UTF-16 code units of the code; n < 0: opens scopes[-1 - n];
        // 0: closes the scope opened last.
        std::vector<qint32> events;
        // highlight.js scope names ("keyword", "title.function", "language:xml"); an empty
        // name is a scope highlight.js writes no span for.
        QStringList scopes;
        QString language; // "undefined" when automatic detection found none
        int relevance = 0;
    };

    // Evaluated before the library: a JavaScriptCore adaptation that changes no result.
    static constexpr const char *kRegExpAdapterResource = ":/highlight/unroll-repeats.js";
    // Evaluated after the library: the emitter of highlightTokens().
    static constexpr const char *kTokensResource = ":/highlight/highlight-tokens.js";

    explicit HighlightLibrary(QString libraryPath);
    HighlightLibrary(const HighlightLibrary &) = delete;
    HighlightLibrary &operator=(const HighlightLibrary &) = delete;
    ~HighlightLibrary();

    // Loads the library on the first call; answers whether it is usable on this thread.
    bool load();
    // Gives the script context and its memory back, on the thread that owns it; the next call
    // loads the library again. Does nothing elsewhere or before a load.
    void unload();
    bool isLoaded() const { return m_engine != nullptr; }

    // The "value" markup of hljs.highlight(code, {language, ignoreIllegals: true}).
    std::optional<QString> highlight(const QString &code, const QString &language);
    // hljs.highlightAuto(code[, languages]).
    std::optional<AutoResult> highlightAuto(const QString &code, const std::optional<QStringList> &languages);
    // Whether the library takes the emitter that token events need (loading it first).
    bool hasTokenEvents();
    // The same two calls as token events; none also where hasTokenEvents() is false.
    std::optional<Tokens> highlightTokens(const QString &code, const QString &language);
    std::optional<Tokens> highlightAutoTokens(const QString &code, const std::optional<QStringList> &languages);

private:
    // Everything that belongs to the script context's thread.
    struct Engine
    {
        ScriptContext context;
        ScriptValue hljs;
        ScriptValue tokens; // empty where the library takes no emitter of ours
        ScriptValue options;
        QStringList subsetNames;
        ScriptValue subset;
    };

    bool isOnOwnThread() const;
    // Calls highlightAuto(code[, languages]) of the library or of the token script.
    ScriptValue invokeAuto(const ScriptValue &object, const QString &code, const std::optional<QStringList> &languages);
    std::optional<Tokens> readTokens(const ScriptValue &result, const QString &code);
    // After a call that gave nothing: unloads the library when the time limit stopped it.
    void unloadIfStopped(const QString &code);

    QString m_libraryPath;
    bool m_didLoad = false;
    bool m_usable = false;
    QThread *m_thread = nullptr;
    std::unique_ptr<Engine> m_engine;
};

} // namespace quillet
