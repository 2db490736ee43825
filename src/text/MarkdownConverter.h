#pragma once

#include "text/ScriptContext.h"

#include <QString>

#include <memory>
#include <optional>

class QThread;

namespace quillet {

// Markdown to HTML with marked, extended with ==marked text==, and fenced code coloured by
// highlight.js, all in one script context of its own.
//
// Like the highlighter's library, the context belongs to the thread of the first conversion
// and is used there only; it is built once, and a failed build is never retried.
class MarkdownConverter
{
public:
    static constexpr const char *kMarkedResource = ":/markdown/marked.min.js";
    // Evaluated after marked: a JavaScriptCore adaptation of its rule tables that changes no
    // result.
    static constexpr const char *kRuleAdapterResource = ":/markdown/compiled-rules.js";
    static constexpr const char *kPageScriptResource = ":/markdown/markdown-page.js";
    static constexpr const char *kHighlightResource = ":/highlight/highlight.min.js";

    // TookTooLong: the script ran into the script context's time limit and was stopped.
    enum class Status { Converted, Unavailable, Failed, TookTooLong };
    struct Result
    {
        Status status = Status::Unavailable;
        QString html; // the body, when converted
    };

    MarkdownConverter();
    // For tests: other files or resource paths; an empty highlight path loads no highlight.js.
    MarkdownConverter(QString markedPath, QString highlightPath);
    MarkdownConverter(const MarkdownConverter &) = delete;
    MarkdownConverter &operator=(const MarkdownConverter &) = delete;
    ~MarkdownConverter();

    // Builds the context on the first call; answers whether marked is usable on this thread.
    bool load();
    // The body HTML of the document, front matter removed. Unavailable without marked (or off
    // the context's thread); Failed when the script threw; TookTooLong when it was stopped at
    // the time limit, after which the next conversion starts with a fresh context.
    Result convert(const QString &markdown);

    // The document without a leading "---" block closed by a "---" line (LF or CR LF).
    static QString stripFrontMatter(const QString &markdown);

private:
    struct Engine
    {
        ScriptContext context;
        ScriptValue global;
    };

    QString m_markedPath;
    QString m_highlightPath;
    bool m_didLoad = false;
    bool m_usable = false;
    QThread *m_thread = nullptr;
    std::unique_ptr<Engine> m_engine;
};

} // namespace quillet
