#pragma once

#include "text/ScriptContext.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QThread;

namespace quillet {

// highlight.js itself, run in a script context of its own: markup in, markup out. A call that
// runs into the script context's time limit gives no result.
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

    // Evaluated before the library: a JavaScriptCore adaptation that changes no result.
    static constexpr const char *kRegExpAdapterResource = ":/highlight/unroll-repeats.js";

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

private:
    // Everything that belongs to the script context's thread.
    struct Engine
    {
        ScriptContext context;
        ScriptValue hljs;
        ScriptValue options;
        QStringList subsetNames;
        ScriptValue subset;
    };

    bool isOnOwnThread() const;
    // After a call that gave nothing: unloads the library when the time limit stopped it.
    void unloadIfStopped(const QString &code);

    QString m_libraryPath;
    bool m_didLoad = false;
    bool m_usable = false;
    QThread *m_thread = nullptr;
    std::unique_ptr<Engine> m_engine;
};

} // namespace quillet
