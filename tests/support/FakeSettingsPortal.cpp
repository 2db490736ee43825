/*
 * Serves a D-Bus object from a thread with its own bus connection and event loop. startAndWait()
 * blocks on a semaphore until run() has tried to register the object and the service name; after
 * that the loop answers Read calls until the destructor ends it. The colour scheme is shared
 * between the threads, so it is atomic: announce() writes it and the slot reads it through a
 * reference.
 */
#include "support/FakeSettingsPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace quillet::test {

namespace {

const QString kConnection = QStringLiteral("fake-settings-portal");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

class SettingsObject final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit SettingsObject(const std::atomic<uint> &colorScheme) : m_colorScheme(colorScheme) {}

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme"))
            return {};
        // Portals before version 2 of the interface wrap the value twice, as this one does.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(m_colorScheme.load())));
    }

private:
    const std::atomic<uint> &m_colorScheme;
};

} // namespace

FakeSettingsPortal::FakeSettingsPortal(QString busAddress, uint colorScheme)
    : m_address(std::move(busAddress)), m_colorScheme(colorScheme)
{
}

FakeSettingsPortal::~FakeSettingsPortal()
{
    // run() uses members of this object, so the thread must have ended before they are destroyed.
    quit();
    wait();
}

bool FakeSettingsPortal::startAndWait()
{
    start();
    m_ready.acquire();
    return m_ok;
}

void FakeSettingsPortal::announce(uint colorScheme)
{
    // Stored before the signal goes out, so a listener that answers the signal with a Read gets
    // the new value.
    m_colorScheme = colorScheme;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    // The signal wraps the value in one variant, where Read wraps it in two.
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(colorScheme));
    // Looks up by name the connection that run() opened, so startAndWait() has to come first.
    QDBusConnection(kConnection).send(signal);
}

void FakeSettingsPortal::run()
{
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, kConnection);
        SettingsObject settings(m_colorScheme);
        m_ok = bus.registerObject(kPath, &settings, QDBusConnection::ExportAllSlots)
               && bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        // Released on failure too, or startAndWait() would hang; m_ok is written before this, so
        // the waiting thread reads the final value.
        m_ready.release();
        exec();
        bus.unregisterObject(kPath);
    }
    // The inner block has ended by now: Qt closes a connection only once the last QDBusConnection
    // referring to it is gone.
    QDBusConnection::disconnectFromBus(kConnection);
}

} // namespace quillet::test

#include "FakeSettingsPortal.moc"
