// The real executable on a headless Wayland desktop (sway, through
// scripts/sway-test-session.sh), its window shown but behind another application's window that
// has the keyboard, called by what users call it with: the desktop's key binding running
// `quillet --toggle`, a second `quillet`, and the shortcut portal's press (a fake portal on a
// session bus of the test's own, which hands out no activation token, as KDE Plasma 5.27's does).
// None of them gives Quillet a token, and the key press that called it went to the compositor,
// not to Quillet. The test itself is no client of that compositor (its Qt runs offscreen).
#include "fakes/FakeShortcutPortal.h"
#include "support/PrivateSessionBus.h"
#include "support/SwayTree.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

struct Caller
{
    const char *name;
    // A later launch with these arguments, or the portal's press of the show/hide shortcut.
    QStringList arguments;
    bool throughPortal;
    // A second call hides the window it brought forward.
    bool togglesOff;
};

const Caller kCallers[] = {
    {"DesktopKeyBindingRunningToggle", {QStringLiteral("--toggle")}, false, true},
    {"SecondLaunch", {}, false, false},
    {"ShortcutPortalPress", {}, true, true},
};

// Whether the tree holds a shown window of the process.
bool hasWindowOf(const QJsonObject &node, qint64 pid)
{
    if (node.value(QStringLiteral("pid")).toInteger() == pid && !node.value(QStringLiteral("name")).toString().isEmpty())
        return true;
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
            if (hasWindowOf(child.toObject(), pid))
                return true;
        }
    }
    return false;
}

class ToggleWaylandTest : public ::testing::TestWithParam<Caller>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK")) << "runs under scripts/sway-test-session.sh";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::makeTemporaryHome(dir.path(), environment));
        QDir(dir.path()).mkpath(QStringLiteral("config/Quillet"));
        // Ctrl+Alt+K shows and hides the window, which the portal is offered.
        test::writeFile(dir.filePath(QStringLiteral("config/Quillet/defaults.json")),
                        R"({"clipboardEnabled": false, "shortcut": "⌃⌥K", "shortcutKeys": {"data": ")"
                            + QByteArray(R"({"modifiers":786432,"keyCode":40,"isTripleTap":false})").toBase64()
                            + R"("}})");
        // A bus of its own, so that Quillet starts none of the machine's services.
        ASSERT_TRUE(bus.start()) << "dbus-daemon did not start";
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        if (GetParam().throughPortal) {
            portal = std::make_unique<test::FakeShortcutPortal>(bus.address(), portalLog);
            ASSERT_TRUE(portal->startAndWait());
        }

        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(QUILLET_EXECUTABLE), {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(test::waitUntil([&] { return quilletHasKeyboard(); }, 30s)) << "Quillet's window never had the focus";
        // Its session with the portal is set up once it has read the keys the desktop bound.
        if (portal) {
            ASSERT_TRUE(test::waitUntil([&] { return appLog().contains("The desktop bound the global shortcut"); }, 30s))
                << "Quillet made no session with the portal";
        }

        // Another application, which takes the keyboard as it comes up.
        other.setProcessEnvironment(environment);
        other.start(QStringLiteral(QUILLET_TYPING_WINDOW), {});
        ASSERT_TRUE(other.waitForStarted());
        ASSERT_TRUE(test::waitUntil([&] { return test::focusedWindowTitle(other.processId()) == QLatin1String("Typing window"); }, 30s))
            << "the other application never had the keyboard";
        ASSERT_TRUE(hasWindow()) << "Quillet's window is not shown behind it";
    }

    void TearDown() override
    {
        for (QProcess *process : {&other, &app}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
        // As the test session's configuration has it.
        sway(QStringLiteral("focus_on_window_activation focus"));
        if (HasFailure())
            std::fprintf(stderr, "--- Quillet's log ---\n%s\n", appLog().constData());
    }

    // What Quillet has written so far, read from the pipe now.
    QByteArray appLog()
    {
        while (app.waitForReadyRead(0))
            m_appLog += app.readAllStandardOutput();
        m_appLog += app.readAllStandardOutput();
        return m_appLog;
    }

    bool quilletHasKeyboard() const { return !test::focusedWindowTitle(app.processId()).isEmpty(); }
    bool hasWindow() const { return hasWindowOf(test::swayTree(), app.processId()); }

    // Whether Quillet has hidden its window since it had written `logged` bytes of its log. Showing
    // the window anew hides it for a moment too, and says so before.
    bool hiddenSince(qsizetype logged)
    {
        return !hasWindow() && !appLog().mid(logged).contains("showing it anew");
    }

    QString portalSession()
    {
        QMutexLocker lock(&portalLog.mutex);
        return portalLog.componentOfSession.empty() ? QString() : portalLog.componentOfSession.begin()->first;
    }

    void call()
    {
        if (GetParam().throughPortal) {
            portal->press(portalSession(), QStringLiteral("toggle-window"));
            return;
        }
        QProcess launch;
        launch.setProcessEnvironment(environment);
        launch.start(QStringLiteral(QUILLET_EXECUTABLE), GetParam().arguments);
        ASSERT_TRUE(test::waitForFinished(launch));
        EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    }

    // The call brings the window in front with the keyboard; in front, the same call hides it
    // (where it toggles), and the next brings it back.
    void expectCalledForwardAndOff()
    {
        // A call in the moment before Quillet has taken in that the other window took the
        // keyboard finds its window still the active one, and hides it: the scene is set again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const qsizetype logged = appLog().size();
            ASSERT_NO_FATAL_FAILURE(call());
            ASSERT_TRUE(test::waitUntil([&] { return quilletHasKeyboard() || hiddenSince(logged); }, 20s))
                << "Quillet's window stayed behind; the keyboard is with \"" << qPrintable(test::focusedWindowTitle())
                << "\"";
            if (quilletHasKeyboard() || !GetParam().togglesOff)
                break;
            ASSERT_NO_FATAL_FAILURE(call());
            ASSERT_TRUE(test::waitUntil([&] { return quilletHasKeyboard(); }, 20s));
            ASSERT_NO_FATAL_FAILURE(sway(QStringLiteral("[pid=%1] focus").arg(other.processId())));
            ASSERT_TRUE(test::waitUntil([&] { return !test::focusedWindowTitle(other.processId()).isEmpty(); }));
        }
        ASSERT_TRUE(quilletHasKeyboard());
        if (!GetParam().togglesOff)
            return;
        // sway tells of the keyboard's move before Quillet has taken it in: a press in that
        // moment calls forward a window that is in front already. The user would press again.
        bool hidden = false;
        for (int attempt = 0; attempt < 10 && !hidden; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(call());
            hidden = test::waitUntil([&] { return !hasWindow(); }, 3s);
        }
        ASSERT_TRUE(hidden) << "the window in front was not hidden";
        ASSERT_NO_FATAL_FAILURE(call());
        EXPECT_TRUE(test::waitUntil([&] { return quilletHasKeyboard(); }, 20s)) << "the hidden window did not come back";
    }

    // Runs a sway command, as the user would put it in the configuration.
    static void sway(const QString &command)
    {
        const QByteArray answer = test::outputOf(QStringLiteral("swaymsg"), {command});
        ASSERT_TRUE(answer.contains("\"success\": true")) << command.toStdString() << ": " << answer.toStdString();
    }

    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    test::PrivateSessionBus bus;
    test::PortalLog portalLog;
    std::unique_ptr<test::FakeShortcutPortal> portal;
    QProcess app;
    QProcess other;

