// The clipboard tab over a full history (1,000 entries of 1-10 KB texts, 100 of them images,
// screenshots of 1,600 x 1,000 pixels): opening the tab until its first frame is drawn, and one
// keystroke in its search field until the re-filtered grid is drawn.
//   QT_QPA_PLATFORM=offscreen ./bench/bench_clipboard_tab
#include "BenchmarkMain.h"
#include "ClipboardHistory.h"
#include "clipboard/tab/ClipboardContentView.h"
#include "clipboard/tab/ClipboardTabView.h"
#include "editor/theme/EditorTheme.h"
#include "fakes/FakeAlerts.h"
#include "fakes/FakeLoginItem.h"
#include "model/SettingsStore.h"
#include "platform/desktop/NullFrontApplicationPaster.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace quillet;
using quillet::test::ClipboardHarness;

constexpr QSize kWindow(980, 680);

// Everything the view needs, over a full history whose images are real screenshots on disk.
struct Fixture
{
    Fixture()
    {
        const QList<ClipboardEntry> entries = bench::fullHistory(100);
        QImage screenshot(1600, 1000, QImage::Format_RGB32);
        for (int y = 0; y < screenshot.height(); ++y) {
            for (int x = 0; x < screenshot.width(); ++x)
                screenshot.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        }
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            screenshot.save(&buffer, "PNG");
        }
        for (const ClipboardEntry &entry : entries) {
            if (entry.imageFileName)
                test::writeFile(h.imagesFolder() + u'/' + *entry.imageFileName, png);
        }
        test::writeFile(h.historyPath(), ClipboardEntry::encodeList(entries));
        store = h.makeStore();
    }

    ClipboardTabView *makeTab()
    {
        auto *tab = new ClipboardTabView(new ClipboardContentView(
            {*store, settings, h.notifications, h.scheduler, h.scheduler, alerts, paster, [] {}}));
        tab->setTheme(EditorTheme::light());
        tab->resize(kWindow);
        return tab;
    }

    ClipboardHarness h;
    test::FakeLoginItem loginItem;
    SettingsStore settings{{h.defaults, loginItem, h.notifications, h.cloudSync}};
    test::FakeAlerts alerts;
    NullFrontApplicationPaster paster;
    std::unique_ptr<ClipboardStore> store;
};

Fixture &fixture()
{
    static Fixture shared;
    return shared;
}

// From making the tab's view to its first frame, with the first images among the cards (their
// thumbnails are decoded on their own queue and drawn when they arrive).
void BM_OpenTabUntilFirstFrame(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        std::unique_ptr<ClipboardTabView> tab(f.makeTab());
        tab->show();
        const QPixmap frame = tab->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        state.PauseTiming();
        tab.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTabUntilFirstFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One typed letter in the search field: the history searched again, the grid reloaded and its
// next frame drawn. Queries: letters found in many entries ("histor" + "y"), a word found in
// none ("zebr" + "a"), and the first letter of a query ("" + "q").
void BM_SearchKeystrokeUntilFrame(benchmark::State &state)
{
    Fixture &f = fixture();
    static const QStringList prefixes{QStringLiteral("histor"), QStringLiteral("zebr"), QString()};
    static const QList<char> letters{'y', 'a', 'q'};
    const QString prefix = prefixes.at(int(state.range(0)));
    const char letter = letters.at(int(state.range(0)));
    std::unique_ptr<ClipboardTabView> tab(f.makeTab());
    tab->show();
    QLineEdit *field = tab->contentView()->searchField();
    for (auto _ : state) {
        state.PauseTiming();
        field->setText(prefix);
        QApplication::processEvents();
        state.ResumeTiming();
        QTest::keyClick(field, letter);
        const QPixmap frame = tab->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    state.counters["listed"] = double(tab->contentView()->filteredEntries().size());
}
BENCHMARK(BM_SearchKeystrokeUntilFrame)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return quillet::bench::runBenchmarks<QApplication>(argc, argv);
}
