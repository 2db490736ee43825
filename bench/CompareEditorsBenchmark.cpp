// Quillet beside FeatherPad and Mousepad on the same texts: launch to a window that shows the text
// and takes typing, the CPU used until quiet, memory and quit time with 1, 20 and 100 tabs of
// 100 KB (Quillet's tabs with their languages locked and unlocked, launched first and launched
// again over what the first launch left), 200 characters typed at the top of a 1, 10 and 50 MB
// text, and a text of 4 MB on one line (a minified script, a long log line) opened and typed
// into at its end. Quillet restores its tabs from a session; the others open the same texts as
// files. Every run but a relaunch starts from empty settings folders; the runs of all editors
// are interleaved at random.
//
// Run it through bench/compare-editors.sh, which installs the other editors and prints the
// tables. Needs an X server with XTest and metacity; it starts metacity itself. What is
// measured, and how, is described with EditorRun; beside that:
// - MB: resident memory once quiet and (the figure the tables show) a second later: allocators
//   hand freed pages back to the system on threads of their own, a little after the work that
//   freed them;
// - typing 200 characters: from the first key, sent as fast as XTest takes them, until the
//   process is quiet again (wall time), and the CPU time all its threads used meanwhile, and
//   until it has done what it put off until the typing paused (a write of the session);
// - a key at the end of a long line: once Ctrl+End has taken the cursor there and the process is
//   quiet, from a typed letter until it has changed at least 5 columns of the window's pixels.
#include "BenchmarkMain.h"
#include "EditorRun.h"
#include "PythonSample.h"
#include "model/PaneNodeData.h"
#include "model/SessionData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

using namespace quillet;

