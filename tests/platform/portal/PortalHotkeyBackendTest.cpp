// Global shortcuts through the desktop's shortcut portal: the D-Bus conversation with a fake
// portal that owns the portal's name on a private session bus (see FakeShortcutPortal), in the
// ways KDE Plasma 5.27 to 6.0 and a portal as documented keep the shortcuts, and with a portal
// that comes after Quillet or ends and starts again.
#include "platform/portal/PortalHotkeyBackend.h"

#include "platform/desktop/ActiveWindowTracker.h"
#include "platform/desktop/ModifierTapMonitor.h"
#include "platform/session/DesktopBackends.h"

#include "fakes/FakeShortcutPortal.h"
#include "model/ShortcutKeys.h"
#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using namespace quillet;
using quillet::test::PortalKind;

namespace {

constexpr quint32 kWindow = 1;
constexpr quint32 kClipboard = 2;
constexpr std::uint64_t kControlOption = ShortcutKeys::kControl | ShortcutKeys::kOption;

const std::map<quint32, PortalHotkeyBackend::Purpose> kPurposes{
    {kWindow, {QStringLiteral("toggle-window"), QStringLiteral("Show or hide the window")}},
    {kClipboard, {QStringLiteral("clipboard"), QStringLiteral("Show the clipboard tab")}},
};

// "id|description|preferred trigger" of each shortcut, in order.
QStringList described(const QList<PortalShortcut> &shortcuts)
{
    QStringList lines;
    for (const PortalShortcut &shortcut : shortcuts) {
        lines.append(shortcut.id + u'|' + shortcut.properties.value(QStringLiteral("description")).toString() + u'|'
                     + shortcut.properties.value(QStringLiteral("preferred_trigger")).toString());
    }
    return lines;
}

// The "[Hotkeys]" lines of the log while it lives.
class HotkeyLog final
{
public:
    HotkeyLog() { m_previous = qInstallMessageHandler(&HotkeyLog::collect); }
    ~HotkeyLog()
    {
        qInstallMessageHandler(m_previous);
        lines().clear();
    }
    static QStringList &lines()
    {
        static QStringList collected;
        return collected;
    }
    static QStringList containing(const QString &text) { return lines().filter(text); }

private:
    static void collect(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (message.startsWith(QStringLiteral("[Hotkeys]")))
            lines().append(message);
    }
    QtMessageHandler m_previous = nullptr;
};

class PortalHotkeyBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A bus that starts none of the machine's services: on a desktop, the real portal
        // would otherwise answer in place of the fake one.
        ASSERT_TRUE(daemon.start()) << "dbus-daemon did not start";
        address = daemon.address();
        bus.emplace(QDBusConnection::connectToBus(address, QStringLiteral("quillet")));
        ASSERT_TRUE(bus->isConnected());
    }

    void TearDown() override
    {
        backend.reset();
        portal.reset();
        portalBackend.reset();
        bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("quillet"));
    }

    void startPortal(test::FakeShortcutPortal::Part part = test::FakeShortcutPortal::Part::Whole)
    {
        portal = std::make_unique<test::FakeShortcutPortal>(address, log, part);
        ASSERT_TRUE(portal->startAndWait());
    }

    // The backend of a portal that runs in two parts.
    void startPortalBackend()
    {
        portalBackend = std::make_unique<test::FakeShortcutPortal>(address, log, test::FakeShortcutPortal::Part::Backend);
        ASSERT_TRUE(portalBackend->startAndWait());
    }

    // Whether the backend reports the binding for both shortcuts.
    bool bothAre(const HotkeyBinding &window, const HotkeyBinding &clipboard) const
    {
        return backend->binding(kWindow) == window && backend->binding(kClipboard) == clipboard;
    }

    PortalHotkeyBackend &makeBackend()
    {
        backend = std::make_unique<PortalHotkeyBackend>(*bus, kPurposes);
        return *backend;
    }

    // Waits until the desktop has reported keys for this many shortcuts in all (the backend's
    // last step); answers the session that the last CreateSession opened.
    QString waitForShortcuts(qsizetype reported)
    {
        const auto count = [] {
            return HotkeyLog::containing(QStringLiteral("The desktop bound")).size()
                   + HotkeyLog::containing(QStringLiteral("no keys")).size();
        };
        if (!test::waitUntil([&] { return count() >= reported; }))
            return {};
        const QStringList listed = callsNamed(QStringLiteral("ListShortcuts "));
        return listed.isEmpty() ? QString() : listed.constLast().section(u' ', 1);
    }

    QStringList callsNamed(const QString &method) { return log.callsNow().filter(QRegularExpression(u'^' + method)); }

    void pressAtPortal(const QString &session, const QString &shortcutId) { portal->press(session, shortcutId); }

    test::PrivateSessionBus daemon;
    QString address;
    std::optional<QDBusConnection> bus;
    test::PortalLog log;
    HotkeyLog hotkeyLog;
    std::unique_ptr<test::FakeShortcutPortal> portal;
    std::unique_ptr<test::FakeShortcutPortal> portalBackend;
    std::unique_ptr<PortalHotkeyBackend> backend;
};

} // namespace

