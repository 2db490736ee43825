#include "text/MarkdownConverter.h"

#include "platform/core/Log.h"
#include "text/HighlightLibrary.h"

#include <QFile>
#include <QThread>

namespace quillet {

namespace {

std::optional<QByteArray> readResource(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

MarkdownConverter::MarkdownConverter()
    : MarkdownConverter(QString::fromLatin1(kMarkedResource), QString::fromLatin1(kHighlightResource))
{
}

MarkdownConverter::MarkdownConverter(QString markedPath, QString highlightPath)
    : m_markedPath(std::move(markedPath)), m_highlightPath(std::move(highlightPath))
{
}

MarkdownConverter::~MarkdownConverter()
{
    if (m_engine && QThread::currentThread() != m_thread) {
        // JavaScriptCore must not tear a context down from another thread.
        qCWarning(lcDiagnostics, "[Markdown] Destroyed off the thread that owns its script context");
        static_cast<void>(m_engine.release());
    }
}

bool MarkdownConverter::load()
{
    if (m_didLoad)
        return m_usable && QThread::currentThread() == m_thread;
    // Set before anything can fail, so a failed build is never retried.
    m_didLoad = true;
    m_thread = QThread::currentThread();

    const std::optional<QByteArray> marked = readResource(m_markedPath);
    const std::optional<QByteArray> pageScript = readResource(QString::fromLatin1(kPageScriptResource));
    if (!marked || !pageScript)
        return false;
    m_engine = std::make_unique<Engine>();
    ScriptContext &context = m_engine->context;
    // The adapter only lets the engine compile more of highlight.js's expressions to machine
    // code; it changes no match, so marked runs the same with it in place.
    if (const auto adapter = readResource(QString::fromLatin1(HighlightLibrary::kRegExpAdapterResource)))
        context.evaluate(*adapter, QStringLiteral("unroll-repeats.js"));
    context.evaluate(*marked, QStringLiteral("marked.min.js"));
    // Without it marked's time grows with the square of the document's length here, and its
    // link rules and several others run in the regular-expression interpreter.
    if (const auto rules = readResource(QString::fromLatin1(kRuleAdapterResource)))
        context.evaluate(*rules, QStringLiteral("compiled-rules.js"));
    if (const auto highlight = readResource(m_highlightPath))
        context.evaluate(*highlight, QStringLiteral("highlight.min.js"));
    context.evaluate(*pageScript, QStringLiteral("markdown-page.js"));
    m_engine->global = context.global("globalThis");
    if (context.global("quilletMarkdownBody").isNothing()) {
        qCWarning(lcDiagnostics, "[Markdown] marked did not load");
        m_engine.reset();
        return false;
    }
    m_usable = true;
    return true;
}

MarkdownConverter::Result MarkdownConverter::convert(const QString &markdown)
{
    if (!load())
        return {Status::Unavailable, {}};
    const ScriptValue text = m_engine->context.string(stripFrontMatter(markdown));
    const ScriptValue html = m_engine->global.invoke("quilletMarkdownBody", {&text});
    if (html.isNothing()) {
        if (!m_engine->context.tookTooLong())
            return {Status::Failed, {}};
        // Stopped half-way, marked may have been left in any state: the next document gets a
        // context of its own.
        qCWarning(lcDiagnostics, "[Markdown] Conversion stopped at the time limit (%d characters)",
                  static_cast<int>(markdown.size()));
        m_engine.reset();
        m_didLoad = false;
        m_usable = false;
        return {Status::TookTooLong, {}};
    }
    std::optional<QString> body = html.toString();
    if (!body)
        return {Status::Failed, {}};
    return {Status::Converted, *std::move(body)};
}

QString MarkdownConverter::stripFrontMatter(const QString &markdown)
{
    static const QString lf = QStringLiteral("---\n");
    static const QString crlf = QStringLiteral("---\r\n");
    qsizetype restStart = 0;
    if (markdown.startsWith(lf))
        restStart = lf.size();
    else if (markdown.startsWith(crlf))
        restStart = crlf.size();
    else
        return markdown;
    const QStringView rest = QStringView(markdown).mid(restStart);
    if (rest.isEmpty())
        return markdown;
    for (const QLatin1String closing : {QLatin1String("\n---\n"), QLatin1String("\r\n---\r\n")}) {
        const qsizetype at = rest.indexOf(closing);
        if (at >= 0)
            return rest.mid(at + closing.size()).toString();
    }
    if (rest.endsWith(QLatin1String("\n---")))
        return {};
    return markdown;
}

} // namespace quillet