namespace {

constexpr int kTypedCharacters = 200;
constexpr qsizetype kTabSize = 100'000;
// Lines of its text a window must show before it counts as showing the text: a window's chrome
// (menus, tool and tab bars, a line number) makes fewer bands of changing rows than this.
constexpr int kTextLines = 12;

// QuilletReference is another build of Quillet, timed in the same run when
// QUILLET_BENCH_REFERENCE names its executable (the build before a change, say).
enum class Editor { Quillet, QuilletReference, FeatherPad, Mousepad };

bool isQuillet(Editor editor)
{
    return editor == Editor::Quillet || editor == Editor::QuilletReference;
}

const char *editorName(Editor editor)
{
    switch (editor) {
    case Editor::Quillet:
        return "Quillet";
    case Editor::QuilletReference:
        return "QuilletReference";
    case Editor::FeatherPad:
        return "FeatherPad";
    case Editor::Mousepad:
        return "Mousepad";
    }
    return "";
}

QString executableOf(Editor editor)
{
    switch (editor) {
    case Editor::Quillet:
        // QUILLET_BENCH_EXECUTABLE times another build of quillet.
        return qEnvironmentVariableIsSet("QUILLET_BENCH_EXECUTABLE") ? qEnvironmentVariable("QUILLET_BENCH_EXECUTABLE")
                                                                     : QStringLiteral(QUILLET_EXECUTABLE);
    case Editor::QuilletReference:
        return qEnvironmentVariable("QUILLET_BENCH_REFERENCE");
    case Editor::FeatherPad:
        return QStandardPaths::findExecutable(QStringLiteral("featherpad"));
    case Editor::Mousepad:
        return QStandardPaths::findExecutable(QStringLiteral("mousepad"));
    }
    return {};
}

// MARK: the texts

struct Text
{
    QString language; // Quillet's language id
    QString extension;
    QString content;
};

QString repeatedTo(const QString &piece, qsizetype length)
{
    return piece.repeated(length / piece.size() + 1).left(length);
}

const QString &prose()
{
    static const QString text = QStringLiteral(
        "We walked along the river for most of the afternoon and talked about the summer plans.\n"
        "Later the rain came down hard, so we sheltered under the old stone bridge for an hour.\n"
        "By the time we got home the soup was cold, but nobody minded at all that evening.\n\n");
    return text;
}

// One of the kinds of text people keep in a scratchpad, 100 KB of it.
Text tabText(int index)
{
    static const QString cpp = QStringLiteral(
        "#include <vector>\n\nint sum(const std::vector<int> &values)\n{\n    int total = 0;\n"
        "    for (int v : values)\n        total += v;\n    return total;\n}\n\n");
    static const QString markdown = QStringLiteral(
        "# Meeting notes\n\n- [x] agenda\n- [ ] follow up with **design**\n1. first\n2. second\n\n"
        "See [the plan](https://example.org/a?b=c) before the next meeting, please.\n\n");
    static const QString json = QStringLiteral(
        "{\n  \"name\": \"quillet\",\n  \"version\": [1, 2, 3],\n  \"nested\": {\"ok\": true, \"list\": [\"a\", \"b\"]}\n},\n");
    switch (index % 5) {
    case 0:
        return {QStringLiteral("python"), QStringLiteral("py"), bench::pythonSample(kTabSize)};
    case 1:
        return {QStringLiteral("cpp"), QStringLiteral("cpp"), repeatedTo(cpp, kTabSize)};
    case 2:
        return {QStringLiteral("markdown"), QStringLiteral("md"), repeatedTo(markdown, kTabSize)};
    case 3:
        return {QStringLiteral("plain"), QStringLiteral("txt"), repeatedTo(prose(), kTabSize)};
    default:
        return {QStringLiteral("json"), QStringLiteral("json"), repeatedTo(json, kTabSize)};
    }
}

// A large plain text: prose with a line of code now and then.
Text largeText(qsizetype bytes)
{
    const QString piece = prose() + QStringLiteral("    total += values[index] * weight; // %1\n\n");
    return {QStringLiteral("plain"), QStringLiteral("txt"), repeatedTo(piece, bytes)};
}

// A text file on one line, as a minified script or a long log line saved as text: words and
// punctuation with a space now and then.
Text longLine(qsizetype bytes)
{
    const QString piece = QStringLiteral("var total=values[index]*weight;if(total>limit){report(\"over\",total,index)}else ");
    return {QStringLiteral("plain"), QStringLiteral("txt"), repeatedTo(piece, bytes)};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The texts of one scenario as files for the other editors and as Quillet's session, the last
// tab selected (its language chosen) with the cursor at the top of each text, or in its middle
// (Quillet only: the others open files with the cursor at the top).
struct Scenario
{
    std::unique_ptr<QTemporaryDir> dir;
    QStringList files;
    QByteArray session;
};

Scenario makeScenario(const QList<Text> &texts, bool locked, bool cursorInMiddle = false)
{
    Scenario scenario{std::make_unique<QTemporaryDir>(), {}, {}};
    SessionData session;
    PaneNodeData pane;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const Text &text = texts.at(i);
        const QString path = scenario.dir->filePath(QStringLiteral("tab%1.%2").arg(i + 1, 3, 10, QLatin1Char('0')).arg(text.extension));
        writeFile(path, text.content.toUtf8());
        scenario.files.append(path);

        TabData tab;
        tab.id = QUuid::createUuid();
        // Without an extension, so that an unlocked tab's language comes from its text.
        tab.name = QStringLiteral("Tab %1").arg(i + 1);
        tab.content = text.content;
        // The letter that times a launch goes into the selected tab, the last: its language is
        // chosen in every scenario, so that the detection an edit of an unlocked tab asks for a
        // second later, a cost of the edit, does not fall into some launches' figures and not
        // into others', by whether the launch was quiet within that second.
        const bool languageChosen = locked || i == texts.size() - 1;
        tab.language = languageChosen ? text.language : QStringLiteral("plain");
        tab.languageLocked = languageChosen;
        tab.cursorPosition = cursorInMiddle ? text.content.size() / 2 : 0;
        tab.lastModified = Timestamp(800000000.0 + double(i));
        session.tabs.append(tab);
        pane.tabIDs.append(tab.id);
    }
    pane.selectedTabID = session.tabs.constLast().id;
    session.selectedTabID = pane.selectedTabID;
    session.layout = LayoutNode::pane(pane);
    scenario.session = session.toJson();
    return scenario;
}

// Made once per scenario: writing 50 MB for every run would weigh on the runs around it.
const Scenario &scenario(const QString &key, const std::function<Scenario()> &make)
{
    static QHash<QString, std::shared_ptr<Scenario>> made;
    if (!made.contains(key))
        made.insert(key, std::make_shared<Scenario>(make()));
    return *made.value(key);
}


// MARK: the benchmarks

// A run of the editor over the scenario: in a fresh home, or in `home` where an earlier run of
// it left its session and caches.
std::unique_ptr<bench::EditorRun> makeRun(Editor editor, const Scenario &scenario,
                                          std::shared_ptr<QTemporaryDir> home = nullptr)
{
    if (!home) {
        home = bench::EditorRun::makeHome();
        if (isQuillet(editor))
            writeFile(home->filePath(QStringLiteral("data/Quillet/session.json")), scenario.session);
    }
    return std::make_unique<bench::EditorRun>(executableOf(editor), isQuillet(editor) ? QStringList() : scenario.files,
                                              std::move(home));
}

bool desktopReady(benchmark::State &state)
{
    QString why;
    if (bench::EditorRun::desktopReady(&why))
        return true;
    state.SkipWithError(qPrintable(why));
    return false;
}

// Says in the state why the editor did not get there; true when it did.
bool succeeded(benchmark::State &state, Editor editor, const QString &error)
{
    if (!error.isEmpty())
        state.SkipWithError(qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(editorName(editor)), error)));
    return error.isEmpty();
}