private:
    QByteArray m_appLog;
};

} // namespace

// The test session's sway brings a window forward on request.
TEST_P(ToggleWaylandTest, BringsTheWindowInFrontWithTheKeyboard)
{
    expectCalledForwardAndOff();
}

// sway's default: a request only marks the window as urgent.
TEST_P(ToggleWaylandTest, ShowsTheWindowAnewWhereTheDesktopOnlyMarksIt)
{
    ASSERT_NO_FATAL_FAILURE(sway(QStringLiteral("focus_on_window_activation urgent")));
    expectCalledForwardAndOff();
    EXPECT_TRUE(appLog().contains("showing it anew")) << appLog().toStdString();
}

// A desktop that neither brings a window forward on request nor focuses it when it is shown
// anew (sway told so): the call hides the window it cannot bring forward, and shows it again.
TEST_P(ToggleWaylandTest, HidesAndShowsTheWindowWhereTheDesktopKeepsItBehind)
{
    if (!GetParam().togglesOff)
        GTEST_SKIP() << "a launch only shows the window";
    ASSERT_NO_FATAL_FAILURE(sway(QStringLiteral("focus_on_window_activation none")));
    ASSERT_NO_FATAL_FAILURE(sway(QStringLiteral("no_focus [pid=%1]").arg(app.processId())));

    // The first call tries what there is and finds that nothing brings the window forward. A call
    // in the moment before Quillet has taken in that the other window took the keyboard finds its
    // window still the active one, and hides it: shown again, it comes up behind the other.
    const auto leftBehind = [&] { return appLog().contains("leaves the window behind others"); };
    for (int attempt = 0; attempt < 3 && !leftBehind(); ++attempt) {
        const qsizetype logged = appLog().size();
        ASSERT_NO_FATAL_FAILURE(call());
        ASSERT_TRUE(test::waitUntil([&] { return leftBehind() || hiddenSince(logged); }, 30s)) << appLog().toStdString();
        if (!leftBehind()) {
            ASSERT_NO_FATAL_FAILURE(call());
            ASSERT_TRUE(test::waitUntil([&] { return hasWindow(); })) << "the hidden window was not shown again";
        }
    }
    ASSERT_TRUE(leftBehind()) << appLog().toStdString();
    EXPECT_TRUE(hasWindow());
    EXPECT_EQ(test::focusedWindowTitle(other.processId()), QLatin1String("Typing window"));
    // Then each call hides the window or shows it again.
    ASSERT_NO_FATAL_FAILURE(call());
    ASSERT_TRUE(test::waitUntil([&] { return !hasWindow(); })) << "the call left the window behind and did nothing";
    ASSERT_NO_FATAL_FAILURE(call());
    EXPECT_TRUE(test::waitUntil([&] { return hasWindow(); })) << "the hidden window was not shown again";
}

INSTANTIATE_TEST_SUITE_P(Callers, ToggleWaylandTest, ::testing::ValuesIn(kCallers),
                         [](const ::testing::TestParamInfo<Caller> &info) { return std::string(info.param.name); });