TEST(PortalHotkeyBackend, TriggersAreOfferedInThePortalsNotation)
{
    const struct
    {
        std::uint16_t keyCode;
        std::uint64_t modifiers;
        const char *trigger;
    } cases[] = {
        {40, kControlOption, "CTRL+ALT+k"},
        {122, ShortcutKeys::kCommand | ShortcutKeys::kShift, "SHIFT+LOGO+F1"},
        {49, ShortcutKeys::kControl, "CTRL+space"},
        {63, ShortcutKeys::kControl, ""}, // the Fn key: no key here
    };
    for (const auto &c : cases)
        EXPECT_EQ(PortalHotkeyBackend::preferredTrigger(c.keyCode, c.modifiers).toStdString(), c.trigger) << c.keyCode;
}

TEST_F(PortalHotkeyBackendTest, ThePortalIsFoundOnlyWhereItRuns)
{
    EXPECT_FALSE(PortalHotkeyBackend::isAvailable(*bus));
    startPortal();
    EXPECT_TRUE(PortalHotkeyBackend::isAvailable(*bus));
}

class PortalKindTest : public PortalHotkeyBackendTest, public ::testing::WithParamInterface<PortalKind>
{
};

INSTANTIATE_TEST_SUITE_P(Desktops, PortalKindTest, ::testing::Values(PortalKind::Kde, PortalKind::Documented),
                         [](const auto &info) { return info.param == PortalKind::Kde ? "Kde" : "Documented"; });

TEST_P(PortalKindTest, BothShortcutsReachTheDesktopOnceAndOnlyThatSessionsPressesFire)
{
    log.kind = GetParam();
    startPortal();
    PortalHotkeyBackend &hotkeys = makeBackend();
    QSignalSpy fired(&hotkeys, &GlobalHotkeyBackend::activated);
    ASSERT_TRUE(hotkeys.registerHotkey(kWindow, 40, kControlOption));
    ASSERT_TRUE(hotkeys.registerHotkey(kClipboard, 9, ShortcutKeys::kCommand | ShortcutKeys::kShift));

    const QString session = waitForShortcuts(2);
    ASSERT_FALSE(session.isEmpty());
    const QStringList offered{"toggle-window|Show or hide the window|CTRL+ALT+k",
                              "clipboard|Show the clipboard tab|SHIFT+LOGO+v"};
    ASSERT_EQ(log.createdNow().size(), 1);
    EXPECT_EQ(described(log.createdNow().constFirst()), offered);
    // KDE has them from the session: binding them again would only open its settings.
    const QStringList expected =
        GetParam() == PortalKind::Kde
            ? QStringList{"CreateSession quillet", "ListShortcuts " + session}
            : QStringList{"CreateSession quillet", "ListShortcuts " + session, "BindShortcuts " + session};
    EXPECT_EQ(log.callsNow(), expected);
    if (GetParam() == PortalKind::Documented) {
        EXPECT_EQ(described(log.boundNow().constFirst()), offered);
    }
    EXPECT_EQ(log.componentsNow().size(), 1U);
    EXPECT_EQ(HotkeyLog::containing(QStringLiteral("The desktop bound")),
              (QStringList{"[Hotkeys] The desktop bound the global shortcut \"Show or hide the window\" to CTRL+ALT+k",
                           "[Hotkeys] The desktop bound the global shortcut \"Show the clipboard tab\" to SHIFT+LOGO+v"}));

    pressAtPortal(QStringLiteral("/org/freedesktop/portal/desktop/session/other/app"), QStringLiteral("clipboard"));
    pressAtPortal(session, QStringLiteral("unknown"));
    pressAtPortal(session, QStringLiteral("clipboard"));
    pressAtPortal(session, QStringLiteral("toggle-window"));
    ASSERT_TRUE(test::waitUntil([&] { return fired.size() == 2; }));
    test::processEventsFor(std::chrono::milliseconds(50));
    ASSERT_EQ(fired.size(), 2);
    EXPECT_EQ(fired.at(0).at(0).toUInt(), kClipboard);
    EXPECT_EQ(fired.at(1).at(0).toUInt(), kWindow);
}

