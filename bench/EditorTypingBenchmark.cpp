// Keystroke-to-repaint time of the editor text view, with spell checking off and on, also at the
// end of a line of megabytes, the time from the last keystroke until syntax colours are applied,
// and the longest stall of the main thread while typing with pauses in a code tab whose language
// is detected after each pause.
// Run under a real X server (xvfb-run): the repaint and its flush to the window are part of
// what is measured.
#include "BenchmarkMain.h"
#include "PythonSample.h"
#include "editor/view/EditorTextView.h"
#include "editor/view/LineNumberGutterView.h"
#include "editor/view/SpellCheckHighlighter.h"
#include "editor/highlight/SyntaxHighlightCoordinator.h"
#include "model/CloudSyncService.h"
#include "model/SessionData.h"
#include "model/SettingsStore.h"
#include "model/TabStore.h"
#include "platform/desktop/Alerts.h"
#include "platform/files/AppPaths.h"
#include "platform/scheduling/Clock.h"
#include "platform/preferences/KeyValueCloudStore.h"
#include "platform/session/LoginItem.h"
#include "platform/core/NotificationCenter.h"
#include "platform/scheduling/Scheduler.h"
#include "platform/files/ScopedFileAccess.h"
#include "platform/preferences/UserDefaults.h"
#include "platform/scheduling/SerialQueue.h"
#include "platform/spelling/SpellChecker.h"
#include "text/HighlightJS.h"
#include "text/HighlightLanguageDetection.h"
#include "text/LanguageDetector.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStringDecoder>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTextBlock>

#include "StallMonitor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <memory>

using namespace quillet;

namespace {

// Prose with lists and long paragraphs that wrap, about 70 characters a line on average, and a
// few misspelled words.
QString proseText(qsizetype size)
{
    const QStringList lines{
        QStringLiteral("- [ ] buy milk and bred on teh way home"),
        QStringLiteral("1. Call the office about the meeting on Thursday"),
        QStringLiteral("A longer paragraph of notes that keeps going past the width of the editor window, so "
                       "that it wraps over two or three lines and exercises the hanging indent of the layout."),
        QStringLiteral("    indented code sample(); // with a comment"),
        QString(),
        QStringLiteral("* see https://example.org/path?query=1 for details"),
    };
    QString text;
    text.reserve(size + 200);
    for (qsizetype i = 0; text.size() < size; ++i)
        text += lines[i % lines.size()] + u'\n';
    text.truncate(size);
    return text;
}

QString codeText(qsizetype size)
{
    const QStringList lines{
        QStringLiteral("function update(state, action) {"),
        QStringLiteral("    const next = { ...state, count: state.count + 1 }; // bump"),
        QStringLiteral("    if (action.type === \"reset\") return { count: 0, label: 'zero' };"),
        QStringLiteral("    for (let i = 0; i < 10; i++) { next.items.push(i * 2); }"),
        QStringLiteral("    return next;"),
        QStringLiteral("}"),
        QString(),
    };
    QString text;
    for (qsizetype i = 0; text.size() < size; ++i)
        text += lines[i % lines.size()] + u'\n';
    text.truncate(size);
    return text;
}

// One editor as the application assembles it: gutter and text view side by side in a
// 500 x 600 window, the coordinator as the view's delegate, a keeper of the text changes that
// keeps the text the way the tab store does, and the spell checker of the user's language.
struct Editor
{
    explicit Editor(const QString &language, bool checksSpelling = false)
    {
        window.resize(500, 600);
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(gutter);
        layout->addWidget(view);
        gutter->attach(view);
        coordinator.setTextView(view);
        coordinator.setLanguage(language);
        view->setDelegate(&coordinator);
        // Keeps the text as the tab store does: one buffer with the view's, changed in place.
        view->storage().setChangeKeeper([this](TabText &&text, const TextChange &change) {
            storedText = TabText();
            text.apply(change);
            storedText = text;
            return std::move(text);
        });
        view->setSpellCheckHighlighter(spelling);
        spelling->setEnabled(checksSpelling);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("The editor window was not shown; repaints are not measured");
        if (checksSpelling && !QTest::qWaitFor([] { return SpellChecker::shared().isReady(); }, 10000))
            qWarning("No spelling dictionary was loaded; spelling is not checked");
    }

