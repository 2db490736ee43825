/*
 * Launches an editor as a child process and measures it from outside, through window pixels read
 * over X and CPU times read from /proc. launch() has to come first: it starts the clock and sets
 * the process id and the window that the later steps use. settle(), typeCharacters() and
 * typeAtEnd() then each act on that window and wait, and quit() ends the process. Two polling
 * loops carry all of this: waitFor() for something to be seen, and waitUntilQuiet() for the CPU
 * use to die down. Both give up when the process ends, and the steps turn that into a message, an
 * empty string meaning success. The X connection and the window manager are shared by all runs.
 */
#include "EditorRun.h"

#include "QuilletProcess.h"
#include "support/X11TestClient.h"
#include "support/X11WindowManager.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>

#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <deque>

namespace quillet::bench {

namespace {

// Used by waitFor(), so it also limits the wait for the letter in typeAtEnd(). During launch() it
// is counted from the start of the process, which makes it one budget for all the launch steps
// together.
constexpr int kLaunchTimeoutMs = 60000;
constexpr int kFocusClickAfterMs = 3000;
// Longer than the wait of any work an editor defers after typing (Quillet writes its session a
// second after the first unsaved change), with room for a blinking cursor.
constexpr int kLongQuietWindowMs = 1500;
constexpr double kLongQuietCpuMs = 10;
constexpr int kQuietTimeoutMs = 60000;
constexpr int kQuitTimeoutMs = 5000;
constexpr int kMinimumWindowSide = 200;
constexpr int kPaintedColours = 16;
constexpr int kMarkerColumns = 5;
// A row of a line of text differs from the one above it in at least this many pixels, and a
// line is at least this many rows tall; the edge between two parts of a window is one row.
constexpr int kInkPixels = 2;
constexpr int kLineRows = 4;

// Counting stops at the threshold, so 16 means "16 or more" and a large window need not be read to
// its end. A failed capture is an empty vector and gives 0, which reads as not painted yet.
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

// Counts columns, not pixels, so a tall thin cursor counts for little and a letter for more.
// Pictures of different sizes, as after a resize or a failed capture, give 0 and so read as no
// change.
int changedColumns(const std::vector<std::uint32_t> &before, const std::vector<std::uint32_t> &after, int width)
{
    if (before.size() != after.size() || width <= 0)
        return 0;
    std::vector<bool> changed(std::size_t(width), false);
    for (std::size_t i = 0; i < before.size(); ++i) {
        // The pixels lie row after row: at a width of 100, index 205 is column 5 of row 2.
        if (before[i] != after[i])
            changed[i % std::size_t(width)] = true;
    }
    return int(std::count(changed.cbegin(), changed.cend(), true));
}

// Milliseconds on a CPU of the threads of the process that run now, to the nanosecond.
double liveThreadsCpuMs(qint64 pid)
{
    // The first field of schedstat is the time on a CPU in nanoseconds, hence the division by 1e6.
    // A thread that ends between the listing and the opening of its file is left out of the sum.
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return total;
}

// Milliseconds on a CPU of all the process's threads so far, those that have ended included:
// the process's own count holds them, in clock ticks.
double cpuMilliseconds(qint64 pid)
{
    // The live sum is fine-grained but forgets ended threads; the process's count keeps them but
    // moves in ticks. The larger one is the better figure: 812.4 live against 810 in ticks gives
    // 812.4, while a finished loader thread may make it 812.4 against 1110, which gives 1110.
    return std::max(liveThreadsCpuMs(pid), processCpuSeconds(pid) * 1000.0);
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
        // Searching from the end finds the parenthesis that closes the name even when the name
        // holds one itself: in "12 (a) b) R 1" the last one is followed by a space and the state,
        // so the state is two bytes on. Linux shows R both for a running thread and for one
        // waiting for a processor.
        const qsizetype nameEnd = stat.lastIndexOf(')');
        if (nameEnd >= 0 && stat.mid(nameEnd + 2, 1) == "R")
            return true;
    }
    return false;
}

// Adds to the private folders what makes runs comparable: the xcb platform, because windows are
// found and read over X, GSettings kept in memory instead of the user's store, and no
// accessibility bridge for GTK editors.
QProcessEnvironment environmentIn(const QTemporaryDir &home)
{
    QProcessEnvironment environment = privateQuilletEnvironment(home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillet.info=false"));
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    return environment;
}

} // namespace

EditorRun::EditorRun(QString executable, QStringList arguments, std::shared_ptr<QTemporaryDir> home)
    : m_executable(std::move(executable))
    , m_home(std::move(home))
    , m_arguments(std::move(arguments))
{
    // The home is dereferenced here, so it must not be null. Sharing its ownership keeps the
    // folder on disk for as long as a run uses it.
    m_process.setProcessEnvironment(environmentIn(*m_home));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
}

EditorRun::~EditorRun()
{
    // Reached with a live process when a step failed or quit() was not called; killing it keeps
    // the editor from running on beside the next one measured.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(kQuitTimeoutMs);
    }
}

