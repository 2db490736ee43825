/*
 * Checks how PortalSystemAppearance chooses dark or light: from the settings portal's
 * color-scheme, or from the palette when the portal gives no preference. The value reaches it in
 * three ways: a blocking read from a portal served on another thread, a direct call of
 * onSettingChanged, and a fake portal on a private session bus. Connections are registered by name
 * for the whole process, so a test that opens one ends the appearance's scope first and then
 * disconnects the name, leaving it free for the next use.
 */
#include "platform/portal/PortalSystemAppearance.h"

#include "support/FakeSettingsPortal.h"
#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVariant>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Adds one variant layer per call, so nesting it builds the doubly wrapped values that some
// portals send.
QVariant wrapped(const QVariant &value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

// The settings portal on a private peer-to-peer bus, served from a thread of its own so that
// the appearance's blocking first read gets its answer.
class FakePortal final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakePortal(QVariant colorScheme) : m_colorScheme(std::move(colorScheme)) {}

public Q_SLOTS:
    // Callable over the bus because it is a slot and the object is registered with ExportAllSlots.
    // The return type is one variant layer and wrapped() adds the second, so a scheme of 1 arrives
    // as a variant holding a variant holding 1.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme"))
            return {};
        // Portals before version 2 of the interface wrap the value twice.
        return QDBusVariant(wrapped(m_colorScheme));
    }

private:
    QVariant m_colorScheme;
};

// Call startAndWaitForAddress() once, then quit() and wait() before destruction, since destroying
// a running QThread aborts the program.
class PortalThread final : public QThread
{
public:
    explicit PortalThread(QVariant colorScheme) : m_colorScheme(std::move(colorScheme)) {}

    // The semaphore starts at zero, so acquire() blocks until run() has stored the address; that
    // ordering is why m_address needs no lock.
    QString startAndWaitForAddress()
    {
        start();
        m_ready.acquire();
        return m_address;
    }

protected:
    // The portal and the server are created here, not in the constructor, so that they belong to
    // this thread and its event loop serves them while the test's thread is blocked.
    void run() override
    {
        FakePortal portal(m_colorScheme);
        QDBusServer server;
        QString serverSide;
        QObject::connect(&server, &QDBusServer::newConnection, &server, [&](const QDBusConnection &connection) {
            // The signal passes a const reference and registerObject() is not const; the copy
            // refers to the same connection.
            QDBusConnection(connection).registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                                       QDBusConnection::ExportAllSlots);
            serverSide = connection.name();
        });
        m_address = server.address();
        m_ready.release();
        exec();
        // Stays empty if no client ever connected, and then there is nothing to disconnect.
        if (!serverSide.isEmpty())
            QDBusConnection::disconnectFromPeer(serverSide);
    }

private:
    QVariant m_colorScheme;
    QString m_address;
    QSemaphore m_ready;
};

// Finds the slot by name at run time, so renaming it or changing its parameters still compiles. In
// the same thread the call is direct, and its effect can be checked as soon as it returns.
void settingChanged(SystemAppearance &appearance, const char *key, uint value)
{
    QMetaObject::invokeMethod(&appearance, "onSettingChanged", Q_ARG(QString, QStringLiteral("org.freedesktop.appearance")),
                              Q_ARG(QString, QString::fromUtf8(key)), Q_ARG(QDBusVariant, QDBusVariant(value)));
}

} // namespace