    void load(const QString &text)
    {
        view->setText(text);
        gutter->setShowLineNumbers(true, view->document()->blockCount());
        coordinator.rehighlightIfNeeded();
        QApplication::processEvents();
    }

    MemoryUserDefaults defaults;
    NotificationCenter notifications;
    SettingsStore settings{{defaults, LoginItem::standard(), notifications, CloudSyncService::shared()}};
    QWidget window;
    LineNumberGutterView *gutter = new LineNumberGutterView(&window);
    EditorTextView *view = new EditorTextView(settings, notifications, &window);
    SyntaxHighlightCoordinator coordinator{{settings, SyntaxHighlightEngine::shared(), Scheduler::main()}};
    SpellCheckHighlighter *spelling = new SpellCheckHighlighter(*view, SpellChecker::shared(), Scheduler::main());
    TabText storedText;
};

// Sends the key at the top of the document and runs the event loop once, which repaints
// what changed, checks the spelling of the changed line and flushes it to the window.
void typeAtTop(benchmark::State &state, Qt::Key key, const QString &text)
{
    const bool checksSpelling = state.range(1) != 0;
    Editor editor(QStringLiteral("plain"), checksSpelling);
    editor.load(proseText(state.range(0)));
    QTest::qWait(50); // the first spelling pass over the text in view
    for (auto _ : state) {
        editor.view->moveCursor(QTextCursor::Start);
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor.view, &press);
        QApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["chars"] = double(editor.view->textLength());
    state.SetLabel(checksSpelling ? "spelling on" : "spelling off");
}

void BM_TypedCharacter(benchmark::State &state)
{
    typeAtTop(state, Qt::Key_X, QStringLiteral("x"));
}

void BM_ReturnAtTop(benchmark::State &state)
{
    typeAtTop(state, Qt::Key_Return, QStringLiteral("\r"));
}

// From a keystroke in a 200,000-character script until its colours are laid on the text:
// the 0.05 s debounce plus highlight.js's own time on its queue.
void BM_ColoursAfterLastKeystroke(benchmark::State &state)
{
    Editor editor(QStringLiteral("javascript"));
    editor.load(codeText(SyntaxHighlightCoordinator::kMaxStyledLength - 1));
    bool applied = false;
    QObject::connect(&editor.coordinator, &SyntaxHighlightCoordinator::stylingApplied, &editor.window, [&] { applied = true; });
    if (!QTest::qWaitFor([&] { return applied; }, 30000)) { // the first pass loads highlight.js
        state.SkipWithError("highlight.js gave no colours");
        return;
    }
    for (auto _ : state) {
        applied = false;
        editor.view->moveCursor(QTextCursor::End);
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(editor.view, Qt::Key_Backspace);
        if (!QTest::qWaitFor([&] { return applied; }, 30000)) {
            state.SkipWithError("no colours were applied");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        applied = false;
        QTest::keyClick(editor.view, Qt::Key_Semicolon); // back to the same length
        if (!QTest::qWaitFor([&] { return applied; }, 30000))
            break;
    }
}

// highlight.js's own time for the same script, on its queue: the part of the wait above that
// is not the editor's.
void BM_EngineHighlight(benchmark::State &state)
{
    const QString code = codeText(SyntaxHighlightCoordinator::kMaxStyledLength - 1);
    SerialQueue &queue = SerialQueue::syntaxHighlight();
    queue.sync([] { HighlightJS::shared().loadTheme(QStringLiteral("quillet-light.min")); });
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int runs = 0;
        queue.sync([&] {
            const auto result = HighlightJS::shared().highlight(code, QStringLiteral("javascript"));
            runs = result ? int(result->runs.size()) : 0;
        });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["runs"] = runs;
    }
}

// A key typed at the end of a text of one long line (a minified script, a long log line) until
// it is painted; the cursor stays at the end, in view.
void BM_KeyAtEndOfLongLine(benchmark::State &state)
{
    const bool checksSpelling = state.range(1) != 0;
    Editor editor(QStringLiteral("plain"), checksSpelling);
    const QString piece = QStringLiteral("var total=values[index]*weight;if(total>limit){report(\"over\",total,index)}else ");
    editor.load(piece.repeated(state.range(0) / piece.size() + 1).left(state.range(0)));
    editor.window.repaint();
    editor.view->moveCursor(QTextCursor::End);
    editor.view->ensureCursorVisible();
    QTest::qWait(50); // the scroll to the end painted, the spelling pass over the text in view
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(editor.view, &press);
        QApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["chars"] = double(editor.view->textLength());
    state.counters["layouts"] = double(editor.view->documentLayout().longLayoutPasses());
    state.SetLabel(checksSpelling ? "spelling on" : "spelling off");
}

// From a file on disk to its text laid out and painted in the editor: the read, the strict
// UTF-8 decoding and the editor's load, as opening a file tab pays them. The file is read as
// TextFile::read does, but without its size limit, so that sizes past the limit are measured too.
void BM_OpenFile(benchmark::State &state)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("large.txt")));
    if (!file.open(QIODevice::ReadWrite) || file.write(proseText(state.range(0)).toUtf8()) < 0) {
        state.SkipWithError("the file could not be written");
        return;
    }
    Editor editor(QStringLiteral("plain"));
    for (auto _ : state) {
        editor.load(QString());
        file.seek(0);
        QElapsedTimer timer;
        timer.start();
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        const QString text = decoder(file.readAll());
        editor.load(text);
        editor.window.repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

// Detection as the store had it before it was given a thread: the same engine, waited for on
// the main thread. For comparison only.
class WaitedForDetection final : public LanguageDetection
{
public:
    explicit WaitedForDetection(LanguageDetection &engine) : m_engine(engine) {}
    Result detect(const QString &text, const QString &name, const std::optional<QUrl> &fileURL) override
    {
        return m_engine.detect(text, name, fileURL);
    }

private:
    LanguageDetection &m_engine;
};

// Runs the main thread's event loop for a while. QTest::qWait would sleep between its turns,
// which the stall monitor would take for stalls.
void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// A store restored from a session of one tab, as the application starts with it; the session
// is written into a temporary folder first.
struct SessionStore
{
    SessionStore(const TabData &tab, LanguageDetection &detection, SerialQueue *saveQueue)
    {
        AppPaths::ensurePrivateDirectory(paths.applicationSupportDirectory());
        SessionData session;
        session.tabs = {tab};
        session.selectedTabID = tab.id;
        QFile file(QDir(paths.applicationSupportDirectory()).filePath(QStringLiteral("session.json")));
        written = file.open(QIODevice::WriteOnly) && file.write(session.toJson()) >= 0;
        file.close();
        store = std::make_unique<TabStore>(TabStore::Dependencies{
            paths, Scheduler::main(), Clock::system(), defaults, notifications, CloudSyncService::shared(), detection,
            Alerts::shared(), KeyValueCloudStore::defaultStore(), ScopedFileAccess::shared(), saveQueue});
    }

    QTemporaryDir dir;
    const AppPaths paths{dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")), dir.path()};
    MemoryUserDefaults defaults;
    NotificationCenter notifications;
    bool written = false;
    std::unique_ptr<TabStore> store;
};

// Passes the editor's changes to the store's tab, as the editor coordinator does.
void keepInStore(Editor &editor, TabStore &store, const QUuid &id)
{
    editor.view->storage().setChangeKeeper([&store, id](TabText &&text, const TextChange &change) {
        return store.applyContentChange(id, std::move(text), change);
    });
    editor.view->onTextChange = [&store, id](const TabText &text) { store.updateContent(id, text); };
}

// A 20,000-character Python script in an unlocked tab, as restored from the session, typed into in
// bursts of five keys with a pause of 1.6 s after each: the store detects the language 1.0 s
// into the pause. One iteration is one burst and its pause; its time is the longest stall of the
// main thread within it. Argument 0 waits for the detector on the main thread, as the store
// did before; 1 is the application's way.
void BM_LongestStallWhileTypingWithPauses(benchmark::State &state)
{
    constexpr qsizetype kTabLength = 20000;
    TabData tab;
    tab.id = QUuid::createUuid();
    tab.name = QStringLiteral("def fibonacci(n):");
    tab.content = bench::pythonSample(kTabLength);
    tab.language = QStringLiteral("plain");

    HighlightLanguageDetection engine;
    WaitedForDetection waited(engine);
    SessionStore session(tab, state.range(0) == 1 ? static_cast<LanguageDetection &>(engine) : waited, nullptr);
    if (!session.written) {
        state.SkipWithError("cannot write the session");
        return;
    }
    TabStore &store = *session.store;
    Editor editor(tab.language);
    editor.load(tab.content);
    keepInStore(editor, store, tab.id);
    store.setOnLanguageDetected([&](const QUuid &, const QString &language) { editor.coordinator.setLanguage(language); });
    // The restored tab's detection loads highlight.js first.
    if (!QTest::qWaitFor([&] { return store.tab(tab.id)->language != QStringLiteral("plain"); }, 30000)) {
        state.SkipWithError("the language was not detected");
        return;
    }
    QTest::qWait(500);
    editor.view->moveCursor(QTextCursor::End);

    bench::StallMonitor monitor(1);
    for (auto _ : state) {
        monitor.start();
        for (int key = 0; key < 5; ++key) {
            QTest::keyClick(editor.view, Qt::Key_X);
            runEventLoopFor(120);
        }
        runEventLoopFor(1600);
        state.SetIterationTime(double(monitor.stop()) / 1e9);
    }
    state.counters["chars"] = double(editor.view->textLength());
}

// 200 characters typed into a large scratch tab of the store, one key and one turn of the event
// loop at a time, with the editor wired to the store as the application wires it. One iteration
// is the 200 keys; "per_char" is its time per key. Arguments: the text's length in characters,
// and typing at its start (0), in its middle (1) or at its end (2).
void BM_TypingIntoTab(benchmark::State &state)
{
    constexpr int kKeys = 200;
    TabData tab;
    tab.id = QUuid::createUuid();
    tab.name = QStringLiteral("- [ ] buy milk and bred on teh way home");
    tab.content = proseText(state.range(0));
    tab.language = QStringLiteral("plain");
    tab.languageLocked = true;
    SessionStore session(tab, LanguageDetection::shared(), &TabStore::saveQueue());
    if (!session.written) {
        state.SkipWithError("cannot write the session");
        return;
    }
    TabStore &store = *session.store;
    tab.content = TabText(); // the store holds the text now
    Editor editor(tab.language);
    editor.load(store.tab(tab.id)->content);
    keepInStore(editor, store, tab.id);
    // The start, the middle or the end of the text.
    const int where = int(state.range(1));
    for (auto _ : state) {
        QTextCursor cursor(editor.view->document());
        cursor.setPosition(where == 0 ? 0 : where == 1 ? editor.view->document()->characterCount() / 2 : editor.view->document()->characterCount() - 1);
        editor.view->setTextCursor(cursor);
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        for (int key = 0; key < kKeys; ++key) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(editor.view, &press);
            QApplication::processEvents();
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["per_char_ms"] = seconds * 1e3 / kKeys;
    }
    if (store.tab(tab.id)->content.size() != editor.view->textLength())
        state.SkipWithError("the store's text does not follow the editor's");
    state.SetLabel(where == 0 ? "at the start" : where == 1 ? "in the middle" : "at the end");
}

// Resident and anonymous memory of the process, in bytes, with freed memory given back first.
struct ProcessMemory
{
    double resident = 0;
    double anonymous = 0;

    static ProcessMemory now()
    {
        malloc_trim(0);
        ProcessMemory memory;
        QFile file(QStringLiteral("/proc/self/smaps_rollup"));
        if (!file.open(QIODevice::ReadOnly))
            return memory;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 2 && fields[0] == "Rss:")
                memory.resident = fields[1].toDouble() * 1024;
            else if (fields.size() >= 2 && fields[0] == "Anonymous:")
                memory.anonymous = fields[1].toDouble() * 1024;
        }
        return memory;
    }
};

