// The find bar in a 10 MB tab: one keystroke in the search field until the first match is
// selected and painted, and "replace all" of 10,000 matches with the undo that restores the text.
// Run under a real X server (xvfb-run): the repaint is part of what is measured.
#include "BenchmarkMain.h"
#include "editor/view/EditorContentView.h"
#include "editor/view/EditorTextView.h"
#include "editor/view/FindBar.h"
#include "editor/view/LineNumberGutterView.h"
#include "model/CloudSyncService.h"
#include "model/SettingsStore.h"
#include "platform/core/NotificationCenter.h"
#include "platform/preferences/UserDefaults.h"
#include "platform/session/LoginItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace quillet;

namespace {

constexpr qsizetype kTextSize = 10 * 1024 * 1024;
constexpr qsizetype kNeedles = 10'000;
// Once, nine tenths of the way in: a search from the top reads most of the text to reach it.
const QString kRareWord = QStringLiteral("Quagga");

// CR LF lines of prose, with "needle" spread evenly kNeedles times and kRareWord once.
QString haystack()
{
    const QString line = QStringLiteral("the quick brown fox jumps over the lazy dog while it rains\r\n");
    const QString needleLine = QStringLiteral("a line that holds the needle in the middle\r\n");
    const qsizetype lines = kTextSize / line.size();
    const qsizetype every = lines / kNeedles;
    QString text;
    text.reserve(kTextSize + 1024);
    for (qsizetype i = 0, needles = 0; i < lines; ++i) {
        if (i == lines * 9 / 10)
            text += kRareWord + QStringLiteral("\r\n");
        if (i % every == 0 && needles < kNeedles) {
            text += needleLine;
            ++needles;
        } else {
            text += line;
        }
    }
    return text;
}

class Editor
{
public:
    Editor()
    {
        content.resize(900, 700);
        content.show();
        if (!QTest::qWaitForWindowExposed(&content))
            qWarning("The editor was not shown; repaints are not measured");
    }

    void load(const QString &text)
    {
        view->setText(text);
        QApplication::processEvents();
    }

    FindBar &bar() { return *view->findBar(); }

    MemoryUserDefaults defaults;
    NotificationCenter notifications;
    SettingsStore settings{{defaults, LoginItem::standard(), notifications, CloudSyncService::shared()}};
    EditorTextView *view = new EditorTextView(settings, notifications);
    EditorContentView content{view, new LineNumberGutterView};
};

// The last letter of the pattern typed with the insertion point at the top, until the match is
// selected, counted and painted. Argument 0 completes "needle" (a match close by, 10,000 in all);
// 1 completes the rare word far down the text.
void BM_SearchKeystroke(benchmark::State &state)
{
    Editor editor;
    editor.load(haystack());
    editor.view->performFindPanelAction(1);
    const QString pattern = state.range(0) == 0 ? QStringLiteral("needle") : kRareWord;
    for (auto _ : state) {
        editor.view->setSelectedRange({0, 0});
        editor.bar().searchField()->setText(pattern.chopped(1));
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(editor.bar().searchField(), pattern.back().toLatin1());
        QApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (editor.view->selectedRange().length != pattern.size())
            state.SkipWithError("no match was selected");
    }
    state.SetLabel(editor.bar().countText().toStdString());
}

// "Replace all" of 10,000 matches in one undo step, then that undo; the text after the undo is
// compared with the original byte for byte.
void BM_ReplaceAll(benchmark::State &state)
{
    Editor editor;
    const QString original = haystack();
    editor.view->performFindPanelAction(12);
    editor.bar().searchField()->setText(QStringLiteral("needle"));
    editor.bar().replaceField()->setText(QStringLiteral("pin"));
    double undoSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editor.load(original);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const qsizetype replaced = editor.bar().replaceAll();
        QApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (replaced != kNeedles || editor.view->text().size() != original.size() - kNeedles * 3) {
            state.SkipWithError("not every match was replaced");
            break;
        }
        timer.restart();
        editor.view->undo();
        QApplication::processEvents();
        undoSeconds += double(timer.nsecsElapsed()) / 1e9;
        if (editor.view->text() != original) {
            state.SkipWithError("the undo did not restore the text");
            break;
        }
    }
    state.counters["undo_ms"] = benchmark::Counter(undoSeconds * 1000, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_SearchKeystroke)->ArgName("far")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ReplaceAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QApplication>(argc, argv);
}
