/*
 * Stores what is shown of sync and emits changed() when a value really changes; setting the same
 * value again is silent. Each setter stores before it emits, so a slot called directly by the
 * signal already reads the new value.
 */
#include "sync/CloudSyncStatus.h"

namespace quillet {

void CloudSyncStatus::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT changed();
}

void CloudSyncStatus::setSignedIn(bool signedIn)
{
    if (m_signedIn == signedIn)
        return;
    m_signedIn = signedIn;
    Q_EMIT changed();
}

void CloudSyncStatus::setLastSync(Timestamp date)
{
    // A fetch that goes through clears no failure: a change the server refuses may still wait.
    if (m_lastSync == date)
        return;
    // An empty m_lastSync equals no date, so the first date gets here whatever it is.
    m_lastSync = date;
    Q_EMIT changed();
}

void CloudSyncStatus::setLastError(const QString &text)
{
    if (m_lastError == text)
        return;
    m_lastError = text;
    Q_EMIT changed();
}

void CloudSyncStatus::setTabsTooLarge(const QStringList &names)
{
    if (m_tabsTooLarge == names)
        return;
    m_tabsTooLarge = names;
    Q_EMIT changed();
}

void CloudSyncStatus::setServerCopyMadeAnew(bool madeAnew)
{
    if (m_serverCopyMadeAnew == madeAnew)
        return;
    m_serverCopyMadeAnew = madeAnew;
    Q_EMIT changed();
}

} // namespace quillet
