#include "platform/portal/PortalSystemAppearance.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVariant>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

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

class PortalThread final : public QThread
{
public:
    explicit PortalThread(QVariant colorScheme) : m_colorScheme(std::move(colorScheme)) {}

    QString startAndWaitForAddress()
    {
        start();
        m_ready.acquire();
        return m_address;
    }

protected:
    void run() override
    {
        FakePortal portal(m_colorScheme);
        QDBusServer server;
        QString serverSide;
        QObject::connect(&server, &QDBusServer::newConnection, &server, [&](const QDBusConnection &connection) {
            QDBusConnection(connection).registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                                       QDBusConnection::ExportAllSlots);
            serverSide = connection.name();
        });
        m_address = server.address();
        m_ready.release();
        exec();
        if (!serverSide.isEmpty())
            QDBusConnection::disconnectFromPeer(serverSide);
    }

private:
    QVariant m_colorScheme;
    QString m_address;
    QSemaphore m_ready;
};

void settingChanged(SystemAppearance &appearance, const char *key, uint value)
{
    QMetaObject::invokeMethod(&appearance, "onSettingChanged", Q_ARG(QString, QStringLiteral("org.freedesktop.appearance")),
                              Q_ARG(QString, QString::fromUtf8(key)), Q_ARG(QDBusVariant, QDBusVariant(value)));
}

} // namespace

TEST(PortalSystemAppearance, ReadsTheColorSchemeValue)
{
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
    const PortalSystemAppearance appearance(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_EQ(appearance.prefersDark(), PortalSystemAppearance::paletteIsDark());
}

TEST(PortalSystemAppearance, ReadsThePortalsColorScheme)
{
    for (const auto &[scheme, dark] : {std::pair{1u, true}, std::pair{2u, false}}) {
        PortalThread portal{QVariant(scheme)};
        const QString address = portal.startAndWaitForAddress();
        {
            const PortalSystemAppearance appearance(QDBusConnection::connectToPeer(address, QStringLiteral("portal-client")));
            EXPECT_EQ(appearance.prefersDark(), dark) << scheme;
        }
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
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(appearance.prefersDark(), PortalSystemAppearance::paletteIsDark());
}

#include "SystemAppearanceTest.moc"
