// Quillet beside FeatherPad and Mousepad on the same texts: launch to a window that takes typing,
// memory once idle and quit time with 1, 20 and 100 tabs of 100 KB (Quillet's tabs with their
// languages locked and unlocked), 200 characters typed at the top of a 1, 10 and 50 MB text, and a
// text of 4 MB on one line (a minified script, a long log line) opened and typed into at its end.
// Quillet restores its tabs from a session; the others open the same texts as files. Every run
// starts from empty settings folders; the runs of all editors are interleaved at random.
//
// Run it through bench/compare-editors.sh, which installs the other editors and prints the
// tables. Needs an X server with XTest and metacity; it starts metacity itself.
//
// What is measured, the same way for every editor:
// - mapped: the process's first managed window (at least 200x200) is viewable;
// - painted: that window's pixels hold at least 16 colours (text and chrome are drawn);
// - typing: once the keyboard focus is in the window, a letter typed through XTest has
//   changed at least 5 columns of its pixels (a blinking cursor changes one or two);
// - idle: the first 200 ms in which all the process's threads used less than 4 ms of CPU, at
//   whose end none of them waits for a processor (on a loaded machine a thread with work to do
//   can get none for that long);
// - MB: resident memory (VmRSS) once idle, and (launch cases) one second later;
// - quit: SIGTERM to the process's exit (a run that takes more than 5 s is killed and shows 5000);
// - typing 200 characters: from the first key, sent as fast as XTest takes them, until the
//   process is idle again (wall time), and the CPU time all its threads used meanwhile;
// - opening CPU: the CPU time all the process's threads used from launch until idle;
// - a key at the end of a long line: once Ctrl+End has taken the cursor there and the process is
//   idle, from a typed letter until it has changed at least 5 columns of the window's pixels.
#include "BenchmarkMain.h"
#include "PythonSample.h"
#include "model/PaneNodeData.h"
#include "model/SessionData.h"
#include "support/X11TestClient.h"
#include "support/X11WindowManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>

using namespace quillet;

namespace {

constexpr int kLaunchTimeoutMs = 60000;
constexpr int kFocusClickAfterMs = 3000;
constexpr int kQuietWindowMs = 200;
constexpr double kQuietCpuMs = 4;
constexpr int kQuietTimeoutMs = 60000;
constexpr int kQuitTimeoutMs = 5000;
constexpr int kMinimumWindowSide = 200;
constexpr int kPaintedColours = 16;
constexpr int kMarkerColumns = 5;
constexpr int kTypedCharacters = 200;
constexpr qsizetype kTabSize = 100'000;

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
// tab selected with the cursor at the top of each text, or in its middle (Quillet only: the others
// open files with the cursor at the top).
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
        tab.language = locked ? text.language : QStringLiteral("plain");
        tab.languageLocked = locked;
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

// MARK: the desktop

test::X11TestClient &display()
{
    static test::X11TestClient client;
    return client;
}

bool windowManagerRuns()
{
    static test::X11WindowManager *manager = [] {
        auto *started = new test::X11WindowManager(display());
        if (!started->start()) {
            delete started;
            return static_cast<test::X11WindowManager *>(nullptr);
        }
        return started;
    }();
    return manager != nullptr;
}

struct Window
{
    xcb_window_t id = XCB_WINDOW_NONE;
    int width = 0;
    int height = 0;
};

std::optional<Window> mappedWindowOf(std::uint32_t pid)
{
    xcb_connection_t *connection = display().connection();
    for (const xcb_window_t window : test::X11WindowManager::clientsOf(connection, display().root(), pid)) {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        const Window found{window, geometry ? geometry->width : 0, geometry ? geometry->height : 0};
        std::free(geometry);
        if (viewable && found.width >= kMinimumWindowSide && found.height >= kMinimumWindowSide)
            return found;
    }
    return std::nullopt;
}

// The window's pixels, 32 bits each; empty when the server gave none.
std::vector<std::uint32_t> pixelsOf(const Window &window)
{
    xcb_connection_t *connection = display().connection();
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window.id, 0, 0, std::uint16_t(window.width),
                      std::uint16_t(window.height), ~0u),
        nullptr);
    std::vector<std::uint32_t> pixels;
    if (image && image->depth >= 24 && xcb_get_image_data_length(image) >= window.width * window.height * 4) {
        const auto *data = reinterpret_cast<const std::uint32_t *>(xcb_get_image_data(image));
        pixels.assign(data, data + qsizetype(window.width) * window.height);
        for (std::uint32_t &pixel : pixels)
            pixel &= 0xFFFFFF;
    }
    std::free(image);
    return pixels;
}