// A shortcut recorded while Quillet runs (the clipboard's, with only the window's set at the
// start, or the clipboard manager switched on): KDE takes shortcuts only with a new session,
// so the session is opened again with both, under the same token; a documented portal binds
// the one it lacks.
TEST_P(PortalKindTest, AShortcutRecordedWhileTheSessionRunsReachesTheDesktop)
{
    log.kind = GetParam();
    startPortal();
    PortalHotkeyBackend &hotkeys = makeBackend();
    QSignalSpy fired(&hotkeys, &GlobalHotkeyBackend::activated);
    hotkeys.registerHotkey(kWindow, 40, kControlOption);
    const QString session = waitForShortcuts(1);
    ASSERT_FALSE(session.isEmpty());
    const QStringList setUp = log.callsNow();

    hotkeys.registerHotkey(kClipboard, 9, kControlOption);
    ASSERT_TRUE(test::waitUntil([&] { return hotkeys.binding(kClipboard).state != HotkeyBinding::State::Pending; }));
    EXPECT_EQ(hotkeys.binding(kClipboard), (HotkeyBinding{HotkeyBinding::State::Active, QStringLiteral("CTRL+ALT+v")}));
    EXPECT_EQ(hotkeys.binding(kWindow), (HotkeyBinding{HotkeyBinding::State::Active, QStringLiteral("CTRL+ALT+k")}));
    const QStringList again{"Close " + session, "CreateSession quillet", "ListShortcuts " + session};
    EXPECT_EQ(log.callsNow(), GetParam() == PortalKind::Kde ? setUp + again : setUp + again + QStringList{"BindShortcuts " + session});
    EXPECT_EQ(described(log.createdNow().constLast()),
              (QStringList{"toggle-window|Show or hide the window|CTRL+ALT+k", "clipboard|Show the clipboard tab|CTRL+ALT+v"}));
    EXPECT_EQ(log.componentsNow().size(), 1U);
    EXPECT_TRUE(HotkeyLog::containing(QStringLiteral("did not take")).isEmpty());

    pressAtPortal(session, QStringLiteral("clipboard"));
    ASSERT_TRUE(test::waitUntil([&] { return fired.size() == 1; }));
    EXPECT_EQ(fired.at(0).at(0).toUInt(), kClipboard);
}

