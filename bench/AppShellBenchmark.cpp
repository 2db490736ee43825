// The application shell on X11: how long a hotkey press takes to bring the hidden editor window
// up, active and drawn, and what the real application costs while it idles with its window
// hidden. Needs an X server with XInput2 and XTest, for example:
//   xvfb-run -a -s "-screen 0 1280x1024x24 +extension XInputExtension" bench/bench_app_shell
// QUILLET_IDLE_SECONDS shortens the idle measurement (60 s by default).
#include "BenchmarkMain.h"
#include "QuilletProcess.h"
#include "app/AppDelegate.h"
#include "app/HotkeyManager.h"

#include "fakes/FakeActiveWindowTracker.h"
#include "fakes/FakeClipboardService.h"
#include "fakes/FakeHighlightEngine.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakeMarkdownPreview.h"
#include "fakes/FakeSpellChecker.h"
#include "fakes/FakeSystemAppearance.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/TabStoreHarness.h"
#include "model/SessionData.h"
#include "model/SettingsStore.h"
#include "platform/files/RecentDocuments.h"
#include "platform/scheduling/Clock.h"
#include "platform/scheduling/Scheduler.h"
#include "platform/session/OpenFileRequests.h"
#include "platform/x11/X11HotkeyBackend.h"
#include "platform/x11/X11ModifierTapMonitor.h"
#include "support/X11TestClient.h"
#include "workspace/EditorCoordinator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <vector>

using namespace quillet;

namespace {

constexpr std::uint16_t kKeyK = 40;
constexpr std::uint64_t kControlOption = ShortcutKeys::kControl | ShortcutKeys::kOption;

// Runs the event loop until the condition holds; false after the time-out.
bool spinUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// The application shell as it runs, over a session of a few tabs in a temporary folder: the real
// hotkey layer, editor coordinator, kit and window; fakes only for what lies outside the shell.
struct Shell
{
    explicit Shell(X11Display display)
        : hotkeyBackend(display)
        , modifierTaps(display)
        , hotkeys({settings, files.notifications, hotkeyBackend, modifierTaps, Clock::system(), Scheduler::main()})
    {
        settings.setShortcutKeys(ShortcutKeys::combination(kControlOption, kKeyK));
        SessionData session;
        QString text;
        for (int line = 0; line < 300; ++line)
            text += QStringLiteral("- [ ] line %1 of a note with a https://example.com/%1 link\n").arg(line);
        for (int tab = 0; tab < 4; ++tab)
            session.tabs.append(test::TabStoreHarness::scratchTab(text, QStringLiteral("Note %1").arg(tab)));
        files.writeSession(session);
        app = std::make_unique<AppDelegate>(AppDelegate::Dependencies{
            settings, files.notifications, files.defaults, Scheduler::main(), appearance, activeWindows,
            files.cloudSync, clipboard, requests, [this]() -> TabStore & { return tabStore(); },
            [this]() -> HotkeyManager & { return hotkeys; },
            [this] {
                return std::make_unique<EditorCoordinator>(EditorCoordinator::Dependencies{
                    tabStore(), settings, files.notifications, Scheduler::main(), files.alerts, files.fileAccess,
                    files.cloudSync, clipboard, workspace, recentDocuments, engine, renderer, spellChecker});
            },
            [] { return false; }});
        app->applicationDidFinishLaunching();
    }

    TabStore &tabStore()
    {
        if (!store)
            store = files.makeStore();
        return *store;
    }

    bool isShown() const
    {
        const EditorPanel *panel = app->editorWindow();
        return app->isEditorWindowKey() && panel->windowHandle()->isExposed();
    }

