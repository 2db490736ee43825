/*
 * Runs a JavaScript highlighting library in a script context and turns its answers into C++
 * values: markup strings, or token events with their scope names. The highlighting and detection
 * calls go through load() first, directly or by way of hasTokenEvents(); it builds the engine once
 * and ties it to the calling thread. A script call that gives nothing is passed to
 * unloadIfStopped(), which drops the engine after a timeout so that the next call starts afresh.
 * The load flags, the owning thread and the engine describe one state, which unload() resets as a
 * whole.
 */
#include "text/HighlightLibrary.h"

#include "platform/core/DeliberateLeak.h"
#include "platform/core/Log.h"

#include <QFile>
#include <QThread>

namespace quillet {

namespace {

// A file that cannot be opened gives no value; an empty file gives an empty array and counts as
// read.
std::optional<QByteArray> readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

HighlightLibrary::HighlightLibrary(QString libraryPath) : m_libraryPath(std::move(libraryPath)) {}

HighlightLibrary::~HighlightLibrary()
{
    // On the owning thread nothing is needed here, because m_engine is destroyed with the other
    // members after this body. Elsewhere the move empties m_engine, so that later step finds
    // nothing to tear down.
    if (m_engine && QThread::currentThread() != m_thread) {
        // JavaScriptCore must not tear a context down from another thread; leaking it is the
        // safe way out of such a mistake.
        qCWarning(lcDiagnostics, "[HighlightJS] Destroyed off the thread that owns its script context");
        leakDeliberately(std::move(m_engine));
    }
}

bool HighlightLibrary::isOnOwnThread() const
{
    // m_thread is null until load() sets it, so this is only meaningful once loading has begun;
    // load() asks only when m_usable is true.
    if (QThread::currentThread() == m_thread)
        return true;
    qCWarning(lcDiagnostics, "[HighlightJS] Called off the thread that owns its script context; ignored");
    return false;
}

void HighlightLibrary::unload()
{
    // The engine exists after a failed load too, so unloading then also clears m_didLoad and lets
    // the next load() try again.
    if (!m_engine || QThread::currentThread() != m_thread)
        return;
    m_engine.reset();
    m_didLoad = false;
    m_usable = false;
    m_thread = nullptr;
    // Comes after the engine is destroyed, since its heap is only free to give back from then on.
    ScriptContext::giveBackFreedMemory();
}

void HighlightLibrary::unloadIfStopped(const QString &code)
{
    // Needs a live engine, so callers come here only after a successful load(). A call that failed
    // for another reason keeps the engine, which spares a costly reload.
    if (!m_engine->context.tookTooLong())
        return;
    // Stopped half-way, the library may have been left in any state: the next call loads it
    // afresh.
    qCWarning(lcDiagnostics, "[HighlightJS] Highlighting stopped at the time limit (%d characters)",
              static_cast<int>(code.size()));
    // m_engine is null after this: a caller must not use its Engine reference again.
    unload();
}

bool HighlightLibrary::load()
{
    // After a failed load the first test already answers false, so the thread is neither checked
    // nor warned about.
    if (m_didLoad)
        return m_usable && isOnOwnThread();
    // Set before anything can fail, so a failed load is never retried.
    m_didLoad = true;
    m_thread = QThread::currentThread();
    m_engine = std::make_unique<Engine>();
    ScriptContext &context = m_engine->context;

    const std::optional<QByteArray> library = readResource(m_libraryPath);
    if (!library)
        return false;
    // The adapter only makes the engine compile more of the library's expressions to machine
    // code; without it highlighting is slower but the same.
    if (const auto adapter = readResource(QString::fromLatin1(kRegExpAdapterResource)))
        context.evaluate(*adapter, QStringLiteral("unroll-repeats.js"));
    context.evaluate(*library, QStringLiteral("highlight.min.js"));
    m_engine->hljs = context.global("hljs");
    if (m_engine->hljs.isNothing())
        return false;
    // Token events spare building and reading back markup; without them the markup serves.
    if (const auto tokens = readResource(QString::fromLatin1(kTokensResource))) {
        context.evaluate(*tokens, QStringLiteral("highlight-tokens.js"));
        const ScriptValue script = context.global("quilletTokens");
        // Where the script reports no support, tokens stays empty, hasTokenEvents() answers false
        // and callers are left with the markup calls.
        if (script.property("supported").toBoolean())
            m_engine->tokens = script;
    }

    // One options object serves all highlight() calls: ignoreIllegals is set once here, and the
    // language is overwritten before each call.
    m_engine->options = context.object();
    m_engine->options.setProperty("ignoreIllegals", context.boolean(true));
    m_usable = true;
    return true;
}

std::optional<QString> HighlightLibrary::highlight(const QString &code, const QString &language)
{
    if (!load())
        return std::nullopt;
    Engine &engine = *m_engine;
    engine.options.setProperty("language", engine.context.string(language));
    const ScriptValue text = engine.context.string(code);
    const ScriptValue result = engine.hljs.invoke("highlight", {&text, &engine.options});
    if (result.isNothing()) {
        unloadIfStopped(code);
        return std::nullopt;
    }
    return result.property("value").toString();
}

ScriptValue HighlightLibrary::invokeAuto(const ScriptValue &object, const QString &code,
                                        const std::optional<QStringList> &languages)
{
    Engine &engine = *m_engine;
    const ScriptValue text = engine.context.string(code);
    // Leaving the argument out makes the library try every language it knows.
    if (!languages)
        return object.invoke("highlightAuto", {&text});
    // The detector passes the same list every time: the script array is built once.
    if (engine.subset.isEmpty() || engine.subsetNames != *languages) {
        engine.subsetNames = *languages;
        engine.subset = engine.context.stringArray(*languages);
    }
    return object.invoke("highlightAuto", {&text, &engine.subset});
}

std::optional<HighlightLibrary::AutoResult> HighlightLibrary::highlightAuto(const QString &code,
                                                                            const std::optional<QStringList> &languages)
{
    if (!load())
        return std::nullopt;
    const ScriptValue result = invokeAuto(m_engine->hljs, code, languages);
    if (result.isNothing()) {
        unloadIfStopped(code);
        return std::nullopt;
    }

    std::optional<QString> language = result.property("language").toString();
    std::optional<QString> html = result.property("value").toString();
    if (!language || !html)
        return std::nullopt;
    return AutoResult{*std::move(language), result.property("relevance").toInt32(), *std::move(html)};
}

std::optional<HighlightLibrary::Tokens> HighlightLibrary::readTokens(const ScriptValue &result, const QString &code)
{
    if (result.isNothing()) {
        unloadIfStopped(code);
        return std::nullopt;
    }
    std::optional<std::vector<qint32>> events = result.property("events").int32Elements();
    const std::optional<QString> scopes = result.property("scopes").toString();
    std::optional<QString> language = result.property("language").toString();
    if (!events || !scopes || !language)
        return std::nullopt;
    Tokens tokens{*std::move(events), QStringList(), *std::move(language), result.property("relevance").toInt32()};
    // The names arrive as one string joined by line breaks. Splitting an empty string still gives
    // one empty piece, so the count is what tells no scopes (0) from a single unnamed one (1).
    if (const int count = result.property("scopeCount").toInt32(); count > 0) {
        tokens.scopes = scopes->split(u'\n');
        // A scope name holding a line break would shift every later name.
        if (tokens.scopes.size() != count)
            return std::nullopt;
    }
    return tokens;
}

bool HighlightLibrary::hasTokenEvents()
{
    // load() must come first: only its success guarantees that m_engine can be dereferenced.
    return load() && !m_engine->tokens.isEmpty();
}

std::optional<HighlightLibrary::Tokens> HighlightLibrary::highlightTokens(const QString &code, const QString &language)
{
    if (!hasTokenEvents())
        return std::nullopt;
    Engine &engine = *m_engine;
    const ScriptValue text = engine.context.string(code);
    const ScriptValue name = engine.context.string(language);
    return readTokens(engine.tokens.invoke("highlight", {&text, &name}), code);
}

std::optional<HighlightLibrary::Tokens> HighlightLibrary::highlightAutoTokens(const QString &code,
                                                                              const std::optional<QStringList> &languages)
{
    if (!hasTokenEvents())
        return std::nullopt;
    // The token script offers highlightAuto under the same name and arguments as the library, so
    // both share invokeAuto() and its cached language array.
    return readTokens(invokeAuto(m_engine->tokens, code, languages), code);
}

} // namespace quillet