int colourCount(const std::vector<std::uint32_t> &pixels)
{
    QSet<std::uint32_t> colours;
    for (const std::uint32_t pixel : pixels) {
        colours.insert(pixel);
        if (colours.size() >= kPaintedColours)
            break;
    }
    return int(colours.size());
}

int changedColumns(const std::vector<std::uint32_t> &before, const std::vector<std::uint32_t> &after, int width)
{
    if (before.size() != after.size() || width <= 0)
        return 0;
    std::vector<bool> changed(std::size_t(width), false);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i])
            changed[i % std::size_t(width)] = true;
    }
    return int(std::count(changed.cbegin(), changed.cend(), true));
}

// MARK: the process

// Nanoseconds on a CPU of every thread of the process so far.
double cpuMilliseconds(qint64 pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return total;
}

double residentMegabytes(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Whether a thread of the process is running or waiting for a processor.
bool hasRunnableThread(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/stat")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The state follows the thread's name, which is in parentheses and may hold any byte.
        const QByteArray stat = file.readAll();
        const qsizetype nameEnd = stat.lastIndexOf(')');
        if (nameEnd >= 0 && stat.mid(nameEnd + 2, 1) == "R")
            return true;
    }
    return false;
}

// The moment (ms on the timer) the process went idle, waiting for it.
std::optional<double> waitUntilIdle(qint64 pid, const QElapsedTimer &timer)
{
    struct Sample
    {
        double at;
        double cpu;
    };
    std::deque<Sample> samples;
    const double deadline = double(timer.elapsed()) + kQuietTimeoutMs;
    while (double(timer.elapsed()) < deadline) {
        const Sample now{double(timer.nsecsElapsed()) / 1e6, cpuMilliseconds(pid)};
        samples.push_back(now);
        while (samples.size() > 1 && samples[1].at <= now.at - kQuietWindowMs)
            samples.pop_front();
        const Sample &start = samples.front();
        if (now.at - start.at >= kQuietWindowMs && now.cpu - start.cpu < kQuietCpuMs && !hasRunnableThread(pid))
            return start.at;
        QThread::usleep(2000);
    }
    return std::nullopt;
}

QProcessEnvironment environmentIn(const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"data/Quillet", "config", "cache", "run"})
        QDir(home.path()).mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillet.info=false"));
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    return environment;
}

// One editor, started over a scenario and watched until it takes typing.
class Run
{
public:
    Run(Editor editor, const Scenario &scenario) : m_editor(editor)
    {
        m_process.setProcessEnvironment(environmentIn(m_home));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        if (isQuillet(editor))
            writeFile(m_home.filePath(QStringLiteral("data/Quillet/session.json")), scenario.session);
        m_arguments = isQuillet(editor) ? QStringList() : scenario.files;
    }