std::shared_ptr<QTemporaryDir> EditorRun::makeHome()
{
    auto home = std::make_shared<QTemporaryDir>();
    // The other folders are made with the environment of a run.
    QDir(home->path()).mkpath(QStringLiteral("data/Quillet"));
    return home;
}

test::X11TestClient &EditorRun::display()
{
    // One connection for the whole benchmark process, opened at the first call. Every run and the
    // window manager use it.
    static test::X11TestClient client;
    return client;
}

bool EditorRun::desktopReady(QString *why)
{
    // The initialiser runs once, so a window manager that failed to start is not tried again and
    // later calls report the same reason. A started one is never deleted and stays for all runs.
    static test::X11WindowManager *manager = [] {
        if (!display().isConnected())
            return static_cast<test::X11WindowManager *>(nullptr);
        auto *started = new test::X11WindowManager(display());
        if (!started->start()) {
            delete started;
            return static_cast<test::X11WindowManager *>(nullptr);
        }
        return started;
    }();
    if (!display().isConnected())
        *why = QStringLiteral("needs an X server (run bench/compare-editors.sh)");
    else if (!manager)
        *why = QStringLiteral("metacity did not start");
    return manager != nullptr;
}

// Counts bands of at least kLineRows consecutive rows that differ from the row above. A band of 12
// such rows is one line of text; a border that changes a single row is none. Lines with no
// unchanged row between them merge into one. An empty picture has a height of 0 and no lines.
int EditorRun::textLinesIn(const std::vector<std::uint32_t> &pixels, int width)
{
    if (width <= 0)
        return 0;
    const qsizetype height = qsizetype(pixels.size()) / width;
    int lines = 0;
    int rows = 0;
    // The loop goes one step past the last row: there `differing` stays 0, which closes a band
    // that reaches the bottom edge and would otherwise not be counted.
    for (qsizetype y = 1; y <= height; ++y) {
        int differing = 0;
        if (y < height) {
            const std::uint32_t *row = pixels.data() + y * width;
            for (int x = 0; x < width && differing < kInkPixels; ++x)
                differing += row[x] != row[x - width] ? 1 : 0;
        }
        if (differing >= kInkPixels) {
            ++rows;
            continue;
        }
        if (rows >= kLineRows)
            ++lines;
        rows = 0;
    }
    return lines;
}

QString EditorRun::launch(int textLines, bool typeLetter)
{
    if (m_executable.isEmpty())
        return QStringLiteral("not installed");
    // Started before the process, so every time of the run includes creating it.
    m_timer.start();
    m_process.start(m_executable, m_arguments);
    if (!m_process.waitForStarted())
        return QStringLiteral("did not start");
    m_pid = m_process.processId();

    // The steps below wait in the order in which a user would see them, and each time is noted as
    // soon as its wait ends. A stage that was already reached during an earlier wait gets its time
    // at the first look.
    std::optional<Window> window;
    if (!waitFor([&] { return (window = mappedWindow()).has_value(); }))
        return failure(QStringLiteral("no window"));
    m_window = *window;
    mappedMs = elapsedMs();

    if (!waitFor([&] { return colourCount(pixels()) >= kPaintedColours; }))
        return failure(QStringLiteral("never painted"));
    paintedMs = elapsedMs();

    if (!waitFor([&] { return textLinesIn(pixels(), m_window.width) >= textLines; }))
        return failure(QStringLiteral("the text never showed"));
    textShownMs = elapsedMs();
    m_shown = QStringLiteral("its text");
    if (!typeLetter)
        return {};

    // Only the delay before the click counts from here; the wait itself still ends a minute after
    // the launch. The click is made once, so it does not disturb the window again and again.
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
        return failure(QStringLiteral("never had the keyboard focus"));
    focusedMs = elapsedMs();

    // Taken after the focus has arrived and before the key is sent, so that changes made by the
    // focus click are less likely to pass for the letter.
    const std::vector<std::uint32_t> before = pixels();
    display().tap('m');
    display().sync();
    if (!waitFor([&] { return changedColumns(before, pixels(), m_window.width) >= kMarkerColumns; }))
        return failure(QStringLiteral("the typed letter never showed"));
    typingMs = elapsedMs();
    m_shown = QStringLiteral("its letter");
    return {};
}

