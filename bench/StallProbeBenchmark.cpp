// The longest time the main thread's event loop goes unanswered while the window takes in a lot
// at once: 500 files handed over on one command line, 100 tabs of 1 MB received by a fresh
// device, one received tab of 15.8 MB, and a folder of 100,000 files shown in the sidebar and
// then changed. A 10 ms timer runs through each scenario; the figure (the "time" of the
// benchmark) is the largest gap between two of its ticks, from the start of the scenario until
// its result is in place and the loop has been idle for a moment. Anything over a frame or two
// is a window that does not repaint or answer keys.
//
// The editor side is the application's own coordinator and kit in a shown window, the sync the
// application's tab store and sync stack over the in-memory server; highlighting, Markdown and
// spelling are stand-ins. Run it under xvfb-run (or QT_QPA_PLATFORM=offscreen), one repetition
// per run, interleaved with the build it is compared with.
#include "BenchmarkMain.h"
#include "LargeFolder.h"

#include "browser/FileBrowserContainerView.h"
#include "browser/FileTreeStore.h"
#include "fakes/FakeClipboardService.h"
#include "fakes/FakeHighlightEngine.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakeMarkdownPreview.h"
#include "fakes/FakeSpellChecker.h"
#include "fakes/FakeSystemAppearance.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/SettingsWithFakes.h"
#include "fakes/TabStoreHarness.h"
#include "model/SettingsStore.h"
#include "platform/files/RecentDocuments.h"
#include "support/SyncTestDevices.h"
#include "workspace/EditorCoordinator.h"
#include "workspace/PanelryRootView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "StallMonitor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace quillet;

namespace {

// Runs the event loop (and `step`, for fake time that must move on) until the condition holds
// (false after two minutes), then for `quietMs` longer, so that the work the scenario left
// queued is measured too.
bool runUntil(const std::function<bool()> &condition, int quietMs = 300, const std::function<void()> &step = {})
{
    const auto turn = [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (step)
            step();
    };
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 120'000)
            return false;
        turn();
    }
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < quietMs)
        turn();
    return true;
}

QString lines(qsizetype size, int seed)
{
    QString result;
    result.reserve(size + 100);
    while (result.size() < size)
        result += QStringLiteral("line %1 of text %2: the quick brown fox jumps over the lazy dog\n").arg(result.size()).arg(seed);
    result.truncate(size);
    return result;
}

// The application's editor coordinator and kit in a shown window, over a given tab store.
struct EditorHost
{
    EditorHost(TabStore &store, NotificationCenter &notifications, Alerts &alerts, ScopedFileAccess &fileAccess,
               CloudSyncService &cloudSync)
        : settings({defaults, loginItem, notifications, cloudSync})
    {
        coordinator = std::make_unique<EditorCoordinator>(EditorCoordinator::Dependencies{
            store, settings, notifications, Scheduler::main(), alerts, fileAccess, cloudSync, clipboard, workspace,
            recentDocuments, engine, renderer, spellChecker});
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new PanelryRootView(*coordinator, {}));
        window.resize(900, 700);
        window.show();
        runUntil([] { return true; }, 100);
    }
    ~EditorHost()
    {
        // The root view goes before the coordinator it shows.
        qDeleteAll(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    }

    MemoryUserDefaults defaults;
    test::FakeLoginItem loginItem;
    SettingsStore settings;
    test::FakeClipboardService clipboard;
    test::FakeWorkspace workspace;
    RecentDocuments recentDocuments;
    test::FakeHighlightEngine engine;
    test::FakeMarkdownRenderer renderer;
    test::FakeSpellChecker spellChecker;
    std::unique_ptr<EditorCoordinator> coordinator;
    QWidget window;
};

void report(benchmark::State &state, double longestMs)
{
    state.SetIterationTime(longestMs / 1e3);
    state.counters["longest_gap_ms"] = longestMs;
}