    ~Run()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kQuitTimeoutMs);
        }
    }

    // Starts the editor and waits until a typed letter lands; an empty string when it did.
    QString launch()
    {
        const QString executable = executableOf(m_editor);
        if (executable.isEmpty())
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(editorName(m_editor)));
        m_timer.start();
        m_process.start(executable, m_arguments);
        if (!m_process.waitForStarted())
            return QStringLiteral("did not start");
        m_pid = m_process.processId();

        std::optional<Window> window;
        if (!waitFor([&] { return (window = mappedWindowOf(std::uint32_t(m_pid))).has_value(); }))
            return QStringLiteral("no window");
        m_window = *window;
        mappedMs = elapsedMs();

        if (!waitFor([&] { return colourCount(pixelsOf(m_window)) >= kPaintedColours; }))
            return QStringLiteral("never painted");
        paintedMs = elapsedMs();

        const double focusSince = elapsedMs();
        bool clicked = false;
        if (!waitFor([&] {
                if (display().hasInputFocus(m_window.id))
                    return true;
                // A window manager may not give a new window the focus; a click does.
                if (!clicked && elapsedMs() - focusSince > kFocusClickAfterMs) {
                    clicked = true;
                    clickInWindow();
                }
                return false;
            }))
            return QStringLiteral("never had the keyboard focus");
        focusedMs = elapsedMs();

        const std::vector<std::uint32_t> before = pixelsOf(m_window);
        display().tap('m');
        display().sync();
        if (!waitFor([&] { return changedColumns(before, pixelsOf(m_window), m_window.width) >= kMarkerColumns; }))
            return QStringLiteral("the typed letter never showed");
        typingMs = elapsedMs();
        return {};
    }

    double residentNow() const { return residentMegabytes(m_pid); }

    // Waits until the editor is idle and notes its memory.
    bool settle()
    {
        if (!waitUntilIdle(m_pid, m_timer))
            return false;
        residentMB = residentMegabytes(m_pid);
        return true;
    }

    // Types the characters as fast as XTest takes them and waits until the editor is idle again.
    bool typeCharacters(int count)
    {
        const double cpuBefore = cpuMilliseconds(m_pid);
        const double start = elapsedMs();
        for (int i = 0; i < count; ++i)
            display().tap(static_cast<xcb_keysym_t>('a' + i % 26));
        display().sync();
        const std::optional<double> idle = waitUntilIdle(m_pid, m_timer);
        if (!idle)
            return false;
        typedWallMs = *idle - start;
        typedCpuMs = cpuMilliseconds(m_pid) - cpuBefore;
        residentMB = residentMegabytes(m_pid);
        return true;
    }

    // Takes the cursor to the end of the text, waits until the editor is idle, and times a typed
    // letter until it shows.
    bool typeAtEnd()
    {
        display().typeCombination({XK_Control_L}, XK_End);
        display().sync();
        if (!waitUntilIdle(m_pid, m_timer))
            return false;
        const std::vector<std::uint32_t> before = pixelsOf(m_window);
        const double start = elapsedMs();
        display().tap('m');
        display().sync();
        if (!waitFor([&] { return changedColumns(before, pixelsOf(m_window), m_window.width) >= kMarkerColumns; }, start))
            return false;
        keyAtEndMs = elapsedMs() - start;
        return true;
    }

    double cpuSoFarMs() const { return cpuMilliseconds(m_pid); }

    void quit()
    {
        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(m_pid), SIGTERM);
        if (m_process.waitForFinished(kQuitTimeoutMs)) {
            quitMs = double(quitting.nsecsElapsed()) / 1e6;
        } else {
            quitMs = kQuitTimeoutMs;
            m_process.kill();
            m_process.waitForFinished(kQuitTimeoutMs);
        }
    }

    double mappedMs = 0;
    double paintedMs = 0;
    double focusedMs = 0;
    double typingMs = 0;
    double residentMB = 0;
    double quitMs = 0;
    double typedWallMs = 0;
    double typedCpuMs = 0;
    double keyAtEndMs = 0;

private:
    double elapsedMs() const { return double(m_timer.nsecsElapsed()) / 1e6; }

    // Waits for the condition, for at most kLaunchTimeoutMs from `since` (ms on the timer).
    bool waitFor(const std::function<bool()> &condition, double since = 0)
    {
        while (!condition()) {
            if (elapsedMs() - since > kLaunchTimeoutMs || m_process.state() == QProcess::NotRunning)
                return false;
            QThread::usleep(1000);
        }
        return true;
    }

    void clickInWindow()
    {
        xcb_connection_t *connection = display().connection();
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, m_window.id, display().root(), 0, 0), nullptr);
        if (origin)
            display().click(origin->dst_x + m_window.width / 2, origin->dst_y + m_window.height / 2);
        std::free(origin);
    }

    Editor m_editor;
    QTemporaryDir m_home;
    QProcess m_process;
    QStringList m_arguments;
    QElapsedTimer m_timer;
    qint64 m_pid = 0;
    Window m_window;
};

bool desktopReady(benchmark::State &state)
{
    if (!display().isConnected()) {
        state.SkipWithError("needs an X server (run bench/compare-editors.sh)");
        return false;
    }
    if (!windowManagerRuns()) {
        state.SkipWithError("metacity did not start");
        return false;
    }
    return true;
}

// MARK: the benchmarks

void launchWithTabs(benchmark::State &state, Editor editor, int tabs, bool locked)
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
        Run run(editor, texts);
        if (const QString error = run.launch(); !error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.SetIterationTime(run.typingMs / 1000.0);
        const bool idle = run.settle();
        // What the process holds a second later, still without input: allocators hand freed
        // pages back to the system on threads of their own, a little after the work that freed
        // them.
        QThread::sleep(1);
        const double settledMB = run.residentNow();
        run.quit();
        state.counters["mapped_ms"] = run.mappedMs;
        state.counters["painted_ms"] = run.paintedMs;
        state.counters["focused_ms"] = run.focusedMs;
        state.counters["typing_ms"] = run.typingMs;
        state.counters["idle_MB"] = idle ? run.residentMB : 0;
        state.counters["settled_MB"] = idle ? settledMB : 0;
        state.counters["quit_ms"] = run.quitMs;
    }
}