TEST(PortalSystemAppearance, ReadsTheColorSchemeValue)
{
    // No preference is nullopt, expected for 0, for the unknown 7, for an invalid value and for
    // the string "1", which must not be converted to a number. One and two layers of wrapping give
    // the same answer as the bare value.
    const std::pair<QVariant, std::optional<bool>> cases[] = {
        {QVariant(1u), true},
        {QVariant(2u), false},
        {QVariant(0u), std::nullopt},
        {QVariant(7u), std::nullopt},
        {wrapped(QVariant(1u)), true},
        {wrapped(wrapped(QVariant(2u))), false},
        {QVariant(QStringLiteral("1")), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto &[value, dark] : cases)
        EXPECT_EQ(PortalSystemAppearance::prefersDarkFromColorScheme(value), dark) << qPrintable(value.typeName());
}

TEST(PortalSystemAppearance, WithoutABusFollowsThePalette)
{
    // A name that was never connected gives a QDBusConnection that is not connected, which is how
    // these tests do without a bus.
    const PortalSystemAppearance appearance(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_EQ(appearance.prefersDark(), PortalSystemAppearance::paletteIsDark());
}

TEST(PortalSystemAppearance, ReadsThePortalsColorScheme)
{
    // Both schemes are tried because a palette fallback could match one of them by chance, but not
    // both.
    for (const auto &[scheme, dark] : {std::pair{1u, true}, std::pair{2u, false}}) {
        PortalThread portal{QVariant(scheme)};
        const QString address = portal.startAndWaitForAddress();
        {
            const PortalSystemAppearance appearance(QDBusConnection::connectToPeer(address, QStringLiteral("portal-client")));
            EXPECT_EQ(appearance.prefersDark(), dark) << scheme;
        }
        // The second pass uses this name again, and connectToPeer() would return the old
        // connection if it were still registered.
        QDBusConnection::disconnectFromPeer(QStringLiteral("portal-client"));
        portal.quit();
        portal.wait();
    }
}

// The portal's change signal, as the session bus delivers it.
TEST(PortalSystemAppearance, FollowsThePortalsChanges)
{
    PortalSystemAppearance appearance(QDBusConnection(QStringLiteral("no-such-connection")));
    QSignalSpy changed(&appearance, &SystemAppearance::changed);

    settingChanged(appearance, "color-scheme", 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(appearance.prefersDark());

    // Other settings and repeated values change nothing.
    settingChanged(appearance, "accent-color", 2);
    settingChanged(appearance, "color-scheme", 1);
    EXPECT_EQ(changed.count(), 1);

    settingChanged(appearance, "color-scheme", 2);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(appearance.prefersDark());

    // "No preference" hands the decision back to the palette.
    settingChanged(appearance, "color-scheme", 0);
    // A third signal is expected whatever the palette: if it is light, the answer is false both
    // before and after the step from 2 to 0.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(appearance.prefersDark(), PortalSystemAppearance::paletteIsDark());
}

// The desktop's switch comes as the portal's signal on the session bus, whether the portal ran
// before Quillet started or came up later (portals start on demand).
TEST(PortalSystemAppearance, FollowsThePortalsSignalOnTheSessionBus)
{
    for (const bool portalFirst : {true, false}) {
        SCOPED_TRACE(portalFirst ? "the portal runs at the start" : "the portal comes up later");
        // A new daemon for each pass keeps names from the previous one off the bus. It is declared
        // before the portal so that it outlives it.
        test::PrivateSessionBus daemon;
        ASSERT_TRUE(daemon.start()) << "dbus-daemon did not start";
        test::FakeSettingsPortal portal(daemon.address(), 2);
        if (portalFirst) {
            ASSERT_TRUE(portal.startAndWait());
        }
        {
            PortalSystemAppearance appearance(QDBusConnection::connectToBus(daemon.address(), QStringLiteral("quillet")));
            QSignalSpy changed(&appearance, &SystemAppearance::changed);
            if (!portalFirst) {
                ASSERT_TRUE(portal.startAndWait());
            } else {
                // Checked only when the portal was already running; otherwise the palette decides
                // at this point.
                EXPECT_FALSE(appearance.prefersDark());
            }

            portal.announce(1);
            EXPECT_TRUE(test::waitUntil([&] { return appearance.prefersDark(); })) << "the switch to dark was missed";
            // One signal in both passes: a late portal that comes up with 2 must not add one of
            // its own.
            EXPECT_EQ(changed.count(), 1);
            portal.announce(2);
            EXPECT_TRUE(test::waitUntil([&] { return !appearance.prefersDark(); })) << "the switch to light was missed";
            EXPECT_EQ(changed.count(), 2);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("quillet"));
    }
}

// At login the desktop may start Quillet before its settings portal: its colour scheme is
// taken as soon as its name appears on the bus, without waiting for a change signal.
TEST(PortalSystemAppearance, APortalThatComesUpAfterTheStartIsRead)
{
    // On a dark desktop the answer would be true from the start, and the portal's arrival could
    // not be seen.
    ASSERT_FALSE(PortalSystemAppearance::paletteIsDark()) << "the test's desktop is light";
    test::PrivateSessionBus daemon;
    ASSERT_TRUE(daemon.start()) << "dbus-daemon did not start";
    {
        PortalSystemAppearance appearance(QDBusConnection::connectToBus(daemon.address(), QStringLiteral("quillet")));
        EXPECT_FALSE(appearance.prefersDark());
        QSignalSpy changed(&appearance, &SystemAppearance::changed);

        test::FakeSettingsPortal portal(daemon.address(), 1);
        ASSERT_TRUE(portal.startAndWait());
        // Nothing has been announced yet, so dark can only come from reading the portal after it
        // appeared.
        EXPECT_TRUE(test::waitUntil([&] { return appearance.prefersDark(); })) << "the dark desktop was missed";
        EXPECT_EQ(changed.count(), 1);

        // And it is followed from then on.
        portal.announce(2);
        EXPECT_TRUE(test::waitUntil([&] { return !appearance.prefersDark(); })) << "the switch to light was missed";
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("quillet"));
}

// Without a portal the desktop's palette decides: the one it has, not the palette that the
// application has set since (the editor theme's, dark after the user chose Dark).
TEST(PortalSystemAppearance, WithoutAPortalTheDesktopsPaletteDecidesNotTheApplicationsOwn)
{
    // The application palette is global, so it is put back at the end for the tests that follow.
    const QPalette before = QGuiApplication::palette();
    ASSERT_FALSE(PortalSystemAppearance::paletteIsDark()) << "the test's desktop is light";
    const PortalSystemAppearance appearance(QDBusConnection(QStringLiteral("no-such-connection")));
    QPalette own(QColor(0x30, 0x30, 0x30));
    own.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    own.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(own);

    EXPECT_FALSE(PortalSystemAppearance::paletteIsDark());
    EXPECT_FALSE(appearance.prefersDark());
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), QColor(0x20, 0x20, 0x20))
        << "reading the desktop's leaves the application's palette as it was";
    QApplication::setPalette(before);
}

// Qt tells every window when the desktop's theme changes: the palette is read again, once.
TEST(PortalSystemAppearance, WithoutAPortalFollowsTheDesktopsThemeChange)
{
    // The reader passed to the constructor captures these two by reference, so they are declared
    // before the appearance and outlive it.
    bool desktopIsDark = false;
    int reads = 0;
    PortalSystemAppearance appearance(QDBusConnection(QStringLiteral("no-such-connection")), [&] {
        ++reads;
        return desktopIsDark;
    });
    QSignalSpy changed(&appearance, &SystemAppearance::changed);
    QWidget first;
    QWidget second;
    // Forces the native window to be created; a widget that was never shown has a null
    // windowHandle() until then.
    first.winId();
    second.winId();
    // Tells both windows, then waits for a read beyond the count taken beforehand, so a read made
    // during sendEvent() counts as well.
    const auto themeChanges = [&] {
        const int before = reads;
        for (QWidget *window : {&first, &second}) {
            QEvent themeChange(QEvent::ThemeChange);
            QCoreApplication::sendEvent(window->windowHandle(), &themeChange);
        }
        return test::waitUntil([&] { return reads > before; });
    };

    desktopIsDark = true;
    ASSERT_TRUE(themeChanges());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(appearance.prefersDark());
    const int readsAfterOneChange = reads;
    // Gives a second read, queued for the other window, time to show up in the count.
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(reads, readsAfterOneChange) << "one read for all the windows told";

    // Waiting for the read first means the unchanged signal count shows that the values were
    // compared, not that the read is still to come.
    ASSERT_TRUE(themeChanges());
    EXPECT_EQ(changed.count(), 1) << "the same palette again is no change";

    desktopIsDark = false;
    ASSERT_TRUE(themeChanges());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(appearance.prefersDark());
}

#include "SystemAppearanceTest.moc"