TEST_F(PortalHotkeyBackendTest, SettingsChangesAndRestartsKeepOneSessionAndOneComponentAtTheDesktop)
{
    startPortal();
    PortalHotkeyBackend &first = makeBackend();
    QSignalSpy fired(&first, &GlobalHotkeyBackend::activated);
    first.registerHotkey(kWindow, 40, kControlOption);
    first.registerHotkey(kClipboard, 9, kControlOption);
    const QString session = waitForShortcuts(2);
    ASSERT_FALSE(session.isEmpty());
    const QStringList setUp = log.callsNow();

    // What the hotkey manager does on every change of the settings: the same shortcuts ask
    // nothing of the desktop.
    first.unregisterHotkey(kWindow);
    first.unregisterHotkey(kClipboard);
    first.registerHotkey(kWindow, 40, kControlOption);
    first.registerHotkey(kClipboard, 9, kControlOption);
    test::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(log.callsNow(), setUp);

    // New keys for one of them go to the same session; nothing is closed.
    first.unregisterHotkey(kWindow);
    first.unregisterHotkey(kClipboard);
    first.registerHotkey(kWindow, 38, kControlOption);
    first.registerHotkey(kClipboard, 9, kControlOption);
    ASSERT_TRUE(test::waitUntil([&] { return !callsNamed(QStringLiteral("BindShortcuts ")).isEmpty(); }));
    EXPECT_EQ(log.callsNow(), setUp + QStringList{"BindShortcuts " + session});
    EXPECT_EQ(described(log.boundNow().constFirst()), QStringList{"toggle-window|Show or hide the window|CTRL+ALT+j"});

    // A shortcut cleared in the settings stays with the desktop but no longer fires.
    first.unregisterHotkey(kClipboard);
    pressAtPortal(session, QStringLiteral("clipboard"));
    pressAtPortal(session, QStringLiteral("toggle-window"));
    ASSERT_TRUE(test::waitUntil([&] { return fired.size() == 1; }));
    test::processEventsFor(std::chrono::milliseconds(50));
    ASSERT_EQ(fired.size(), 1);
    EXPECT_EQ(fired.at(0).at(0).toUInt(), kWindow);

    // The next run finds both shortcuts in the same component and binds nothing.
    backend.reset();
    ASSERT_TRUE(test::waitUntil([&] { return log.callsNow().contains("Close " + session); }));
    PortalHotkeyBackend &second = makeBackend();
    second.registerHotkey(kWindow, 40, kControlOption);
    second.registerHotkey(kClipboard, 9, kControlOption);
    ASSERT_FALSE(waitForShortcuts(5).isEmpty());
    EXPECT_EQ(callsNamed(QStringLiteral("CreateSession ")), (QStringList{"CreateSession quillet", "CreateSession quillet"}));
    EXPECT_EQ(callsNamed(QStringLiteral("BindShortcuts ")).size(), 1);
    EXPECT_EQ(log.componentsNow().size(), 1U);
}

// What the settings show for each shortcut: the keys the desktop bound, which KDE keeps when
// it is offered others, or that it bound none, as the desktop answers and later changes it.
TEST_F(PortalHotkeyBackendTest, EachShortcutsBindingIsWhatTheDesktopAnswered)
{
    using State = HotkeyBinding::State;
    startPortal();
    PortalHotkeyBackend &hotkeys = makeBackend();
    QSignalSpy changed(&hotkeys, &GlobalHotkeyBackend::bindingChanged);
    EXPECT_EQ(hotkeys.binding(kWindow), HotkeyBinding{});
    hotkeys.registerHotkey(kWindow, 40, kControlOption);
    EXPECT_EQ(hotkeys.binding(kWindow), HotkeyBinding{State::Pending});
    const QString session = waitForShortcuts(1);
    ASSERT_FALSE(session.isEmpty());
    EXPECT_EQ(hotkeys.binding(kWindow), (HotkeyBinding{State::Active, QStringLiteral("CTRL+ALT+k")}));
    EXPECT_EQ(changed.size(), 1);

    // Recorded anew: the desktop is asked, and keeps the keys it took first.
    hotkeys.unregisterHotkey(kWindow);
    EXPECT_EQ(hotkeys.binding(kWindow), HotkeyBinding{});
    hotkeys.registerHotkey(kWindow, 38, kControlOption);
    EXPECT_EQ(hotkeys.binding(kWindow), HotkeyBinding{State::Pending});
    ASSERT_TRUE(test::waitUntil([&] { return hotkeys.binding(kWindow).state != State::Pending; }));
    EXPECT_EQ(hotkeys.binding(kWindow), (HotkeyBinding{State::Active, QStringLiteral("CTRL+ALT+k")}));

    // A second shortcut recorded while the session runs comes with a new session (see below).
    hotkeys.registerHotkey(kClipboard, 9, kControlOption);
    ASSERT_TRUE(test::waitUntil([&] { return hotkeys.binding(kClipboard).state != State::Pending; }));
    EXPECT_EQ(hotkeys.binding(kClipboard), (HotkeyBinding{State::Active, QStringLiteral("CTRL+ALT+v")}));
    EXPECT_EQ(hotkeys.binding(kWindow), (HotkeyBinding{State::Active, QStringLiteral("CTRL+ALT+k")}));

    // The user changes both in the desktop's settings.
    log.setKeys(QStringLiteral("quillet"), QStringLiteral("clipboard"), QStringLiteral("Meta+V"));
    log.setKeys(QStringLiteral("quillet"), QStringLiteral("toggle-window"), QStringLiteral("Meta+W"));
    const qsizetype before = changed.size();
    portal->announceShortcuts(session);
    ASSERT_TRUE(test::waitUntil([&] { return changed.size() >= before + 2; }));
    EXPECT_EQ(hotkeys.binding(kClipboard), (HotkeyBinding{State::Active, QStringLiteral("Meta+V")}));
    EXPECT_EQ(hotkeys.binding(kWindow), (HotkeyBinding{State::Active, QStringLiteral("Meta+W")}));
    // Another application's session says nothing about ours.
    portal->announceShortcuts(QStringLiteral("/org/freedesktop/portal/desktop/session/other/app"));
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(hotkeys.binding(kWindow), (HotkeyBinding{State::Active, QStringLiteral("Meta+W")}));
}