QString EditorRun::settle()
{
    const std::optional<Quiet> quiet = waitUntilQuiet();
    if (!quiet)
        return hasEnded(m_process) ? endedEarly() : QStringLiteral("never quiet");
    // The CPU figure belongs to the start of the quiet stretch, while the memory is read now,
    // after it.
    quietCpuMs = quiet->cpu;
    residentMB = residentMegabytes(m_pid);
    return {};
}

QString EditorRun::typeCharacters(int count)
{
    // Both starting values are read before the first key, so the work the editor does while keys
    // are still being sent is counted.
    const double cpuBefore = cpuMilliseconds(m_pid);
    const double start = elapsedMs();
    for (int i = 0; i < count; ++i)
        display().tap(static_cast<xcb_keysym_t>('a' + i % 26));
    display().sync();
    const std::optional<Quiet> quiet = waitUntilQuiet();
    if (!quiet)
        return hasEnded(m_process) ? endedEarly() : QStringLiteral("never quiet");
    // Ends where the quiet stretch began, so the window needed to recognise it is not charged to
    // the editor: typing from 5000 with quiet from 5900 gives 900 ms, though it is known only at
    // about 6100.
    typedWallMs = quiet->at - start;
    typedCpuMs = quiet->cpu - cpuBefore;
    // The short window can fit into the pause before deferred work starts. This second, longer
    // wait spans that pause, and its figure is counted from the same starting value, so it
    // includes the CPU time of the typing itself.
    const std::optional<Quiet> done = waitUntilQuiet(kLongQuietWindowMs, kLongQuietCpuMs);
    if (!done)
        return hasEnded(m_process) ? endedEarly() : QStringLiteral("never quiet");
    typedCpuDeferredMs = done->cpu - cpuBefore;
    quietCpuMs = done->cpu;
    residentMB = residentMegabytes(m_pid);
    return {};
}

QString EditorRun::typeAtEnd()
{
    display().typeCombination({XK_Control_L}, XK_End);
    display().sync();
    // Going to the end may scroll and redraw the whole window. Without this wait those changes
    // would be taken for the letter.
    if (!waitUntilQuiet())
        return hasEnded(m_process) ? endedEarly() : QStringLiteral("never quiet");
    const std::vector<std::uint32_t> before = pixels();
    const double start = elapsedMs();
    display().tap('m');
    display().sync();
    // Passing `start` gives the letter a full minute of its own; the default would count from the
    // launch, which may be long past.
    if (!waitFor([&] { return changedColumns(before, pixels(), m_window.width) >= kMarkerColumns; }, start))
        return hasEnded(m_process) ? endedEarly() : QStringLiteral("the letter typed at the end never showed");
    keyAtEndMs = elapsedMs() - start;
    return {};
}

QString EditorRun::quit()
{
    // Gone before it is asked, it has no quit to time: its figures end where it did.
    if (hasEnded(m_process))
        return endedEarly();
    // The clock starts just before SIGTERM is sent, and waitForFinished() returns as soon as the
    // process has ended.
    QElapsedTimer quitting;
    quitting.start();
    ::kill(pid_t(m_pid), SIGTERM);
    if (m_process.waitForFinished(kQuitTimeoutMs)) {
        quitMs = double(quitting.nsecsElapsed()) / 1e6;
    } else {
        // A run over the limit is noted as the limit itself, not as the time the kill took.
        quitMs = kQuitTimeoutMs;
        m_process.kill();
        m_process.waitForFinished(kQuitTimeoutMs);
    }
    return {};
}

double EditorRun::residentNow() const
{
    return residentMegabytes(m_pid);
}

double EditorRun::cpuSoFarMs() const
{
    return cpuMilliseconds(m_pid);
}

// Valid from launch() on, which starts the timer; all times of a run are on this one clock.
double EditorRun::elapsedMs() const
{
    return double(m_timer.nsecsElapsed()) / 1e6;
}

QString EditorRun::failure(const QString &what) const
{
    // The state is up to date here because waitFor() lets QProcess notice an end. While the editor
    // still runs, the message is just what was missing.
    if (m_process.state() != QProcess::NotRunning)
        return what;
    return QStringLiteral("%1: %2").arg(what, howItEnded(m_process));
}

QString EditorRun::endedEarly() const
{
    return QStringLiteral("%1 after %2 showed").arg(howItEnded(m_process), m_shown);
}

// The condition is looked at before the limits, so something that has come true during the last
// pause still counts as success. A false result means either a timeout or an ended process;
// callers tell them apart afterwards.
bool EditorRun::waitFor(const std::function<bool()> &condition, double since)
{
    while (!condition()) {
        if (elapsedMs() - since > kLaunchTimeoutMs || m_process.state() == QProcess::NotRunning)
            return false;
        // The pause between looks, in which an editor that ends is noticed: with no event loop
        // running, QProcess learns of it only while waiting for it.
        m_process.waitForFinished(1);
    }
    return true;
}

