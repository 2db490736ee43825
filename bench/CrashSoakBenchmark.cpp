// Text lost to a crash: launches the real executable under a window manager, types into it
// through XTest at a steady pace, kills it with SIGKILL at a random moment and counts the typed
// characters that the session file does not hold. Every round starts from a session of one
// empty tab. Run under an X server with the XTest extension, for example:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./bench/bench_crash_soak
// QUILLET_SOAK_ROUNDS (20) and QUILLET_SOAK_CHARS_PER_SECOND (20) change the run.
#include "BenchmarkMain.h"
#include "QuilletProcess.h"
#include "model/SessionData.h"
#include "model/SessionFile.h"
#include "support/X11TestClient.h"
#include "support/X11WindowManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

using namespace quillet;

namespace {

// Limit on the wait for the launched process to become the active window; run() compares it with
// its own timer between two looks, 5 ms apart.
constexpr int kLaunchTimeoutMs = 20000;
// Typing goes on for a random time in this range before the kill.
constexpr double kShortestTypingSeconds = 1.5;
constexpr double kLongestTypingSeconds = 8.0;

// Reads a positive whole number from the environment. A variable that is unset, not a number, zero
// or negative gives the fallback, so "0" for the rounds still means 20. The callers rely on this:
// the rate is used as a divisor, and at least one round is needed for a median.
int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The keys typed, in turn: letters only, so no key means anything to the editor but itself.
xcb_keysym_t letter(int index)
{
    // After 'z' the letters start again: index 26 gives 'a'. X keysyms of the lowercase Latin
    // letters equal their character codes, which lets typedText() build the expected text from the
    // same function.
    return static_cast<xcb_keysym_t>('a' + index % 26);
}

// The text that the first `count` taps should have produced, rebuilt from the same sequence so
// that run() can compare it with what the session file holds.
QString typedText(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(static_cast<char16_t>(letter(i)));
    return text;
}

QByteArray emptySession()
{
    TabData tab;
    // The id is new for each round and is used again below as the selected tab, so the selection
    // always points at the one tab that exists.
    tab.id = QUuid::createUuid();
    tab.name = QStringLiteral("Untitled");
    tab.language = QStringLiteral("plain");
    tab.languageLocked = true;
    SessionData session;
    session.tabs = {tab};
    session.selectedTabID = tab.id;
    return session.toJson();
}

// The outcome of one launch and kill. The loss is typed minus kept, which means something only
// while textMatches holds.
struct Round
{
    int typed = 0;
    int kept = 0;
    bool textMatches = true;
};

class Soak
{
public:
    Soak()
    {
        // These folders are made before the first launch, because run() writes the session file
        // itself and opening a file for writing does not create its parent folders.
        for (const char *folder : {"data/Quillet", "config/Quillet", "run"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
        // The XDG rules want the runtime folder to be open to its owner alone, which mkpath() does
        // not arrange by itself.
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    // Must stay in step with XDG_DATA_HOME above: this is the file that run() both seeds before a
    // launch and reads back after the kill.
    QString sessionPath() const { return m_dir.filePath(QStringLiteral("data/Quillet/session.json")); }

    std::optional<Round> run(test::X11TestClient &display, const test::X11WindowManager &windowManager,
                             double charsPerSecond, double typingSeconds, QString *error)
    {
        // The folder serves all rounds, so the file still holds the text of the last round;
        // truncating it makes this round count from zero kept characters.
        QFile file(sessionPath());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(emptySession());
        file.close();

        // A local object on purpose: the early returns below leave the editor running, and the
        // destructor of QProcess kills it.
        QProcess app;
        app.setProcessEnvironment(m_environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(QUILLET_EXECUTABLE), {});
        if (!app.waitForStarted()) {
            *error = QStringLiteral("quillet did not start");
            return std::nullopt;
        }
        const auto pid = static_cast<std::uint32_t>(app.processId());
        // The restored window takes the keyboard into its selected tab, as at every launch.
        QElapsedTimer launch;
        launch.start();
        while (windowManager.activeProcess() != pid) {
            if (bench::hasEnded(app)) {
                *error = QStringLiteral("quillet did not become the active window: ") + bench::howItEnded(app);
                return std::nullopt;
            }
            if (launch.elapsed() > kLaunchTimeoutMs) {
                *error = QStringLiteral("quillet did not become the active window");
                return std::nullopt;
            }
            QThread::msleep(5);
        }
        // Being the active window is the window manager's view; the pause leaves the editor a
        // moment more before the first key, since a key it missed would count as lost.
        QThread::msleep(300);

        Round round;
        const auto interval = std::chrono::duration<double>(1.0 / charsPerSecond);
        const auto start = std::chrono::steady_clock::now();
        // Each key is due at a time counted from the start, not from the key before, so small
        // delays do not add up. At 20 characters a second the interval is 50 ms, and after the
        // third key the loop sleeps until 150 ms. When a tap comes late, sleep_until() returns at
        // once and the pace catches up. Typing for 1.5 s gives about 30 letters.
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(typingSeconds)) {
            display.tap(letter(round.typed));
            display.sync();
            ++round.typed;
            std::this_thread::sleep_until(start + round.typed * interval);
        }
        // Only the kill may end it: text typed after another end would count as lost to the kill.
        if (bench::hasEnded(app)) {
            *error = bench::howItEnded(app) + QStringLiteral(" before it was killed");
            return std::nullopt;
        }
        // SIGKILL cannot be caught, so the editor gets no chance to save on its way out. Waiting
        // for the end before reading means that the process is no longer writing the file.
        app.kill();
        app.waitForFinished(5000);

        const SessionFile::Contents contents = SessionFile(sessionPath()).read();
        if (!contents.session || contents.session->tabs.isEmpty()) {
            *error = QStringLiteral("the session file is unreadable after the kill: ") + contents.error;
            return std::nullopt;
        }
        const QString kept = contents.session->tabs.constFirst().content;
        round.kept = static_cast<int>(kept.size());
        // What was kept has to be a beginning of what was typed. With 30 letters typed and "abc"
        // kept, the text matches and 27 are lost; an empty text matches too, as a total loss. Text
        // longer than what was typed fails, so a counted loss is never negative.
        round.textMatches = typedText(round.typed).startsWith(kept);
        return round;
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
};

void BM_CharactersLostToSIGKILL(benchmark::State &state)
{
    test::X11TestClient display;
    if (!display.isConnected()) {
        state.SkipWithError("needs an X server (run under xvfb-run)");
        return;
    }
    test::X11WindowManager windowManager(display);
    if (!windowManager.start()) {
        state.SkipWithError("needs metacity");
        return;
    }
    const int rounds = environmentNumber("QUILLET_SOAK_ROUNDS", 20);
    const double charsPerSecond = environmentNumber("QUILLET_SOAK_CHARS_PER_SECOND", 20);
    // The seed is fixed, so every run of the benchmark draws the same series of typing times.
    QRandomGenerator random(20261216);
    Soak soak;
    std::vector<int> lost;
    int typed = 0;
    for (auto _ : state) {
        for (int i = 0; i < rounds; ++i) {
            // generateDouble() gives at least 0 and less than 1: a draw of 0.5 means 1.5 + 0.5 *
            // 6.5 = 4.75 seconds of typing.
            const double seconds = kShortestTypingSeconds
                                   + random.generateDouble() * (kLongestTypingSeconds - kShortestTypingSeconds);
            QString error;
            const std::optional<Round> round = soak.run(display, windowManager, charsPerSecond, seconds, &error);
            if (!round) {
                // One failed round ends the whole benchmark, without counters, rather than letting
                // the figures rest on fewer rounds.
                state.SkipWithError(qPrintable(error));
                return;
            }
            if (!round->textMatches) {
                state.SkipWithError("the session holds other text than was typed");
                return;
            }
            typed += round->typed;
            lost.push_back(round->typed - round->kept);
        }
    }
    // Sorting serves both the median and the maximum, which is then the last element. With 20
    // rounds the median is the mean of elements 9 and 10; with an odd number it is the middle one.
    std::sort(lost.begin(), lost.end());
    const double median = lost.size() % 2 ? lost[lost.size() / 2]
                                          : (lost[lost.size() / 2 - 1] + lost[lost.size() / 2]) / 2.0;
    state.counters["rounds"] = static_cast<double>(lost.size());
    state.counters["typed"] = typed;
    state.counters["chars_per_s"] = charsPerSecond;
    state.counters["lost_median"] = median;
    state.counters["lost_max"] = lost.back();
    // The worst loss as time: 20 characters lost at 20 a second are one second of typing.
    state.counters["lost_max_s"] = lost.back() / charsPerSecond;
}

// One iteration already holds all the rounds; without the fixed number the library would choose
// how often to repeat them.
BENCHMARK(BM_CharactersLostToSIGKILL)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
