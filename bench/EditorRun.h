#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet::test {
class X11TestClient;
}

namespace quillet::bench {

// One run of a text editor under the benchmarks' X server and window manager: started in a
// home folder of its own and watched, from outside, as a user would see it. What is measured,
// the same way for every editor:
// - mapped: the process's first managed window (at least 200x200) is viewable;
// - painted: that window's pixels hold at least 16 colours (text and chrome are drawn);
// - text shown: the window shows at least as many lines of text as asked for (rows of pixels
//   that change from row to row, in bands as tall as a line), so an editor that first shows an
//   empty page and loads its file afterwards counts from when the file's text is there;
// - typing: once the keyboard focus is in the window, a letter typed through XTest has
//   changed at least 5 columns of its pixels (a blinking cursor changes one or two);
// - quiet: the first 200 ms in which all the process's threads used less than 4 ms of CPU, at
//   whose end none of them waits for a processor (on a loaded machine a thread with work to do
//   can get none for that long);
// - CPU: the processor time of all the process's threads, those that have ended included (an
//   editor that loads its files on a thread of its own ends it once they are in);
// - MB: resident memory (VmRSS);
// - quit: SIGTERM to the process's exit (a run that takes more than 5 s is killed and shows 5000).
// An editor that ends before the run asks it to quit fails the run, with how it ended: gone, it
// would read as quiet, with no memory and an instant quit.
class EditorRun
{
public:
    static constexpr int kQuietWindowMs = 200;
    static constexpr double kQuietCpuMs = 4;

    // Starts nothing yet. The home is shared with a later run over the same files when given.
    EditorRun(QString executable, QStringList arguments, std::shared_ptr<QTemporaryDir> home);
    ~EditorRun();
    EditorRun(const EditorRun &) = delete;
    EditorRun &operator=(const EditorRun &) = delete;

    // A fresh folder for the home, data, configuration and cache folders of a first launch, with
    // the folder where Quillet finds its session.
    static std::shared_ptr<QTemporaryDir> makeHome();
    // Whether the X server and its window manager are there.
    static bool desktopReady(QString *why);
    static test::X11TestClient &display();
    std::shared_ptr<QTemporaryDir> home() const { return m_home; }

    // Starts the editor and waits until its window shows `textLines` lines of text (0: any), and
    // then, with `typeLetter`, until a letter typed there shows; an empty string when it did.
    // Each step after it answers the same way: an empty string, or what went wrong.
    QString launch(int textLines, bool typeLetter = true);
    // Waits until the editor is quiet and notes its CPU and memory then.
    QString settle();
    // Types the characters as fast as XTest takes them and waits until the editor is quiet again,
    // and then until it has done what it put off until typing paused.
    QString typeCharacters(int count);
    // Takes the cursor to the end of the text, waits until the editor is quiet, and times a typed
    // letter until it shows.
    QString typeAtEnd();
    QString quit();

    double residentNow() const;
    double cpuSoFarMs() const;
    // The editor's process, once launched.
    qint64 processId() const { return m_pid; }

    double mappedMs = 0;
    double paintedMs = 0;
    double textShownMs = 0;
    double focusedMs = 0;
    double typingMs = 0;
    // At the start of the quiet time that settle() or typeCharacters() found.
    double quietCpuMs = 0;
    double residentMB = 0;
    double quitMs = 0;
    double typedWallMs = 0;
    double typedCpuMs = 0;
    // With the work put off until after the typing, such as a write of the text: until the
    // process has used less than 10 ms of CPU in 1.5 s.
    double typedCpuDeferredMs = 0;
    double keyAtEndMs = 0;

    // The lines of text the pixels show: bands of rows that each differ from the row above.
    static int textLinesIn(const std::vector<std::uint32_t> &pixels, int width);

private:
    struct Window
    {
        xcb_window_t id = XCB_WINDOW_NONE;
        int width = 0;
        int height = 0;
    };
    struct Quiet
    {
        double at;  // ms on the run's timer
        double cpu; // ms of CPU by then
    };

    double elapsedMs() const;
    // What did not happen, with how the editor ended when it is no longer running.
    QString failure(const QString &what) const;
    // Of an editor that ended after the launch, before the run asked it to quit.
    QString endedEarly() const;
    // Waits for the condition, for at most a minute from `since` (ms on the timer).
    bool waitFor(const std::function<bool()> &condition, double since = 0);
    // The first stretch of `windowMs` in which the process used less than `cpuMs` of CPU.
    std::optional<Quiet> waitUntilQuiet(int windowMs = kQuietWindowMs, double cpuMs = kQuietCpuMs);
    std::optional<Window> mappedWindow() const;
    std::vector<std::uint32_t> pixels() const;
    void clickInWindow();

    QString m_executable;
    std::shared_ptr<QTemporaryDir> m_home;
    QProcess m_process;
    QStringList m_arguments;
    QElapsedTimer m_timer;
    qint64 m_pid = 0;
    Window m_window;
    // What the launch saw last: "its text" or "its letter".
    QString m_shown;
};

} // namespace quillet::bench