// Launches the editor until it shows the text and takes typing, and waits until it is quiet.
bool launchedAndQuiet(benchmark::State &state, Editor editor, bench::EditorRun &run, int textLines)
{
    return succeeded(state, editor, run.launch(textLines)) && succeeded(state, editor, run.settle());
}

// With `again`, the launch measured is the second one over the same home: the first shows the
// text, waits until it is quiet and quits, keeping what it keeps for the next launch.
void launchWithTabs(benchmark::State &state, Editor editor, int tabs, bool locked, bool again)
{
    if (!desktopReady(state))
        return;
    const Scenario &texts = scenario(QStringLiteral("tabs%1-%2").arg(tabs).arg(locked), [&] {
        QList<Text> list;
        for (int i = 0; i < tabs; ++i)
            list.append(tabText(i));
        return makeScenario(list, locked);
    });
    for (auto _ : state) {
        std::shared_ptr<QTemporaryDir> home;
        if (again) {
            const auto first = makeRun(editor, texts);
            if (!succeeded(state, editor, first->launch(kTextLines, false))
                || !succeeded(state, editor, first->settle()) || !succeeded(state, editor, first->quit()))
                return;
            home = first->home();
        }
        const auto run = makeRun(editor, texts, home);
        if (!launchedAndQuiet(state, editor, *run, kTextLines))
            return;
        state.SetIterationTime(run->typingMs / 1000.0);
        const double quietMB = run->residentMB;
        QThread::sleep(1);
        const double settledMB = run->residentNow();
        if (!succeeded(state, editor, run->quit()))
            return;
        state.counters["mapped_ms"] = run->mappedMs;
        state.counters["painted_ms"] = run->paintedMs;
        state.counters["text_ms"] = run->textShownMs;
        state.counters["focused_ms"] = run->focusedMs;
        state.counters["typing_ms"] = run->typingMs;
        state.counters["cpu_until_quiet_ms"] = run->quietCpuMs;
        state.counters["quiet_MB"] = quietMB;
        state.counters["settled_MB"] = settledMB;
        state.counters["quit_ms"] = run->quitMs;
    }
}

void typeIntoLargeText(benchmark::State &state, Editor editor, int megabytes, bool inMiddle)
{
    if (!desktopReady(state))
        return;
    const Scenario &texts = scenario(QStringLiteral("large%1-%2").arg(megabytes).arg(inMiddle), [&] {
        return makeScenario({largeText(qsizetype(megabytes) * 1'000'000)}, true, inMiddle);
    });
    for (auto _ : state) {
        const auto run = makeRun(editor, texts);
        if (!launchedAndQuiet(state, editor, *run, kTextLines))
            return;
        const double openCpuMs = run->quietCpuMs;
        if (!succeeded(state, editor, run->typeCharacters(kTypedCharacters)))
            return;
        state.SetIterationTime(run->typedWallMs / 1000.0);
        QThread::sleep(1);
        const double settledMB = run->residentNow();
        if (!succeeded(state, editor, run->quit()))
            return;
        state.counters["text_ms"] = run->textShownMs;
        state.counters["typing_ms"] = run->typingMs;
        state.counters["open_cpu_ms"] = openCpuMs;
        state.counters["typed_wall_ms"] = run->typedWallMs;
        state.counters["typed_cpu_ms"] = run->typedCpuMs;
        state.counters["typed_cpu_deferred_ms"] = run->typedCpuDeferredMs;
        state.counters["quiet_MB"] = run->residentMB;
        state.counters["settled_MB"] = settledMB;
        state.counters["MB_per_text_MB"] = settledMB / megabytes;
        state.counters["quit_ms"] = run->quitMs;
    }
}

