// The folder sidebar over a root of 10,000 entries (a tenth of them folders): listing and
// sorting one level, and opening the root in a shown sidebar until its first frame is drawn,
// which is what the window waits for. Run it under xvfb-run, or with QT_QPA_PLATFORM=offscreen.
#include "BenchmarkMain.h"
#include "LargeFolder.h"
#include "browser/FileBrowserContainerView.h"
#include "browser/FileTreeStore.h"

#include "fakes/FakeAlerts.h"
#include "fakes/FakeSystemAppearance.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/SettingsWithFakes.h"
#include "platform/scheduling/ManualScheduler.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>

#include <benchmark/benchmark.h>

using namespace quillet;

namespace {

constexpr int kEntries = 10'000;

QString largeFolder()
{
    return bench::sharedLargeFolder<kEntries>();
}

void BM_ListAndSortLargeFolder(benchmark::State &state)
{
    const QString path = largeFolder();
    for (auto _ : state) {
        auto nodes = FileTreeStore::listDirectory(path);
        benchmark::DoNotOptimize(nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_SortLargeFolder(benchmark::State &state)
{
    const auto listed = FileTreeStore::listDirectory(largeFolder());
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<FileNode>> nodes;
        nodes.reserve(listed.size());
        // Reversed, so the sort has real work to do.
        for (auto it = listed.rbegin(); it != listed.rend(); ++it)
            nodes.push_back(std::make_unique<FileNode>((*it)->url, (*it)->name, (*it)->isDirectory));
        state.ResumeTiming();
        FileTreeStore::sortNodes(nodes);
        benchmark::DoNotOptimize(nodes.data());
    }
}

// From opening the root to the shown sidebar's first frame with its rows (read in the
// background meanwhile).
void BM_OpenLargeFolderUntilFirstPaint(benchmark::State &state)
{
    const QString path = largeFolder();
    test::SettingsWithFakes settings;
    test::FakeSystemAppearance appearance;
    test::FakeWorkspace workspace;
    test::FakeAlerts alerts;
    ManualScheduler scheduler;
    for (auto _ : state) {
        state.PauseTiming();
        FileTreeStore store(settings.defaults, scheduler, alerts);
        FileBrowserContainerView sidebar(
            {store, settings.store, settings.notifications, appearance, settings.defaults, workspace, alerts});
        sidebar.resize(260, 900);
        sidebar.show();
        QApplication::processEvents();
        state.ResumeTiming();

        store.setRoot(QUrl::fromLocalFile(path));
        // The folder is read in the background; its rows are in once no listing is pending.
        while (store.hasPendingListings())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const QPixmap frame = sidebar.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}

} // namespace

BENCHMARK(BM_ListAndSortLargeFolder)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SortLargeFolder)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenLargeFolderUntilFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QApplication>(argc, argv);
}
