// Global shortcuts through the desktop's shortcut portal: the D-Bus conversation with a fake
// portal that owns the portal's name on a private session bus (a real dbus-daemon), served from
// a thread of its own so that the blocking look for the portal gets its answer.
#include "platform/PortalHotkeyBackend.h"

#include "platform/DesktopBackends.h"
#include "platform/NullHotkeyBackend.h"

#include "model/ShortcutKeys.h"
#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace quillet;

namespace {

// The fake claims the real portal's name and path, since the backend looks for it there.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSessions = QStringLiteral("/org/freedesktop/portal/desktop/session");

constexpr quint32 kWindow = 1;
constexpr quint32 kClipboard = 2;
constexpr std::uint64_t kControlOption = ShortcutKeys::kControl | ShortcutKeys::kOption;

// Ties the numeric ids that the hotkeys are registered under to the ids and descriptions that the
// portal sees. An id with no entry here, such as 7, can't be registered.
const std::map<quint32, PortalHotkeyBackend::Purpose> kPurposes{
    {kWindow, {QStringLiteral("toggle-window"), QStringLiteral("Show or hide the window")}},
    {kClipboard, {QStringLiteral("clipboard"), QStringLiteral("Show the clipboard tab")}},
};

// What the fake portal was asked, in order.
struct PortalLog
{
    // Guards the lists, which the portal's thread fills while the test's thread reads them.
    QMutex mutex;
    QStringList calls;
    QList<QList<PortalShortcut>> bound;
    // The response code for CreateSession, where 0 means success. Set it before the portal starts.
    uint answerToCreate = 0;

    // Returns a copy made under the lock, so the caller can go through it while the portal logs
    // more.
    QStringList callsNow()
    {
        QMutexLocker lock(&mutex);
        return calls;
    }
    QList<QList<PortalShortcut>> boundNow()
    {
        QMutexLocker lock(&mutex);
        return bound;
    }
};

// Plays the portal's side of the shortcut interface: it logs each call, returns a request handle
// and sends the outcome later as a signal. It lives in the portal's thread, and its slots run
// there.
class FakeShortcutPortal final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    FakeShortcutPortal(QDBusConnection bus, PortalLog &log) : m_bus(std::move(bus)), m_log(log) {}
    uint version() const { return 1; }

public Q_SLOTS:
    // The session's path is made of the caller's bus name and the token it chose: ":1.5" with the
    // token "abc" gives ".../session/1_5/abc". QtDBus fills in the trailing message parameter
    // itself, and it is no part of the D-Bus signature.
    QDBusObjectPath CreateSession(const QVariantMap &options, const QDBusMessage &message)
    {
        QMutexLocker lock(&m_log.mutex);
        const QString token = options.value(QStringLiteral("session_handle_token")).toString();
        const QString session = kSessions + u'/' + escaped(message.service()) + u'/' + token;
        m_log.calls.append(QStringLiteral("CreateSession"));
        return answer(message, options, m_log.answerToCreate, {{QStringLiteral("session_handle"), session}});
    }

    // The type spelt in full: QtDBus finds it by the name that moc records.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath &session, const QList<quillet::PortalShortcut> &shortcuts,
                                  const QString &, const QVariantMap &options, const QDBusMessage &message)
    {
        // Binding succeeds whatever the session or the shortcuts are; the tests judge the logged
        // values instead.
        QMutexLocker lock(&m_log.mutex);
        m_log.calls.append(QStringLiteral("BindShortcuts ") + session.path());
        m_log.bound.append(shortcuts);
        return answer(message, options, 0, {});
    }