// The memory a large scratch tab takes once idle, per byte of its text (UTF-8, which is one byte
// a character here): the tab restored from the session into the store, its editor shown, one
// key typed, and the session written; then again after a restyle. Tabs bound to files refuse
// files over 16 MB, so the sizes past that are measured as scratch tabs, which take the same
// memory. Run it alone (--benchmark_filter=Memory): the figures are the process's growth since
// the start of the run.
void BM_IdleMemoryPerByte(benchmark::State &state)
{
    const qsizetype length = state.range(0);
    for (auto _ : state) {
        const ProcessMemory before = ProcessMemory::now();
        {
            TabData tab;
            tab.id = QUuid::createUuid();
            tab.name = QStringLiteral("- [ ] buy milk and bred on teh way home");
            tab.content = proseText(length);
            tab.language = QStringLiteral("plain");
            tab.languageLocked = true;
            SessionStore session(tab, LanguageDetection::shared(), &TabStore::saveQueue());
            tab.content = TabText();
            TabStore &store = *session.store;
            const ProcessMemory restored = ProcessMemory::now();
            Editor editor(tab.language);
            editor.load(store.tab(tab.id)->content);
            const ProcessMemory loaded = ProcessMemory::now();
            keepInStore(editor, store, tab.id);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(editor.view, &press);
            runEventLoopFor(int(TabStore::kSaveDelay.count() * 1000) + 500);
            store.waitForSessionWrites();
            QApplication::processEvents();
            const ProcessMemory idle = ProcessMemory::now();
            // A new theme clears the colours and restyles the text, and spelling is switched off:
            // memory a restyle leaves behind stays for as long as the tab.
            editor.coordinator.updateTheme();
            editor.spelling->setEnabled(false);
            runEventLoopFor(500);
            const ProcessMemory restyled = ProcessMemory::now();
            // The store's share, the editor's share once loaded, all of it once idle, and after
            // the restyle.
            state.counters["store_per_byte"] = (restored.anonymous - before.anonymous) / double(length);
            state.counters["loaded_per_byte"] = (loaded.anonymous - before.anonymous) / double(length);
            state.counters["anonymous_per_byte"] = (idle.anonymous - before.anonymous) / double(length);
            state.counters["resident_per_byte"] = (idle.resident - before.resident) / double(length);
            state.counters["restyled_per_byte"] = (restyled.anonymous - before.anonymous) / double(length);
            if (store.tab(tab.id)->content.size() != length + 1)
                state.SkipWithError("the key did not reach the store");
        }
    }
}