// 500 files of 20 KB handed over at once, as `quillet *.txt` in a full folder does.
void BM_Open500FilesFromCommandLine(benchmark::State &state)
{
    constexpr int kFiles = 500;
    static QTemporaryDir folder;
    QList<QUrl> urls;
    for (int i = 0; i < kFiles; ++i) {
        const QString path = folder.filePath(QStringLiteral("file-%1.txt").arg(i, 3, 10, QLatin1Char('0')));
        if (!QFile::exists(path)) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return state.SkipWithError("cannot write the files");
            file.write(lines(20 * 1024, i).toUtf8());
        }
        urls.append(QUrl::fromLocalFile(path));
    }
    for (auto _ : state) {
        test::TabStoreHarness files;
        auto store = files.makeStore();
        EditorHost host(*store, files.notifications, files.alerts, files.fileAccess, files.cloudSync);
        const auto opened = [&] {
            const auto &tabs = store->tabs();
            return std::count_if(tabs.begin(), tabs.end(), [](const TabData &tab) { return tab.fileURL.has_value(); })
                >= kFiles;
        };
        bench::StallMonitor probe(10);
        probe.start();
        host.coordinator->openFiles(urls);
        const bool done = runUntil(opened);
        report(state, double(probe.stop()) / 1e6);
        if (!done)
            return state.SkipWithError("the files did not open");
    }
}
BENCHMARK(BM_Open500FilesFromCommandLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A fresh device receiving `tabs` scratch tabs of `size` characters that another device synced.
void receiveTabs(benchmark::State &state, int tabs, qsizetype size)
{
    for (auto _ : state) {
        test::InMemorySyncHarness harness;
        std::optional<test::StoreDevice> sender;
        sender.emplace(harness.connect());
        for (int i = 0; i < tabs; ++i)
            sender->addScratchTab(lines(size, i));
        sender->sync().start();
        sender->sync().syncEngine()->sendChanges();
        const auto uploaded = [&] {
            return harness.server.records(QString::fromLatin1(test::InMemorySyncHarness::kIdentity), CloudSyncEngine::zoneID())
                       .size()
                >= std::size_t(tabs);
        };
        if (!runUntil([&] { return uploaded() && sender->isIdle(); }, 0, [&] { sender->tick(Seconds(0.05)); }))
            return state.SkipWithError("the sender did not upload");
        sender.reset();

        SerialQueue saveQueue(QStringLiteral("Bench.SessionSave"));
        test::StoreDevice receiver(harness.connect(), Timestamp(800000000.0), &saveQueue);
        EditorHost host(receiver.tabs(), receiver.notifications, receiver.alerts, receiver.fileAccess, receiver.forwarder);
        // A fresh device's own empty tab may give way to the received ones: count those.
        const auto arrived = [&] {
            const auto &all = receiver.tabs().tabs();
            return int(std::count_if(all.begin(), all.end(), [&](const TabData &tab) { return tab.content.size() == size; }));
        };
        bench::StallMonitor probe(10);
        probe.start();
        receiver.sync().start();
        // The receiver's session writes go to a queue of their own, as in the application.
        const bool done = runUntil([&] { return arrived() >= tabs && receiver.isIdle(); }, 300,
                                   [&] { receiver.tick(Seconds(0.05)); });
        report(state, double(probe.stop()) / 1e6);
        // The tabs the editor shows in its bars, the received ones among them.
        state.counters["shown_tabs"] = double(host.coordinator->tabIDMap().size());
        if (!done) {
            qWarning("%d of %d tabs arrived", arrived(), tabs);
            return state.SkipWithError("the tabs did not arrive");
        }
    }
}

void BM_Receive100TabsOf1MB(benchmark::State &state)
{
    receiveTabs(state, 100, 1'000'000);
}
BENCHMARK(BM_Receive100TabsOf1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReceiveOneTabOf15_8MB(benchmark::State &state)
{
    receiveTabs(state, 1, 15'800'000);
}
BENCHMARK(BM_ReceiveOneTabOf15_8MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int kFolderEntries = 100'000;

QString folderOf100000Files()
{
    return bench::sharedLargeFolder<kFolderEntries>();
}

struct Sidebar
{
    Sidebar()
        : view({store, settings.store, settings.notifications, appearance, settings.defaults, workspace, alerts})
    {
        view.resize(260, 900);
        view.show();
        runUntil([] { return true; }, 100);
        tree = view.findChild<QTreeView *>(QStringLiteral("fileBrowserTree"));
    }
    int rows() const { return tree && tree->model() ? tree->model()->rowCount() : -1; }

    test::SettingsWithFakes settings;
    test::FakeSystemAppearance appearance;
    test::FakeWorkspace workspace;
    test::FakeAlerts alerts;
    FileTreeStore store{settings.defaults, Scheduler::main(), alerts};
    FileBrowserContainerView view;
    QTreeView *tree = nullptr;
};

// The sidebar showing the folder, from choosing it until its rows are there.
void BM_ShowFolderOf100000Files(benchmark::State &state)
{
    const QString path = folderOf100000Files();
    for (auto _ : state) {
        Sidebar sidebar;
        bench::StallMonitor probe(10);
        probe.start();
        sidebar.store.setRoot(QUrl::fromLocalFile(path));
        const bool done = runUntil([&] { return sidebar.rows() == kFolderEntries; });
        report(state, double(probe.stop()) / 1e6);
        if (!done)
            return state.SkipWithError("the folder was not shown");
    }
}
BENCHMARK(BM_ShowFolderOf100000Files)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A file added to the shown folder, from its creation until its row is there (the watcher's
// debounce included, which the loop spends idle).
void BM_ChangeInFolderOf100000Files(benchmark::State &state)
{
    const QString path = folderOf100000Files();
    for (auto _ : state) {
        Sidebar sidebar;
        sidebar.store.setRoot(QUrl::fromLocalFile(path));
        if (!runUntil([&] { return sidebar.rows() == kFolderEntries; }))
            return state.SkipWithError("the folder was not shown");
        const QString added = QDir(path).filePath(QStringLiteral("added.txt"));
        bench::StallMonitor probe(10);
        probe.start();
        (void)QFile(added).open(QIODevice::WriteOnly);
        const bool done = runUntil([&] { return sidebar.rows() == kFolderEntries + 1; });
        report(state, double(probe.stop()) / 1e6);
        QFile::remove(added);
        if (!done)
            return state.SkipWithError("the change was not shown");
    }
}
BENCHMARK(BM_ChangeInFolderOf100000Files)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QApplication>(argc, argv);
}
