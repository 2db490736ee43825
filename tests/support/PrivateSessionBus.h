#pragma once

#include <QProcess>
#include <QString>

namespace quillet::test {

// A D-Bus session bus of a test's own. Its configuration lists no service folders, so the bus
// starts none of the services installed on the machine: on a desktop, a plain
// `dbus-daemon --session` would start the real desktop portal (or dconf, or a keyring) as soon
// as a test asks for its name, and the test would talk to it instead of its own fake.
class PrivateSessionBus final
{
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Starts the daemon and waits for its address; false when it did not come up.
    bool start();
    QString address() const { return m_address; }

    // The configuration the daemon runs with.
    static QString configurationFile();

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace quillet::test
