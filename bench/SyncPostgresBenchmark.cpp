// Sync over a PostgreSQL server on this machine, inside the throw-away cluster of
// scripts/pg-test-cluster.sh:
//   scripts/pg-test-cluster.sh run -- build/bench/bench_sync_postgres
// - a keystroke in a synced tab until the other device's tab store holds it: the send waits
//   for the engine's debounce (counted at its configured value, on fake time), the rest is the
//   engine's own share, measured (send, notification, fetch, merge);
// - the initial sync of 100 scratch tabs of 100 KB: uploaded by the device that has them, and
//   downloaded by a new device;
// - the CPU that the real quillet uses while it idles with its window hidden, synced and
//   listening (synced:1), and without a "quillet" service, for comparison (synced:0), with the
//   clipboard manager on (its default, clipboard:1) and off; QUILLET_IDLE_SECONDS shortens the
//   60 s.
#include "BenchmarkMain.h"
#include "QuilletProcess.h"
#include "postgres/PostgresTestCluster.h"
#include "support/SyncTestDevices.h"
#include "support/TestSupport.h"
#include "sync/postgres/PostgresSyncAccount.h"
#include "sync/postgres/PostgresSyncBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

using namespace quillet;
using namespace quillet::test;

namespace {

SyncTestConnection connectDevice()
{
    auto backend = std::make_unique<PostgresSyncBackend>();
    auto account = std::make_unique<PostgresSyncAccount>(*backend);
    return {std::move(account), std::move(backend)};
}

const TabData *tabWithID(StoreDevice &device, const QUuid &id)
{
    return device.tabs().tab(id);
}

bool skipWithoutCluster(benchmark::State &state)
{
    if (PostgresTestCluster::isAvailable())
        return false;
    state.SkipWithError(PostgresTestCluster::kUnavailable);
    return true;
}

void BM_KeystrokeToTheOtherDevicesStore(benchmark::State &state)
{
    if (skipWithoutCluster(state))
        return;
    PostgresTestCluster cluster;
    StoreDevice a(connectDevice());
    StoreDevice b(connectDevice());
    a.sync().start();
    b.sync().start();
    const QString text = QString(100 * 1024, u'x');
    a.addScratchTab(text);
    const QUuid id = a.tabs().tabs().last().id;
    if (!settleUntil({&a, &b}, [&] { return tabWithID(b, id) && tabWithID(b, id)->content == text; })) {
        state.SkipWithError("the devices did not sync");
        return;
    }
    // The stack's default send delay, which the devices keep.
    const double debounce = 0.5;
    std::vector<double> engineMs;
    int typed = 0;
    for (auto _ : state) {
        const QString expected = a.tabs().tab(id)->content + QChar(u'a' + typed++ % 26);
        QElapsedTimer timer;
        timer.start();
        a.tabs().updateContent(id, expected);
        // The debounce falls due at once on fake time; everything after it is real.
        a.tick(Seconds(debounce));
        const bool arrived = waitUntil([&] { return tabWithID(b, id)->content == expected; });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!arrived) {
            state.SkipWithError("the keystroke did not arrive");
            return;
        }
        state.SetIterationTime(seconds + debounce);
        engineMs.push_back(seconds * 1000.0);
        // Let both engines finish their bookkeeping before the next key.
        settleUntil({&a, &b}, [] { return true; });
    }
    std::sort(engineMs.begin(), engineMs.end());
    state.counters["engine_ms_median"] = engineMs[engineMs.size() / 2];
    state.counters["debounce_ms"] = debounce * 1000.0;
}
BENCHMARK(BM_KeystrokeToTheOtherDevicesStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// 100 scratch tabs of 100 KB each, on a device that has never synced.
void addLargeTabs(StoreDevice &device)
{
    for (int n = 0; n < 100; ++n)
        device.addScratchTab(QString::number(n).leftJustified(100 * 1024, QChar(u'a' + n % 26)));
}

int scratchTabCount(StoreDevice &device)
{
    int count = 0;
    for (const TabData &tab : device.tabs().tabs())
        count += tab.fileURL ? 0 : 1;
    return count;
}

void BM_InitialUploadOf100TabsOf100KB(benchmark::State &state)
{
    if (skipWithoutCluster(state))
        return;
    for (auto _ : state) {
        PostgresTestCluster cluster;
        StoreDevice device(connectDevice());
        addLargeTabs(device);
        const int expected = scratchTabCount(device);
        QElapsedTimer timer;
        timer.start();
        device.sync().start();
        const bool sent = settleUntil({&device}, [&] {
            return device.sync().recordMetadata().size() == expected && !device.sync().syncEngine()->state().hasPendingChanges();
        });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!sent) {
            state.SkipWithError("the tabs were not sent");
            return;
        }
    }
}
BENCHMARK(BM_InitialUploadOf100TabsOf100KB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InitialDownloadOf100TabsOf100KB(benchmark::State &state)
{
    if (skipWithoutCluster(state))
        return;
    PostgresTestCluster cluster;
    StoreDevice source(connectDevice());
    addLargeTabs(source);
    const int expected = scratchTabCount(source);
    source.sync().start();
    if (!settleUntil({&source}, [&] { return source.sync().recordMetadata().size() == expected; })) {
        state.SkipWithError("the tabs were not sent");
        return;
    }
    source.shutDown();
    for (auto _ : state) {
        StoreDevice device(connectDevice());
        // A new device has its own first tab, which it uploads too.
        const int wanted = expected + scratchTabCount(device);
        QElapsedTimer timer;
        timer.start();
        device.sync().start();
        const bool received = settleUntil({&device}, [&] { return scratchTabCount(device) >= wanted; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!received) {
            state.SkipWithError("the tabs did not arrive");
            return;
        }
    }
}
BENCHMARK(BM_InitialDownloadOf100TabsOf100KB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IdleCpuOfQuillet(benchmark::State &state)
{
    if (skipWithoutCluster(state))
        return;
    PostgresTestCluster cluster;
    QTemporaryDir home;
    QProcessEnvironment environment = bench::privateQuilletEnvironment(home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const bool synced = state.range(0) != 0;
    if (!synced)
        cluster.removeService();
    if (state.range(1) == 0) {
        QDir(home.path()).mkpath(QStringLiteral("config/Quillet"));
        writeFile(home.filePath(QStringLiteral("config/Quillet/defaults.json")), R"({"clipboardEnabled":false})");
    }
    QProcess quillet;
    quillet.setProcessEnvironment(environment);
    quillet.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quillet.start(QStringLiteral(QUILLET_EXECUTABLE), {});
    const qint64 pid = quillet.processId();
    // Synced: its first tab is on the server, and its connection listens.
    const auto connected = [&] {
        return cluster
                   .admin("SELECT to_regclass('records') IS NOT NULL AND EXISTS (SELECT 1 FROM records)"
                          " AND EXISTS (SELECT 1 FROM pg_stat_activity WHERE application_name = 'Quillet')")
                   .boolean(0, 0);
    };
    if (!quillet.waitForStarted() || (synced && !waitUntil(connected, std::chrono::seconds(30)))) {
        state.SkipWithError("Quillet did not sync");
        return;
    }
    // A tray application idles with its window hidden: a later launch hands the running one the
    // show/hide command, as a desktop shortcut does. (A shown editor redraws its blinking caret
    // twice a second.)
    // Once the running one is up (its first session is written): a command launched before it
    // listens would start a second Quillet instead.
    if (!waitUntil([&] { return QFile::exists(home.filePath(QStringLiteral("data/Quillet/session.json"))); },
                   std::chrono::seconds(30))) {
        state.SkipWithError("Quillet did not start");
        ::kill(pid_t(pid), SIGTERM);
        quillet.waitForFinished();
        return;
    }
    const auto handOverToggle = [&] {
        QProcess toggle;
        toggle.setProcessEnvironment(environment);
        toggle.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        toggle.start(QStringLiteral(QUILLET_EXECUTABLE), {QStringLiteral("--toggle")});
        return toggle.waitForFinished(10000) && toggle.exitStatus() == QProcess::NormalExit && toggle.exitCode() == 0;
    };
    if (!waitUntil(handOverToggle, std::chrono::seconds(30))) {
        state.SkipWithError("the window could not be hidden");
        ::kill(pid_t(pid), SIGTERM);
        quillet.waitForFinished();
        return;
    }
    const PostgresResult server =
        cluster.admin("SELECT pid::text FROM pg_stat_activity WHERE application_name = 'Quillet' LIMIT 1");
    const qint64 serverPid = server.rowCount() == 1 ? server.text(0, 0).toLongLong() : 0;
    const int seconds = qEnvironmentVariableIntValue("QUILLET_IDLE_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("QUILLET_IDLE_SECONDS")
                            : 60;
    // Start-up work that finishes late (the session save, the sync files) is over first.
    QThread::sleep(5);
    bench::IdleCpu idle;
    double serverPercent = 0;
    for (auto _ : state) {
        const double serverBefore = bench::processCpuSeconds(serverPid);
        idle = bench::idleCpu(quillet, std::chrono::seconds(seconds));
        if (!idle.percentOfOneCore) {
            state.SkipWithError(qPrintable(idle.ended + QStringLiteral(" while it idled")));
            return;
        }
        serverPercent = 100.0 * (bench::processCpuSeconds(serverPid) - serverBefore) / idle.seconds;
    }
    state.counters["cpu_percent_of_one_core"] = *idle.percentOfOneCore;
    if (synced)
        state.counters["server_cpu_percent"] = serverPercent;
    state.counters["seconds"] = seconds;
    ::kill(pid_t(pid), SIGTERM);
    quillet.waitForFinished();
}
BENCHMARK(BM_IdleCpuOfQuillet)
    ->ArgNames({"synced", "clipboard"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QApplication>(argc, argv);
}