// Launches the editor and waits until it is idle; says why in the state when it does not get there.
bool launchedAndIdle(benchmark::State &state, Run &run)
{
    if (const QString error = run.launch(); !error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return false;
    }
    if (!run.settle()) {
        state.SkipWithError("never idle");
        return false;
    }
    return true;
}

void typeIntoLargeText(benchmark::State &state, Editor editor, int megabytes, bool inMiddle)
{
    if (!desktopReady(state))
        return;
    const Scenario &texts = scenario(QStringLiteral("large%1-%2").arg(megabytes).arg(inMiddle), [&] {
        return makeScenario({largeText(qsizetype(megabytes) * 1'000'000)}, true, inMiddle);
    });
    for (auto _ : state) {
        Run run(editor, texts);
        if (!launchedAndIdle(state, run))
            return;
        if (!run.typeCharacters(kTypedCharacters)) {
            state.SkipWithError("never idle");
            return;
        }
        state.SetIterationTime(run.typedWallMs / 1000.0);
        run.quit();
        state.counters["typing_ms"] = run.typingMs;
        state.counters["typed_wall_ms"] = run.typedWallMs;
        state.counters["typed_cpu_ms"] = run.typedCpuMs;
        state.counters["idle_MB"] = run.residentMB;
        state.counters["MB_per_text_MB"] = run.residentMB / megabytes;
        state.counters["quit_ms"] = run.quitMs;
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
        Run run(editor, texts);
        if (!launchedAndIdle(state, run))
            return;
        const double openCpuMs = run.cpuSoFarMs();
        if (!run.typeAtEnd()) {
            state.SkipWithError("the letter typed at the end never showed");
            return;
        }
        state.SetIterationTime(openCpuMs / 1000.0);
        run.quit();
        state.counters["typing_ms"] = run.typingMs;
        state.counters["open_cpu_ms"] = openCpuMs;
        state.counters["key_at_end_ms"] = run.keyAtEndMs;
        state.counters["idle_MB"] = run.residentMB;
    }
}

int repetitions()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("QUILLET_COMPARE_REPETITIONS", &ok);
    return ok && value > 0 ? value : 5;
}

void registerBenchmarks()
{
    const auto configure = [](benchmark::internal::Benchmark *benchmark) {
        benchmark->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions())
            ->ReportAggregatesOnly(true);
    };
    for (const Editor editor : {Editor::Quillet, Editor::QuilletReference, Editor::FeatherPad, Editor::Mousepad}) {
        if (editor == Editor::QuilletReference && executableOf(editor).isEmpty())
            continue;
        const std::string name = editorName(editor);
        for (const int tabs : {1, 20, 100}) {
            for (const bool locked : {false, true}) {
                // Only Quillet detects the languages of its tabs.
                if (locked && !isQuillet(editor))
                    continue;
                const std::string label = "Launch/" + name + "/tabs:" + std::to_string(tabs)
                                          + (isQuillet(editor) ? "/locked:" + std::to_string(int(locked)) : "");
                configure(benchmark::RegisterBenchmark(label.c_str(), [=](benchmark::State &state) {
                    launchWithTabs(state, editor, tabs, locked);
                }));
            }
        }
        for (const int megabytes : {1, 10, 50}) {
            for (const bool inMiddle : {false, true}) {
                if (inMiddle && !isQuillet(editor))
                    continue;
                const std::string label = "Type200" + std::string(inMiddle ? "Middle" : "") + "/" + name
                                          + "/MB:" + std::to_string(megabytes);
                configure(benchmark::RegisterBenchmark(label.c_str(), [=](benchmark::State &state) {
                    typeIntoLargeText(state, editor, megabytes, inMiddle);
                }));
            }
        }
        const std::string label = "LongLine/" + name + "/MB:4";
        configure(benchmark::RegisterBenchmark(label.c_str(), [=](benchmark::State &state) {
            typeAtEndOfLongLine(state, editor, 4);
        }));
    }
}

} // namespace

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QCoreApplication>(argc, argv, registerBenchmarks);
}