// Keeps a sliding window of CPU readings, one about every 2 ms, and compares the newest with the
// one at the start of the window. Returns nothing when the editor ends or when a minute passes
// without such a stretch.
std::optional<EditorRun::Quiet> EditorRun::waitUntilQuiet(int windowMs, double cpuMs)
{
    struct Sample
    {
        double at;
        double threadsCpu; // of the threads running now, to the nanosecond
    };
    std::deque<Sample> samples;
    const double deadline = elapsedMs() + kQuietTimeoutMs;
    while (elapsedMs() < deadline) {
        // An editor that has ended would read as quiet, its CPU time stopped where it ended.
        if (hasEnded(m_process))
            return std::nullopt;
        const Sample now{elapsedMs(), liveThreadsCpuMs(m_pid)};
        samples.push_back(now);
        // Drops samples while the next one is also old enough, so the front is the latest sample
        // at least `windowMs` back. With 200 ms and now at 1000, samples at 797, 799 and 801 leave
        // 799 in front, a window of 201 ms.
        while (samples.size() > 1 && samples[1].at <= now.at - windowMs)
            samples.pop_front();
        const Sample &start = samples.front();
        // A thread that ended in the window takes its time with it: the window then reads as
        // quiet only when the others were.
        if (now.at - start.at >= windowMs && now.threadsCpu - start.threadsCpu < cpuMs
            && !hasRunnableThread(m_pid)) {
            // The total so far less what was used inside the window gives the CPU time at its
            // start: 500 ms in all with 3 ms in the window is 497.
            const double cpu = cpuMilliseconds(m_pid) - (now.threadsCpu - start.threadsCpu);
            // Looked at again because the process may have ended while /proc was being read, and
            // its figures would then be too low.
            if (hasEnded(m_process))
                return std::nullopt;
            return Quiet{start.at, cpu};
        }
        QThread::usleep(2000);
    }
    return std::nullopt;
}

std::optional<EditorRun::Window> EditorRun::mappedWindow() const
{
    xcb_connection_t *connection = display().connection();
    // Goes through the managed windows of this process and takes the first that is viewable and
    // large enough, so small or hidden windows are passed over.
    for (const xcb_window_t window : test::X11WindowManager::clientsOf(connection, display().root(), std::uint32_t(m_pid))) {
        // A window can vanish between the listing and these requests; the reply is then null and
        // the window counts as not viewable. Replies belong to the caller and are freed, which for
        // null does nothing.
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        // Without a geometry reply the sides are 0 and fail the size test below.
        const Window found{window, geometry ? geometry->width : 0, geometry ? geometry->height : 0};
        std::free(geometry);
        if (viewable && found.width >= kMinimumWindowSide && found.height >= kMinimumWindowSide)
            return found;
    }
    return std::nullopt;
}

// Reads the window's picture as one 32-bit value per pixel, row after row. On failure it returns
// an empty vector, which the waits for colours and for changed columns take as "not yet", so they
// simply look again.
std::vector<std::uint32_t> EditorRun::pixels() const
{
    xcb_connection_t *connection = display().connection();
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window.id, 0, 0, std::uint16_t(m_window.width),
                      std::uint16_t(m_window.height), ~0u),
        nullptr);
    std::vector<std::uint32_t> pixels;
    // The length test ensures four bytes for each pixel before the data is read as 32-bit values:
    // 800 by 600 needs 1,920,000 bytes. A shallower screen gives an empty result.
    if (image && image->depth >= 24 && xcb_get_image_data_length(image) >= m_window.width * m_window.height * 4) {
        const auto *data = reinterpret_cast<const std::uint32_t *>(xcb_get_image_data(image));
        pixels.assign(data, data + qsizetype(m_window.width) * m_window.height);
        // The top byte is not part of the colour; clearing it keeps two equal colours from
        // comparing as different.
        for (std::uint32_t &pixel : pixels)
            pixel &= 0xFFFFFF;
    }
    std::free(image);
    return pixels;
}

void EditorRun::clickInWindow()
{
    xcb_connection_t *connection = display().connection();
    // The click is given in coordinates of the root window, so the window's corner is translated
    // first and half its size added, which aims at the middle. If the window is gone, there is no
    // click.
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, m_window.id, display().root(), 0, 0), nullptr);
    if (origin)
        display().click(origin->dst_x + m_window.width / 2, origin->dst_y + m_window.height / 2);
    std::free(origin);
}

} // namespace quillet::bench
