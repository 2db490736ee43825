// Keystroke-to-repaint time of the editor text view, and the time from the last keystroke
// until syntax colours are applied. Run under a real X server (xvfb-run): the repaint and
// its flush to the window are part of what is measured.
#include "editor/EditorTextView.h"
#include "editor/LineNumberGutterView.h"
#include "editor/SyntaxHighlightCoordinator.h"
#include "model/CloudSyncService.h"
#include "model/SettingsStore.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/SerialQueue.h"
#include "text/HighlightJS.h"
#include "text/LanguageDetector.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QHBoxLayout>
#include <QTest>
#include <QTemporaryDir>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quillet;

namespace {

// Prose with lists and long paragraphs that wrap, about 70 characters a line on average.
QString proseText(qsizetype size)
{
    const QStringList lines{
        QStringLiteral("- [ ] buy milk and bread on the way home"),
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
// 500 x 600 window, the coordinator as the view's delegate, and a text-change callback that
// keeps the text the way the tab store does.
struct Editor
{
    explicit Editor(const QString &language)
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
        view->onTextChange = [this](const QString &text) { storedText = text; };
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("The editor window was not shown; repaints are not measured");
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
    QString storedText;
};

// Sends the key at the top of the document and runs the event loop once, which repaints
// what changed and flushes it to the window.
void typeAtTop(benchmark::State &state, Qt::Key key, const QString &text)
{
    Editor editor(QStringLiteral("plain"));
    editor.load(proseText(state.range(0)));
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

constexpr int64_t kKB = 1024;

BENCHMARK(BM_TypedCharacter)->Arg(100 * kKB)->Arg(1024 * kKB)->Arg(10 * 1024 * kKB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ReturnAtTop)->Arg(100 * kKB)->Arg(1024 * kKB)->Arg(10 * 1024 * kKB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
// Where the size limit of opened files comes from (TextFile::kMaximumSize); run with
// --benchmark_filter='Open|Large'.
BENCHMARK(BM_OpenFile)->Arg(1'000'000)->Arg(4'000'000)->Arg(8'000'000)->Arg(16'000'000)->Arg(32'000'000)->Arg(64'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypedCharacter)->Name("BM_TypedCharacterLarge")->Arg(16'000'000)->Arg(32'000'000)->Arg(64'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EngineHighlight)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ColoursAfterLastKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The application detects languages on the main thread before any tab is highlighted;
    // doing the same here starts the script engine's process-wide services on the main thread.
    (void)LanguageDetector::shared().detect(QStringLiteral("function f() { return 1; }"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
