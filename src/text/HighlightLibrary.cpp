#include "text/HighlightLibrary.h"

#include "platform/Log.h"

#include <QFile>
#include <QThread>

namespace quillet {

namespace {

std::optional<QByteArray> readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

HighlightLibrary::HighlightLibrary(QString libraryPath) : m_libraryPath(std::move(libraryPath)) {}

HighlightLibrary::~HighlightLibrary() = default;

bool HighlightLibrary::isOnOwnThread() const
{
    if (QThread::currentThread() == m_thread)
        return true;
    qCWarning(lcDiagnostics, "[HighlightJS] Called off the thread that owns its script context; ignored");
    return false;
}

bool HighlightLibrary::load()
{
    if (m_didLoad)
        return m_usable && isOnOwnThread();
    // Set before anything can fail, so a failed load is never retried.
    m_didLoad = true;
    m_thread = QThread::currentThread();
    m_context = std::make_unique<ScriptContext>();

    const std::optional<QByteArray> library = readResource(m_libraryPath);
    if (!library)
        return false;
    // The adapter only makes the engine compile more of the library's expressions to machine
    // code; without it highlighting is slower but the same.
    if (const auto adapter = readResource(QString::fromLatin1(kRegExpAdapterResource)))
        m_context->evaluate(*adapter, QStringLiteral("unroll-fixed-repeats.js"));
    m_context->evaluate(*library, QStringLiteral("highlight.min.js"));
    m_hljs = m_context->global("hljs");
    if (m_hljs.isNothing())
        return false;

    m_options = m_context->object();
    m_options.setProperty("ignoreIllegals", m_context->boolean(true));
    m_usable = true;
    return true;
}

std::optional<QString> HighlightLibrary::highlight(const QString &code, const QString &language)
{
    if (!load())
        return std::nullopt;
    m_options.setProperty("language", m_context->string(language));
    const ScriptValue text = m_context->string(code);
    const ScriptValue result = m_hljs.invoke("highlight", {&text, &m_options});
    if (result.isNothing())
        return std::nullopt;
    return result.property("value").toString();
}

std::optional<HighlightLibrary::AutoResult> HighlightLibrary::highlightAuto(const QString &code,
                                                                            const std::optional<QStringList> &languages)
{
    if (!load())
        return std::nullopt;
    const ScriptValue text = m_context->string(code);
    ScriptValue result;
    if (languages) {
        // The detector passes the same list every time: build the script array once.
        if (m_subset.isEmpty() || m_subsetNames != *languages) {
            m_subsetNames = *languages;
            m_subset = m_context->stringArray(*languages);
        }
        result = m_hljs.invoke("highlightAuto", {&text, &m_subset});
    } else {
        result = m_hljs.invoke("highlightAuto", {&text});
    }
    if (result.isNothing())
        return std::nullopt;

    std::optional<QString> language = result.property("language").toString();
    std::optional<QString> html = result.property("value").toString();
    if (!language || !html)
        return std::nullopt;
    return AutoResult{*std::move(language), result.property("relevance").toInt32(), *std::move(html)};
}

} // namespace quillet