TEST_F(PortalHotkeyBackendTest, OnlyShortcutsThatCameBackWithKeysAreReportedBound)
{
    // The user (or another program) left the clipboard shortcut without keys.
    log.components[QStringLiteral("quillet")][QStringLiteral("clipboard")] = QString();
    startPortal();
    PortalHotkeyBackend &hotkeys = makeBackend();
    hotkeys.registerHotkey(kWindow, 40, kControlOption);
    hotkeys.registerHotkey(kClipboard, 9, kControlOption);
    ASSERT_FALSE(waitForShortcuts(2).isEmpty());
    EXPECT_EQ(HotkeyLog::containing(QStringLiteral("The desktop bound")),
              QStringList{"[Hotkeys] The desktop bound the global shortcut \"Show or hide the window\" to CTRL+ALT+k"});
    EXPECT_EQ(HotkeyLog::containing(QStringLiteral("no keys")).size(), 1);
    EXPECT_TRUE(HotkeyLog::containing(QStringLiteral("no keys")).constFirst().contains(QStringLiteral("Show the clipboard tab")));
    EXPECT_TRUE(callsNamed(QStringLiteral("BindShortcuts ")).isEmpty());
    EXPECT_EQ(hotkeys.binding(kClipboard), HotkeyBinding{HotkeyBinding::State::NotBound});
}

TEST_F(PortalHotkeyBackendTest, ASessionTheDesktopRefusesBindsNothingUntilTheShortcutsChange)
{
    log.answerToCreate = 2;
    startPortal();
    PortalHotkeyBackend &hotkeys = makeBackend();
    EXPECT_TRUE(hotkeys.registerHotkey(kWindow, 40, kControlOption));
    ASSERT_TRUE(test::waitUntil([&] { return !HotkeyLog::containing(QStringLiteral("refused")).isEmpty(); }));
    hotkeys.unregisterHotkey(kWindow);
    hotkeys.registerHotkey(kWindow, 40, kControlOption);
    test::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(log.callsNow(), QStringList{"CreateSession quillet"});
    EXPECT_EQ(hotkeys.binding(kWindow), HotkeyBinding{HotkeyBinding::State::Refused});

    hotkeys.registerHotkey(kWindow, 38, kControlOption);
    EXPECT_TRUE(test::waitUntil([&] { return log.callsNow().size() == 2; }));
    EXPECT_EQ(log.callsNow(), (QStringList{"CreateSession quillet", "CreateSession quillet"}));
}