constexpr int64_t kKB = 1024;

// Arguments: the size of the text, and spell checking off (0) or on (1).
BENCHMARK(BM_TypedCharacter)->ArgsProduct({{100 * kKB, 1024 * kKB, 10 * 1024 * kKB}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ReturnAtTop)->ArgsProduct({{100 * kKB, 1024 * kKB, 10 * 1024 * kKB}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
// Where the size limit of opened files comes from (TextFile::kMaximumSize); run with
// --benchmark_filter='Open|Large'.
BENCHMARK(BM_KeyAtEndOfLongLine)->ArgsProduct({{4'000'000}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenFile)->Arg(1'000'000)->Arg(4'000'000)->Arg(8'000'000)->Arg(16'000'000)->Arg(32'000'000)->Arg(64'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypedCharacter)->Name("BM_TypedCharacterLarge")->ArgsProduct({{16'000'000, 32'000'000, 64'000'000}, {0}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_IdleMemoryPerByte)->Arg(10'000'000)->Arg(50'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
// The typing figures at 1, 10 and 50 million characters; run with --benchmark_filter=IntoTab.
BENCHMARK(BM_TypingIntoTab)->ArgsProduct({{1'000'000, 10'000'000, 50'000'000}, {0, 1, 2}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineHighlight)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ColoursAfterLastKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LongestStallWhileTypingWithPauses)->ArgName("background")->Arg(0)->Arg(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QApplication>(argc, argv, [] {
        // Starts the script engine's process-wide services on the main thread, before the
        // highlighting and detection threads make contexts of their own.
        (void)LanguageDetector::shared().detect(QStringLiteral("function f() { return 1; }"));
    });
}