void typeAtEndOfLongLine(benchmark::State &state, Editor editor, int megabytes)
{
    if (!desktopReady(state))
        return;
    const Scenario &texts = scenario(QStringLiteral("line%1").arg(megabytes), [&] {
        return makeScenario({longLine(qsizetype(megabytes) * 1'000'000)}, true);
    });
    for (auto _ : state) {
        const auto run = makeRun(editor, texts);
        // One line shows as one band of rows where an editor does not wrap it, as the window's
        // chrome does: the CPU until quiet tells when the text is in.
        if (!launchedAndQuiet(state, editor, *run, 0))
            return;
        const double openCpuMs = run->quietCpuMs;
        if (!succeeded(state, editor, run->typeAtEnd()))
            return;
        state.SetIterationTime(openCpuMs / 1000.0);
        QThread::sleep(1);
        const double settledMB = run->residentNow();
        if (!succeeded(state, editor, run->quit()))
            return;
        state.counters["open_cpu_ms"] = openCpuMs;
        state.counters["key_at_end_ms"] = run->keyAtEndMs;
        state.counters["settled_MB"] = settledMB;
    }
}

int repetitions()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("QUILLET_COMPARE_REPETITIONS", &ok);
    return ok && value > 0 ? value : 5;
}

// Every run of a case is a benchmark of its own ("Launch/Quillet/tabs:1/locked:1/run:2"), run
// once: the system's Google Benchmark cannot aggregate repetitions some of which failed (a
// failed one carries no statistics, and when it comes first the aggregation dereferences them),
// and it reports only the aggregates of the others, without a word of the failure. The runs of
// all cases are still interleaved at random, and compare-editors-tables.py takes the medians of
// the runs that went through and names the runs that failed.
void registerCase(const std::string &label, const std::function<void(benchmark::State &)> &body)
{
    const int runs = repetitions();
    for (int run = 1; run <= runs; ++run) {
        const std::string name = label + "/run:" + std::to_string(run);
        benchmark::RegisterBenchmark(name.c_str(), body)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(1);
    }
}

void registerBenchmarks()
{
    for (const Editor editor : {Editor::Quillet, Editor::QuilletReference, Editor::FeatherPad, Editor::Mousepad}) {
        if (editor == Editor::QuilletReference && executableOf(editor).isEmpty())
            continue;
        const std::string name = editorName(editor);
        for (const int tabs : {1, 20, 100}) {
            for (const bool locked : {false, true}) {
                // Only Quillet detects the languages of its tabs, and keeps what it found.
                for (const bool again : {false, true}) {
                    if ((locked || again) && !isQuillet(editor))
                        continue;
                    const std::string label = std::string(again ? "Relaunch/" : "Launch/") + name
                                              + "/tabs:" + std::to_string(tabs)
                                              + (isQuillet(editor) ? "/locked:" + std::to_string(int(locked)) : "");
                    registerCase(label, [=](benchmark::State &state) { launchWithTabs(state, editor, tabs, locked, again); });
                }
            }
        }
        for (const int megabytes : {1, 10, 50}) {
            for (const bool inMiddle : {false, true}) {
                if (inMiddle && !isQuillet(editor))
                    continue;
                const std::string label = "Type200" + std::string(inMiddle ? "Middle" : "") + "/" + name
                                          + "/MB:" + std::to_string(megabytes);
                registerCase(label, [=](benchmark::State &state) { typeIntoLargeText(state, editor, megabytes, inMiddle); });
            }
        }
        registerCase("LongLine/" + name + "/MB:4", [=](benchmark::State &state) { typeAtEndOfLongLine(state, editor, 4); });
    }
}

} // namespace

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QCoreApplication>(argc, argv, registerBenchmarks);
}