TEST_F(PortalHotkeyBackendTest, AnIdWithoutAPurposeOrAKeyIsRefusedAtOnce)
{
    startPortal();
    PortalHotkeyBackend &hotkeys = makeBackend();
    EXPECT_FALSE(hotkeys.registerHotkey(7, 40, kControlOption));
    EXPECT_FALSE(hotkeys.registerHotkey(kWindow, 63, kControlOption));
    EXPECT_EQ(hotkeys.binding(kWindow), HotkeyBinding{HotkeyBinding::State::NoSuchKey});
    test::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(log.callsNow(), QStringList{});
}

// Without the portal at the start (at login, on a bus that cannot start it on demand), the
// desktop offers no global shortcuts until the portal appears; then it has them.
TEST_F(PortalHotkeyBackendTest, AWaylandSessionTakesThePortalWhereTheDesktopHasOneAlsoWhenItComesLater)
{
    using State = HotkeyBinding::State;
    // The application's bus is the session bus of the environment; this test is its only user.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    qputenv("XDG_SESSION_TYPE", "wayland");
    // The other pieces come first at start-up; only the hotkey backend says what the session
    // allows, and it knows whether there is a portal.
    const auto explanations = [] {
        desktop::createActiveWindowTracker();
        desktop::createModifierTapMonitor();
        QStringList lines = HotkeyLog::lines();
        HotkeyLog::lines().clear();
        return lines;
    };
    EXPECT_EQ(explanations(), QStringList{});
    std::unique_ptr<GlobalHotkeyBackend> hotkeys = desktop::createHotkeyBackend(kPurposes);
    const QStringList without = HotkeyLog::lines();
    ASSERT_EQ(without.size(), 1);
    EXPECT_TRUE(without.constFirst().contains(QStringLiteral("without one"))) << without.constFirst().toStdString();
    HotkeyLog::lines().clear();
    QSignalSpy fired(hotkeys.get(), &GlobalHotkeyBackend::activated);
    EXPECT_TRUE(hotkeys->registerHotkey(kWindow, 40, kControlOption));
    EXPECT_TRUE(hotkeys->registerHotkey(kClipboard, 9, kControlOption));
    EXPECT_EQ(hotkeys->binding(kWindow), HotkeyBinding{State::NoShortcuts});
    EXPECT_EQ(hotkeys->binding(kClipboard), HotkeyBinding{State::NoShortcuts});

    startPortal();
    ASSERT_TRUE(test::waitUntil([&] { return hotkeys->binding(kClipboard).state == State::Active; }))
        << "the portal that came later binds nothing";
    EXPECT_EQ(hotkeys->binding(kWindow), (HotkeyBinding{State::Active, QStringLiteral("CTRL+ALT+k")}));
    EXPECT_EQ(callsNamed(QStringLiteral("CreateSession ")).size(), 1);
    EXPECT_EQ(described(log.createdNow().constFirst()),
              (QStringList{"toggle-window|Show or hide the window|CTRL+ALT+k", "clipboard|Show the clipboard tab|CTRL+ALT+v"}));
    EXPECT_EQ(HotkeyLog::containing(QStringLiteral("has appeared")).size(), 1);
    portal->pressKeys(QStringLiteral("toggle-window"));
    ASSERT_TRUE(test::waitUntil([&] { return fired.size() == 1; }));
    EXPECT_EQ(fired.at(0).at(0).toUInt(), kWindow);
    hotkeys.reset();
    HotkeyLog::lines().clear();

    EXPECT_EQ(explanations(), QStringList{});
    EXPECT_NE(dynamic_cast<PortalHotkeyBackend *>(desktop::createHotkeyBackend(kPurposes).get()), nullptr);
    const QStringList with = HotkeyLog::lines();
    ASSERT_EQ(with.size(), 1);
    EXPECT_TRUE(with.constFirst().contains(QStringLiteral("go through the desktop's shortcut portal")))
        << with.constFirst().toStdString();
    qunsetenv("XDG_SESSION_TYPE");
}