private:
    // Turns a unique bus name into a path element, as portals do: ":1.42" becomes "1_42".
    static QString escaped(QString name) { return name.remove(u':').replace(u'.', u'_'); }

    // The request's handle at once, its answer a moment later, as a portal does.
    QDBusObjectPath answer(const QDBusMessage &message, const QVariantMap &options, uint response, QVariantMap results)
    {
        // The caller can work out this path from its own name and token, and so can listen for the
        // response before it makes the call.
        const QString request = kPath + QStringLiteral("/request/") + escaped(message.service()) + u'/'
                                + options.value(QStringLiteral("handle_token")).toString();
        // The timer fires on a later turn of this thread's loop, after the slot has returned its
        // handle. With this object as context, a response still waiting is dropped if the portal
        // goes away.
        QTimer::singleShot(0, this, [this, request, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << response << results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(request);
    }

    QDBusConnection m_bus;
    PortalLog &m_log;
};

// The sessions' Close calls, under any session path.
class FakeSessions final : public QDBusVirtualObject
{
public:
    explicit FakeSessions(PortalLog &log) : m_log(log) {}
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        {
            // The inner scope releases the lock before the reply is sent. An entry reads "Close
            // /path/of/session", which is the form the tests look for.
            QMutexLocker lock(&m_log.mutex);
            m_log.calls.append(message.member() + u' ' + message.path());
        }
        connection.send(message.createReply());
        // True tells QtDBus that the message is dealt with, so it sends no error of its own.
        return true;
    }

private:
    PortalLog &m_log;
};

// Runs the fake portal with an event loop and a bus connection of its own. Without that, a
// blocking call from the test's thread would wait for an answer that the same thread had to give.
class PortalThread final : public QThread
{
public:
    PortalThread(QString address, PortalLog &log) : m_address(std::move(address)), m_log(log) {}
    ~PortalThread() override
    {
        // The loop must end and the thread finish before the members that it uses are destroyed.
        quit();
        wait();
    }

    bool startAndWait()
    {
        start();
        // Waits until the portal is registered or has failed to be. The result is written before
        // the semaphore is released, so reading it after this line is in order.
        m_ready.acquire();
        return m_ok;
    }
    // Looks up the connection that the thread opened under this name, so it is of use only once
    // startAndWait has returned.
    QDBusConnection bus() const { return QDBusConnection(QStringLiteral("fake-portal")); }

protected:
    void run() override
    {
        {
            // QtDBus can't unpack the shortcut list of a BindShortcuts call until both types are
            // registered.
            qDBusRegisterMetaType<PortalShortcut>();
            qDBusRegisterMetaType<QList<PortalShortcut>>();
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("fake-portal"));
            // Created here and not in the constructor, so that the objects belong to this thread
            // and their slots are served by its loop.
            FakeShortcutPortal portal(bus, m_log);
            FakeSessions sessions(m_log);
            // The name is claimed last: whoever sees the portal on the bus then finds its objects
            // in place.
            m_ok = bus.registerObject(kPath, &portal, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
                   && bus.registerVirtualObject(kSessions, &sessions, QDBusConnection::SubPath)
                   && bus.registerService(kService);
            m_ready.release();
            exec();
            // The objects leave the bus before they are destroyed at the end of the scope. The
            // scope also ends the local connection handle before the connection is closed by name.
            bus.unregisterObject(kPath);
            bus.unregisterObject(kSessions);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

private:
    QString m_address;
    PortalLog &m_log;
    QSemaphore m_ready;
    bool m_ok = false;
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
        // The backend goes first, while its bus and the portal still exist. The connection is
        // closed by name last, so that the next test can open a new one under the same name.
        backend.reset();
        portal.reset();
        bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("quillet"));
    }

    void startPortal()
    {
        portal = std::make_unique<PortalThread>(address, log);
        ASSERT_TRUE(portal->startAndWait());
    }

    PortalHotkeyBackend &makeBackend()
    {
        backend = std::make_unique<PortalHotkeyBackend>(*bus, kPurposes);
        return *backend;
    }

    // The session that the last CreateSession opened, once its shortcuts are bound.
    QString waitForBinding(qsizetype binds)
    {
        // The count is of the binds since the test began, so a second binding is awaited with 2.
        // An entry "BindShortcuts /a/b" yields "/a/b", and a timeout yields an empty string.
        const auto bindCalls = [&] { return log.callsNow().filter(QStringLiteral("BindShortcuts ")); };
        if (!test::waitUntil([&] { return bindCalls().size() == binds; }))
            return {};
        return bindCalls().constLast().section(u' ', 1);
    }

