// Cloud sync over the in-memory server, so the figures are the engine's own share: a keystroke
// in a synced tab until the other device's tab store holds it (without the send debounce), and
// the first sync of 100 tabs of 100 KB, up from one device and down to another, the first
// copy over a long clipboard history, whose trimming deletes every entry dropped, and the main
// thread's share of writing the state of a long history sent whole.
#include "BenchmarkMain.h"

#include "support/SyncTestDevices.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>

using quillet::CloudSyncEngine;
using quillet::Seconds;
using quillet::test::InMemorySyncHarness;
using quillet::test::StoreDevice;

namespace {

// Runs the event loop, waking as soon as the sync worker posts an answer, until the condition holds.
bool runUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

bool idle(StoreDevice &device)
{
    return device.isIdle();
}

QString text(qsizetype size, int seed)
{
    QString result;
    result.reserve(size);
    while (result.size() < size)
        result += QStringLiteral("line %1 of tab %2: the quick brown fox jumps over the lazy dog\n").arg(result.size()).arg(seed);
    result.truncate(size);
    return result;
}

void BM_KeystrokeToOtherDevice(benchmark::State &state)
{
    InMemorySyncHarness harness;
    StoreDevice a(harness.connect());
    StoreDevice b(harness.connect());
    a.sync().start();
    b.sync().start();
    QString content = text(10 * 1024, 0);
    const QString name = a.addScratchTab(content);
    const QUuid id = *CloudSyncEngine::uuidFromRecordName(name);
    if (!quillet::test::settleUntil({&a, &b}, [&] { return b.tabs().tab(id) && b.tabs().tab(id)->content == content; })) {
        state.SkipWithError("the devices did not sync");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        content += QChar(u'a' + (n++ % 26));
        // Keystrokes come at their own moments; due debounces run here, outside the timing.
        a.tick(Seconds(0.2));
        b.tick(Seconds(0.2));
        QElapsedTimer timer;
        timer.start();
        a.tabs().updateContent(id, content);
        // The debounce is left out: the send starts at once.
        a.sync().syncEngine()->sendChanges();
        if (!runUntil([&] { return b.tabs().tab(id)->content == content; })) {
            state.SkipWithError("the keystroke did not arrive");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        runUntil([&] { return idle(a) && idle(b); });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeystrokeToOtherDevice)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

constexpr int kTabs = 100;
constexpr qsizetype kTabSize = 100 * 1024;

void BM_InitialSync100TabsOf100KB(benchmark::State &state)
{
    const bool download = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        InMemorySyncHarness harness;
        StoreDevice a(harness.connect());
        for (int i = 0; i < kTabs; ++i)
            a.addScratchTab(text(kTabSize, i));
        const auto uploaded = [&] {
            return harness.server.records(QString::fromLatin1(InMemorySyncHarness::kIdentity), CloudSyncEngine::zoneID()).size()
                   >= std::size_t(kTabs);
        };
        std::optional<StoreDevice> b;
        QElapsedTimer timer;
        if (download) {
            a.sync().start();
            a.sync().syncEngine()->sendChanges();
            runUntil([&] { return uploaded() && idle(a); });
            b.emplace(harness.connect());
        }
        state.ResumeTiming();
        timer.start();
        if (download) {
            b->sync().start();
            runUntil([&] { return b->tabs().tabs().size() > kTabs && idle(*b); });
        } else {
            a.sync().start();
            a.sync().syncEngine()->sendChanges();
            runUntil([&] { return uploaded() && idle(a); });
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InitialSync100TabsOf100KB)->ArgName("download")->Arg(0)->Arg(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(5);

// The first copy over a history of state.range(0) entries left by an older version, each of which
// the server has: trimming it to its limit journals and queues a deletion of every entry dropped.
// With sync running (range 1 = 1) or switched off after a sync (0).
void BM_FirstCopyOverALongHistory(benchmark::State &state)
{
    const int entries = int(state.range(0));
    const bool running = state.range(1) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        InMemorySyncHarness harness;
        StoreDevice a(harness.connect());
        a.shutDown();
        QList<quillet::ClipboardEntry> history;
        QHash<QString, QByteArray> metadata;
        for (int i = 0; i < entries; ++i) {
            history.append(quillet::ClipboardEntry::makeText(QStringLiteral("copy %1").arg(i), quillet::Timestamp(800000000.0 - i)));
            metadata.insert(CloudSyncEngine::recordName(history.last().id),
                            QStringLiteral(R"({"recordType":"ClipboardEntry","changeTag":"t%1"})").arg(i).toUtf8());
        }
        const QString folder = a.paths.applicationSupportDirectory();
        quillet::test::writeFile(folder + QStringLiteral("/clipboard.json"), quillet::ClipboardEntry::encodeList(history));
        quillet::test::writeFile(a.metadataPath(), CloudSyncEngine::encodeRecordMetadata(metadata));
        a.defaults.setInteger(QStringLiteral("cloudSyncVersion"), CloudSyncEngine::kSyncVersion);
        a.launch(harness.connect());
        a.sync().start();
        if (!running)
            a.sync().stop();
        state.ResumeTiming();

        a.clipboard().addEntry(quillet::ClipboardEntry::makeText(QStringLiteral("the first new copy"), a.scheduler.now()));

        state.PauseTiming();
        a.shutDown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstCopyOverALongHistory)->ArgNames({"entries", "running"})->ArgsProduct({{10'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// What a state update of state.range(0) pending saves (a history of 100,000 texts sent whole)
// costs the main thread: a copy of the state, which the file queue then encodes (encoded:0),
// against encoding it there (encoded:1, the copy not counted).
void BM_MainThreadShareOfAStateUpdate(benchmark::State &state)
{
    quillet::SyncEngineState engineState;
    engineState.accountIdentity = QStringLiteral("someone");
    std::vector<quillet::SyncPendingRecordChange> saves;
    for (int i = 0; i < int(state.range(0)); ++i) {
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        saves.push_back({quillet::SyncPendingRecordChange::Kind::Save, {CloudSyncEngine::zoneID(), name}});
    }
    engineState.addPendingRecordChanges(saves);
    const bool encoded = state.range(1) == 1;
    for (auto _ : state) {
        if (encoded) {
            state.PauseTiming();
            const quillet::SyncEngineState::Snapshot copy = engineState.snapshot();
            state.ResumeTiming();
            QByteArray bytes = copy.serialized();
            benchmark::DoNotOptimize(bytes);
        } else {
            quillet::SyncEngineState::Snapshot copy = engineState.snapshot();
            benchmark::DoNotOptimize(copy);
        }
    }
}
BENCHMARK(BM_MainThreadShareOfAStateUpdate)->ArgNames({"pending", "encoded"})->ArgsProduct({{100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QApplication>(argc, argv);
}