namespace {

// What ends and starts again: the portal in one process, or, where it runs in two parts (as
// xdg-desktop-portal with KDE's backend), its front, its backend, or both.
struct PortalRestart
{
    const char *name;
    bool twoParts;
    bool front;   // the front, or the whole portal
    bool backend; // the backend of the two parts
};

class PortalRestartTest : public PortalHotkeyBackendTest, public ::testing::WithParamInterface<PortalRestart>
{
};

INSTANTIATE_TEST_SUITE_P(Parts, PortalRestartTest,
                         ::testing::Values(PortalRestart{"Portal", false, true, false},
                                           PortalRestart{"Front", true, true, false},
                                           PortalRestart{"Backend", true, false, true},
                                           PortalRestart{"FrontAndBackend", true, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

// A portal that ends (killed, or crashed) takes the session with it, and the one that starts
// in its place knows nothing of it: meanwhile the shortcuts say they are gone, and once the
// portal is back the session opens again with the whole set, the keys changed meanwhile
// included, and presses reach Quillet again.
TEST_P(PortalRestartTest, WhileThePortalIsGoneTheShortcutsSaySoAndWhenItIsBackTheyAreBoundAgain)
{
    using State = HotkeyBinding::State;
    using Part = test::FakeShortcutPortal::Part;
    const PortalRestart &restart = GetParam();
    if (restart.twoParts)
        startPortalBackend();
    startPortal(restart.twoParts ? Part::Front : Part::Whole);
    PortalHotkeyBackend &hotkeys = makeBackend();
    QSignalSpy fired(&hotkeys, &GlobalHotkeyBackend::activated);
    hotkeys.registerHotkey(kWindow, 40, kControlOption);
    hotkeys.registerHotkey(kClipboard, 9, kControlOption);
    const HotkeyBinding windowBound{State::Active, QStringLiteral("CTRL+ALT+k")};
    const HotkeyBinding clipboardBound{State::Active, QStringLiteral("CTRL+ALT+v")};
    ASSERT_TRUE(test::waitUntil([&] { return bothAre(windowBound, clipboardBound); }));
    portal->pressKeys(QStringLiteral("toggle-window"));
    ASSERT_TRUE(test::waitUntil([&] { return fired.size() == 1; }));

    QSignalSpy changed(&hotkeys, &GlobalHotkeyBackend::bindingChanged);
    if (restart.front)
        portal.reset();
    if (restart.backend)
        portalBackend.reset();
    EXPECT_TRUE(test::waitUntil([&] { return bothAre({State::PortalGone}, {State::PortalGone}); }))
        << "the shortcuts still look bound while the portal is gone";
    EXPECT_GE(changed.size(), 2);
    // Other keys recorded meanwhile wait for the portal.
    hotkeys.unregisterHotkey(kClipboard);
    hotkeys.registerHotkey(kClipboard, 8, kControlOption);
    EXPECT_EQ(hotkeys.binding(kClipboard), HotkeyBinding{State::PortalGone});

    const qsizetype sessionsBefore = callsNamed(QStringLiteral("CreateSession ")).size();
    if (restart.backend)
        startPortalBackend();
    if (restart.front)
        startPortal(restart.twoParts ? Part::Front : Part::Whole);
    else
        ASSERT_TRUE(portal);
    // The desktop keeps the keys it took first (see above).
    ASSERT_TRUE(test::waitUntil([&] { return bothAre(windowBound, clipboardBound); }))
        << "the shortcuts were not bound again once the portal was back";
    EXPECT_GT(callsNamed(QStringLiteral("CreateSession ")).size(), sessionsBefore);
    EXPECT_EQ(described(log.createdNow().constLast()),
              (QStringList{"toggle-window|Show or hide the window|CTRL+ALT+k", "clipboard|Show the clipboard tab|CTRL+ALT+c"}));
    EXPECT_EQ(HotkeyLog::containing(QStringLiteral("shortcut portal is back")).size(), 1);
    EXPECT_TRUE(HotkeyLog::containing(QStringLiteral("are off")).isEmpty()) << HotkeyLog::lines().join(u'\n').toStdString();

    portal->pressKeys(QStringLiteral("clipboard"));
    ASSERT_TRUE(test::waitUntil([&] { return fired.size() == 2; })) << "a press after the portal came back was lost";
    EXPECT_EQ(fired.at(1).at(0).toUInt(), kClipboard);
}