    void pressAtPortal(const QString &session, const QString &shortcutId)
    {
        // The signal leaves on the portal's own connection, so it comes from the owner of the
        // portal's name.
        QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                                         QStringLiteral("Activated"));
        // The types form the signal's signature: session path, shortcut id, 64-bit time and
        // options. The time is arbitrary.
        signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcutId << qulonglong(1234) << QVariantMap();
        portal->bus().send(signal);
    }

    // Declared first and so destroyed last, after everything that is connected to it.
    test::PrivateSessionBus daemon;
    QString address;
    std::optional<QDBusConnection> bus;
    PortalLog log;
    std::unique_ptr<PortalThread> portal;
    std::unique_ptr<PortalHotkeyBackend> backend;
};

} // namespace

TEST(PortalHotkeyBackend, TriggersAreOfferedInThePortalsNotation)
{
    // The key codes and modifier bits are the ones the settings hold. Option comes out as ALT and
    // Command as LOGO, and a key with no counterpart gives an empty trigger.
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

TEST_F(PortalHotkeyBackendTest, BothShortcutsAreBoundInOneSessionAndOnlyThatSessionsPressesFire)
{
    startPortal();
    PortalHotkeyBackend &hotkeys = makeBackend();
    QSignalSpy fired(&hotkeys, &GlobalHotkeyBackend::activated);
    ASSERT_TRUE(hotkeys.registerHotkey(kWindow, 40, kControlOption));
    ASSERT_TRUE(hotkeys.registerHotkey(kClipboard, 9, ShortcutKeys::kCommand | ShortcutKeys::kShift));

    const QString session = waitForBinding(1);
    ASSERT_FALSE(session.isEmpty());
    // Two registrations made without a turn of the event loop between them share one session.
    EXPECT_EQ(log.callsNow().filter(QStringLiteral("CreateSession")).size(), 1);
    QStringList bound;
    for (const PortalShortcut &shortcut : log.boundNow().constFirst()) {
        bound.append(shortcut.id + u'|' + shortcut.properties.value(QStringLiteral("description")).toString() + u'|'
                     + shortcut.properties.value(QStringLiteral("preferred_trigger")).toString());
    }
    EXPECT_EQ(bound, (QStringList{"toggle-window|Show or hide the window|CTRL+ALT+k",
                                  "clipboard|Show the clipboard tab|SHIFT+LOGO+v"}));

    // The two presses that must be ignored go first. Signals from one sender arrive in order, so
    // both have been handled by the time the two good ones have fired.
    pressAtPortal(QStringLiteral("/org/freedesktop/portal/desktop/session/other/app"), QStringLiteral("clipboard"));
    pressAtPortal(session, QStringLiteral("unknown"));
    pressAtPortal(session, QStringLiteral("clipboard"));
    pressAtPortal(session, QStringLiteral("toggle-window"));
    ASSERT_TRUE(test::waitUntil([&] { return fired.size() == 2; }));
    // Leaves time for a surplus activation to show up before the count is checked again.
    test::processEventsFor(std::chrono::milliseconds(50));
    ASSERT_EQ(fired.size(), 2);
    EXPECT_EQ(fired.at(0).at(0).toUInt(), kClipboard);
    EXPECT_EQ(fired.at(1).at(0).toUInt(), kWindow);
}

TEST_F(PortalHotkeyBackendTest, NewSettingsCloseTheSessionAndBindEverythingInOneNewSession)
{
    startPortal();
    PortalHotkeyBackend &hotkeys = makeBackend();
    QSignalSpy fired(&hotkeys, &GlobalHotkeyBackend::activated);
    hotkeys.registerHotkey(kWindow, 40, kControlOption);
    hotkeys.registerHotkey(kClipboard, 9, kControlOption);
    const QString first = waitForBinding(1);
    ASSERT_FALSE(first.isEmpty());

    // What the hotkey manager does when the settings change.
    hotkeys.unregisterHotkey(kWindow);
    hotkeys.unregisterHotkey(kClipboard);
    // Only the window's key changes, from k to j, yet the clipboard shortcut has to be bound again
    // too, since the old session goes as a whole.
    hotkeys.registerHotkey(kWindow, 38, kControlOption);
    hotkeys.registerHotkey(kClipboard, 9, kControlOption);
    const QString second = waitForBinding(2);
    ASSERT_FALSE(second.isEmpty());
    // The fake builds the path from the caller's token, so different paths mean that the backend
    // chose a new token.
    EXPECT_NE(first, second);
    EXPECT_EQ(log.callsNow().filter(QStringLiteral("CreateSession")).size(), 2);
    EXPECT_TRUE(log.callsNow().contains(QStringLiteral("Close ") + first));
    EXPECT_EQ(log.boundNow().constLast().constFirst().properties.value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("CTRL+ALT+j"));

    // A press that still names the closed session must not fire, though its shortcut id is bound
    // again in the new one.
    pressAtPortal(first, QStringLiteral("toggle-window"));
    pressAtPortal(second, QStringLiteral("clipboard"));
    ASSERT_TRUE(test::waitUntil([&] { return fired.size() == 1; }));
    test::processEventsFor(std::chrono::milliseconds(50));
    ASSERT_EQ(fired.size(), 1);
    EXPECT_EQ(fired.at(0).at(0).toUInt(), kClipboard);

    // With nothing left to bind, the session closes and no new one opens.
    hotkeys.unregisterHotkey(kWindow);
    hotkeys.unregisterHotkey(kClipboard);
    EXPECT_TRUE(test::waitUntil([&] { return log.callsNow().contains(QStringLiteral("Close ") + second); }));
    EXPECT_EQ(log.callsNow().filter(QStringLiteral("CreateSession")).size(), 2);
}

TEST_F(PortalHotkeyBackendTest, ASessionTheDesktopRefusesBindsNothing)
{
    // A code other than 0 refuses the session. It is set before the portal's thread exists, so it
    // needs no lock.
    log.answerToCreate = 2;
    startPortal();
    PortalHotkeyBackend &hotkeys = makeBackend();
    // Registering succeeds even so, because the refusal arrives later, in the response signal.
    EXPECT_TRUE(hotkeys.registerHotkey(kWindow, 40, kControlOption));
    ASSERT_TRUE(test::waitUntil([&] { return log.callsNow().contains(QStringLiteral("CreateSession")); }));
    test::processEventsFor(std::chrono::milliseconds(200));
    // Comparing the whole log rules out a bind as well as a second attempt at a session.
    EXPECT_EQ(log.callsNow(), QStringList{"CreateSession"});
}

TEST_F(PortalHotkeyBackendTest, AnIdWithoutAPurposeOrAKeyIsRefusedAtOnce)
{
    startPortal();
    PortalHotkeyBackend &hotkeys = makeBackend();
    // The first has a usable key but no purpose, the second a purpose but a key without a trigger.
    EXPECT_FALSE(hotkeys.registerHotkey(7, 40, kControlOption));
    EXPECT_FALSE(hotkeys.registerHotkey(kWindow, 63, kControlOption));
    test::processEventsFor(std::chrono::milliseconds(100));
    // A refused registration must not open a session either.
    EXPECT_EQ(log.callsNow(), QStringList{});
}

TEST_F(PortalHotkeyBackendTest, AWaylandSessionTakesThePortalWhereTheDesktopHasOne)
{
    // The application's bus is the session bus of the environment; this test is its only user.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    qputenv("XDG_SESSION_TYPE", "wayland");
    // The same call is made before and after the portal starts, so its presence alone decides
    // between the two backends.
    EXPECT_NE(dynamic_cast<NullHotkeyBackend *>(desktop::createHotkeyBackend(kPurposes).get()), nullptr);
    startPortal();
    EXPECT_NE(dynamic_cast<PortalHotkeyBackend *>(desktop::createHotkeyBackend(kPurposes).get()), nullptr);
    qunsetenv("XDG_SESSION_TYPE");
}

#include "PortalHotkeyBackendTest.moc"
