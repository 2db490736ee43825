/*
 * Runs dbus-daemon as a child process and takes the bus address from the first line it prints; the
 * destructor terminates it, or kills it if it does not end in time.
 */
#include "support/PrivateSessionBus.h"

#include "support/TestSupport.h"

namespace quillet::test {

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!waitForFinished(m_daemon)) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

QString PrivateSessionBus::configurationFile()
{
    return QStringLiteral(QUILLET_TEST_SUPPORT_DIR "/private-session-bus.conf");
}

bool PrivateSessionBus::start()
{
    // Without forking, the daemon stays the process that QProcess can terminate; descriptor 1 is
    // the standard output read below.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configurationFile(),
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted())
        return false;
    // An early exit ends the wait as well; the line is then empty and start() returns false.
    if (!waitUntil([&] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; }))
        return false;
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    return !m_address.isEmpty();
}

} // namespace quillet::test
