// Launch to restored window: the time from starting the real executable until its editor window
// is mapped, for a session of 20 and of 100 tabs in 4 panes (and, for comparison, of one tab),
// and for ten long scripts whose languages are detected at launch (and, for comparison, locked). The window
// is shown only after the editor has rebuilt the panes, tabs, editors and cursors, so its
// mapping marks the restored window. Run under an X server, for example:
//   xvfb-run -a ./bench/bench_startup
#include "BenchmarkMain.h"
#include "PythonSample.h"
#include "QuilletProcess.h"
#include "model/PaneNodeData.h"
#include "model/SessionData.h"
#include "model/SplitNodeData.h"
#include "support/X11TestClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace quillet;

namespace {

// A few kilobytes of text in the languages people keep in a scratchpad.
TabData sampleTab(int index)
{
    static const std::pair<const char *, const char *> kinds[] = {
        {"markdown", "# Meeting notes\n\n- [x] agenda\n- [ ] follow up with **design**\n1. first\n2. second\n\nSee https://example.org/a?b=c\n"},
        {"cpp", "#include <vector>\n\nint sum(const std::vector<int> &values)\n{\n    int total = 0;\n    for (int v : values)\n        total += v;\n    return total;\n}\n"},
        {"plain", "Call the plumber about the leaking tap. Pick up the parcel before six.\nThe quick brown fox jumps over the lazy dog.\n"},
        {"json", "{\n  \"name\": \"quillet\",\n  \"version\": [1, 2, 3],\n  \"nested\": {\"ok\": true, \"list\": [\"a\", \"b\"]}\n}\n"},
        {"python", "def fibonacci(n):\n    a, b = 0, 1\n    for _ in range(n):\n        a, b = b, a + b\n    return a\n\nprint(fibonacci(30))\n"},
    };
    const auto &[language, text] = kinds[index % std::size(kinds)];
    TabData tab;
    tab.id = QUuid::createUuid();
    tab.name = QStringLiteral("Tab %1").arg(index + 1);
    tab.content = QString::fromUtf8(text).repeated(20 + index % 7 * 10);
    tab.language = QString::fromLatin1(language);
    tab.languageLocked = true;
    tab.cursorPosition = tab.content.size() / 2;
    tab.lastModified = Timestamp(800000000.0 + index);
    return tab;
}

LayoutNode pane(const QList<TabData> &tabs)
{
    PaneNodeData data;
    for (const TabData &tab : tabs)
        data.tabIDs.append(tab.id);
    data.selectedTabID = tabs.constLast().id;
    return LayoutNode::pane(data);
}

// `panes` is 1 or 4: four panes are two columns of two.
QByteArray sessionJson(int tabCount, int panes)
{
    SessionData session;
    for (int i = 0; i < tabCount; ++i)
        session.tabs.append(sampleTab(i));
    session.selectedTabID = session.tabs.constFirst().id;
    if (panes == 4) {
        const qsizetype quarter = session.tabs.size() / 4;
        QList<LayoutNode> columns;
        for (int column = 0; column < 2; ++column) {
            columns.append(LayoutNode::split(
                SplitNodeData{QStringLiteral("vertical"), 0.5, pane(session.tabs.mid((2 * column) * quarter, quarter)),
                              pane(session.tabs.mid((2 * column + 1) * quarter, quarter))}));
        }
        session.layout = LayoutNode::split(SplitNodeData{QStringLiteral("horizontal"), 0.5, columns.at(0), columns.at(1)});
    } else {
        session.layout = pane(session.tabs);
    }
    return session.toJson();
}

// Ten 20,000-character scripts in one pane, their languages unlocked (detected at launch) or
// locked (never detected).
QByteArray longCodeSessionJson(bool locked)
{
    SessionData session;
    for (int i = 0; i < 10; ++i) {
        TabData tab = sampleTab(i);
        tab.content = bench::pythonSample(20000 - i);
        tab.language = locked ? QStringLiteral("python") : QStringLiteral("plain");
        tab.languageLocked = locked;
        session.tabs.append(tab);
    }
    session.selectedTabID = session.tabs.constFirst().id;
    session.layout = pane(session.tabs);
    return session.toJson();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// One connection for the whole run. Xvfb resets when its last client leaves, and refuses
// connections while it does: a connection per repetition, closed just after Quillet's, failed
// now and then, and the repetition that failed before timing anything ended the program.
test::X11TestClient &display()
{
    static test::X11TestClient client;
    return client;
}

// Launches Quillet over the session once per iteration and times it until its window is mapped.
void launchToWindow(benchmark::State &state, const QByteArray &session)
{
    if (!display().isConnected()) {
        state.SkipWithError("needs an X server (run under xvfb-run)");
        return;
    }
    QTemporaryDir dir;
    for (const char *folder : {"data/Quillet", "config/Quillet", "run"})
        QDir(dir.path()).mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillet.info=false"));

    // QUILLET_BENCH_EXECUTABLE times another build of quillet against the same sessions.
    const QString executable = qEnvironmentVariableIsSet("QUILLET_BENCH_EXECUTABLE")
                                   ? qEnvironmentVariable("QUILLET_BENCH_EXECUTABLE")
                                   : QStringLiteral(QUILLET_EXECUTABLE);
    for (auto _ : state) {
        // Every launch starts from the same session (the last one rewrote it when it quit), and
        // with no languages kept from the launch before.
        writeFile(dir.filePath(QStringLiteral("data/Quillet/session.json")), session);
        QDir(dir.filePath(QStringLiteral("cache"))).removeRecursively();
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        app.start(executable, {});
        if (!app.waitForStarted()) {
            state.SkipWithError("quillet did not start");
            return;
        }
        const auto pid = static_cast<std::uint32_t>(app.processId());
        while (!display().viewableWindowOf(pid)) {
            if (bench::hasEnded(app)) {
                state.SkipWithError(qPrintable(QStringLiteral("no window: ") + bench::howItEnded(app)));
                return;
            }
            if (timer.elapsed() > 20000) {
                state.SkipWithError("no window");
                return;
            }
            QThread::usleep(500);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // One that ended after its window showed, before it is asked to quit, launched no
        // editor to count.
        if (bench::hasEnded(app)) {
            state.SkipWithError(qPrintable(bench::howItEnded(app) + QStringLiteral(" after its window showed")));
            return;
        }
        app.terminate();
        app.waitForFinished(20000);
    }
}

void BM_LaunchToRestoredWindow(benchmark::State &state)
{
    const int tabCount = static_cast<int>(state.range(0));
    const int panes = static_cast<int>(state.range(1));
    launchToWindow(state, sessionJson(tabCount, panes));
    state.counters["tabs"] = tabCount;
    state.counters["panes"] = panes;
}

void BM_LaunchWithLongCodeTabs(benchmark::State &state)
{
    launchToWindow(state, longCodeSessionJson(state.range(0) == 1));
}

BENCHMARK(BM_LaunchToRestoredWindow)
    ->ArgNames({"tabs", "panes"})
    ->Args({20, 4})
    ->Args({100, 4})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_LaunchWithLongCodeTabs)
    ->ArgName("locked")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