    test::TabStoreHarness files;
    test::FakeLoginItem loginItem;
    SettingsStore settings{{files.defaults, loginItem, files.notifications, files.cloudSync}};
    test::FakeHighlightEngine engine;
    test::FakeClipboardService clipboard;
    test::FakeWorkspace workspace;
    RecentDocuments recentDocuments;
    test::FakeMarkdownRenderer renderer;
    test::FakeSpellChecker spellChecker;
    test::FakeSystemAppearance appearance;
    test::FakeActiveWindowTracker activeWindows;
    OpenFileRequests requests;
    std::unique_ptr<TabStore> store;
    X11HotkeyBackend hotkeyBackend;
    X11ModifierTapMonitor modifierTaps;
    HotkeyManager hotkeys;
    std::unique_ptr<AppDelegate> app;
};

void typeHotkey(test::X11TestClient &user, xcb_keycode_t key)
{
    user.press(XK_Control_L);
    user.press(XK_Alt_L);
    user.pressKeycode(key);
    user.sync();
}

void releaseHotkey(test::X11TestClient &user, xcb_keycode_t key)
{
    user.releaseKeycode(key);
    user.release(XK_Alt_L);
    user.release(XK_Control_L);
    user.sync();
}

void BM_HotkeyPressToEditorWindowShown(benchmark::State &state)
{
    const auto display = X11Display::fromApplication();
    test::X11TestClient user;
    if (!display || !user.isConnected()) {
        state.SkipWithError("needs an X11 session");
        return;
    }
    Shell shell(*display);
    const xcb_keycode_t k = user.keycode(XK_k);
    if (!shell.hotkeys.isHotkeyRegistered() || !spinUntil([&] { return shell.isShown(); })) {
        state.SkipWithError("the hotkey or the window did not come up");
        return;
    }
    std::vector<double> microseconds;
    for (auto _ : state) {
        // Hide the window with the hotkey, untimed.
        typeHotkey(user, k);
        releaseHotkey(user, k);
        if (!spinUntil([&] { return !shell.app->editorWindow()->isVisible(); })) {
            state.SkipWithError("the window did not hide");
            return;
        }
        // Let the focus settle where the hidden window left it.
        spinUntil([] { return false; }, std::chrono::milliseconds(20));

        QElapsedTimer timer;
        timer.start();
        typeHotkey(user, k);
        if (!spinUntil([&] { return shell.isShown(); })) {
            state.SkipWithError("the window did not come back");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        microseconds.push_back(double(timer.nsecsElapsed()) / 1e3);
        releaseHotkey(user, k);
    }
    std::sort(microseconds.begin(), microseconds.end());
    const auto percentile = [&](double p) { return microseconds[std::size_t(p * double(microseconds.size() - 1))]; };
    state.counters["p50_us"] = percentile(0.5);
    state.counters["p99_us"] = percentile(0.99);
    state.counters["max_us"] = microseconds.back();
}
BENCHMARK(BM_HotkeyPressToEditorWindowShown)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// Whether a top-level window of the process is mapped.
bool hasMappedWindow(test::X11TestClient &user, qint64 pid)
{
    return user.viewableWindowOf(static_cast<std::uint32_t>(pid)).has_value();
}

void BM_IdleCpuOfTheApplicationWithItsWindowHidden(benchmark::State &state)
{
    test::X11TestClient user;
    if (!user.isConnected()) {
        state.SkipWithError("needs an X11 session");
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment environment = bench::privateQuilletEnvironment(home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess quillet;
    quillet.setProcessEnvironment(environment);
    quillet.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quillet.start(QStringLiteral(QUILLET_EXECUTABLE), {});
    const qint64 pid = quillet.processId();
    if (!quillet.waitForStarted() || !spinUntil([&] { return hasMappedWindow(user, pid); }, std::chrono::seconds(20))) {
        state.SkipWithError("Quillet did not start");
        return;
    }
    // Three taps of the left Alt key, the default show/hide shortcut, hide the window.
    QThread::msleep(500);
    for (int tap = 0; tap < 3; ++tap)
        user.tap(XK_Alt_L);
    user.sync();
    if (!spinUntil([&] { return !hasMappedWindow(user, pid); })) {
        state.SkipWithError("the window did not hide");
        ::kill(pid_t(pid), SIGTERM);
        quillet.waitForFinished();
        return;
    }
    const int seconds = qEnvironmentVariableIntValue("QUILLET_IDLE_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("QUILLET_IDLE_SECONDS")
                            : 60;
    // Start-up work that finishes late (the session save a second after the last change, the
    // highlighter's first garbage collection) is over before the measurement.
    QThread::sleep(5);
    bench::IdleCpu idle;
    for (auto _ : state) {
        idle = bench::idleCpu(quillet, std::chrono::seconds(seconds));
        if (!idle.percentOfOneCore) {
            state.SkipWithError(qPrintable(idle.ended + QStringLiteral(" while it idled")));
            return;
        }
    }
    state.counters["cpu_percent_of_one_core"] = *idle.percentOfOneCore;
    state.counters["seconds"] = seconds;
    ::kill(pid_t(pid), SIGTERM);
    quillet.waitForFinished();
}
BENCHMARK(BM_IdleCpuOfTheApplicationWithItsWindowHidden)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    return quillet::bench::runBenchmarks<QApplication>(argc, argv);
}
