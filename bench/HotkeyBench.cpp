// Global hotkeys on X11: how long a hotkey press takes to reach its action, and what the hotkey
// layer costs while nothing happens. Needs an X server with XInput2 and XTest, for example:
//   xvfb-run -a -s "+extension XInputExtension" bench/bench_hotkeys
// QUILLET_IDLE_SECONDS shortens the idle measurement (60 s by default).
#include "BenchmarkMain.h"
#include "app/HotkeyManager.h"

#include "fakes/SettingsWithFakes.h"
#include "platform/scheduling/Clock.h"
#include "platform/scheduling/Scheduler.h"
#include "platform/x11/X11HotkeyBackend.h"
#include "platform/x11/X11ModifierTapMonitor.h"
#include "support/X11TestClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quillet;

namespace {

// The shortcut is stored with this key number, while the measured press looks its keycode up from
// XK_k. Both have to mean the same key, or the shortcut never fires.
constexpr std::uint16_t kKeyK = 40;

// The hotkey layer as the application runs it: the show/hide shortcut a key combination, the
// clipboard shortcut a triple tap, so both the key grabs and the raw key events are live.
struct HotkeyLayer
{
    // Members are built in the order they are declared, so the settings, the key grabs and the tap
    // monitor exist before the manager that is handed them, and outlive it. Keep the manager below
    // them.
    explicit HotkeyLayer(X11Display display)
        : hotkeys(display)
        , taps(display)
        , manager({settings.store, settings.notifications, hotkeys, taps, Clock::system(), Scheduler::main()})
    {
        settings.store.setShortcutKeys(ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, kKeyK));
        settings.store.setClipboardShortcutKeys(ShortcutKeys::tripleTap(QStringLiteral("right-option")));
        // The action holds this object's address, so a layer has to stay where it was built. The
        // second action does nothing, as only toggles are counted.
        manager.setActions({[this] { ++toggles; }, [] {}});
    }

    test::SettingsWithFakes settings;
    X11HotkeyBackend hotkeys;
    X11ModifierTapMonitor taps;
    HotkeyManager manager;
    int toggles = 0;
};

// User plus system time of the whole process, all threads included; 1 s and 250,000 µs count as
// 1.25.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_HotkeyPressToAction(benchmark::State &state)
{
    const auto display = X11Display::fromApplication();
    test::X11TestClient user;
    if (!display || !user.isConnected()) {
        state.SkipWithError("needs an X11 session");
        return;
    }
    HotkeyLayer layer(*display);
    if (!layer.manager.isHotkeyRegistered()) {
        state.SkipWithError("the hotkey could not be registered");
        return;
    }
    const xcb_keycode_t k = user.keycode(XK_k);
    std::vector<double> microseconds;
    for (auto _ : state) {
        user.press(XK_Control_L);
        user.press(XK_Alt_L);
        // The modifiers are sent and their events handled before the clock starts, so only the K
        // press is timed.
        user.sync();
        QCoreApplication::processEvents();
        const int before = layer.toggles;
        QElapsedTimer timer;
        timer.start();
        user.pressKeycode(k);
        // Polls without sleeping, so no wake-up delay enters the figure. There is no time limit:
        // the loop ends only once the action has run.
        while (layer.toggles == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        microseconds.push_back(double(timer.nsecsElapsed()) / 1e3);
        // The releases fall outside the manual time, and the sync gets them to the server before
        // the next round presses the same keys.
        user.releaseKeycode(k);
        user.release(XK_Alt_L);
        user.release(XK_Control_L);
        user.sync();
    }
    std::sort(microseconds.begin(), microseconds.end());
    // Takes the sample at the rounded-down rank: of 500 sorted samples, p50 is index 249 and p99
    // index 494. It needs at least one sample.
    const auto percentile = [&](double p) { return microseconds[std::size_t(p * double(microseconds.size() - 1))]; };
    state.counters["p50_us"] = percentile(0.5);
    state.counters["p99_us"] = percentile(0.99);
    state.counters["max_us"] = microseconds.back();
}
BENCHMARK(BM_HotkeyPressToAction)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_IdleCpuOfTheHotkeyLayer(benchmark::State &state)
{
    const auto display = X11Display::fromApplication();
    if (!display) {
        state.SkipWithError("needs an X11 session");
        return;
    }
    HotkeyLayer layer(*display);
    // An unset, non-numeric, zero or negative value falls back to 60.
    const int seconds = qEnvironmentVariableIntValue("QUILLET_IDLE_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("QUILLET_IDLE_SECONDS")
                            : 60;
    double cpuPercent = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(std::chrono::seconds(seconds), &loop, &QEventLoop::quit);
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        loop.exec();
        // Divides by the measured time rather than the requested one, as the loop may end late:
        // 0.03 s of CPU over 60 s gives 0.05 percent.
        cpuPercent = 100.0 * (cpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
    }
    state.counters["cpu_percent_of_one_core"] = cpuPercent;
    // Tells whether the idle figure includes a running tap monitor.
    state.counters["taps_listening"] = layer.taps.isEnabled() ? 1 : 0;
}
BENCHMARK(BM_IdleCpuOfTheHotkeyLayer)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the application is created, which is when Qt picks its platform; it
    // replaces any value from the environment.
    qputenv("QT_QPA_PLATFORM", "xcb");
    return quillet::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
