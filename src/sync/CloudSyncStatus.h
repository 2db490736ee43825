#pragma once

#include "platform/core/Timestamp.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillet {

// What the settings window shows of sync: whether it runs, whether an account is signed in, when
// the latest fetch or send went through and, until sync works again, why the latest call failed
// (one sentence for the user); which tabs are too large to sync; and whether, in this run of
// sync, the server turned out not to hold what this computer had synced with, so that its copy
// was made anew from this computer.
class CloudSyncStatus final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isRunning() const { return m_running; }
    bool isSignedIn() const { return m_signedIn; }
    std::optional<Timestamp> lastSync() const { return m_lastSync; }
    QString lastError() const { return m_lastError; }
    // The names of the tabs that stay on this device because they are too large to sync.
    QStringList tabsTooLarge() const { return m_tabsTooLarge; }
    bool serverCopyMadeAnew() const { return m_serverCopyMadeAnew; }

    // For the sync engine.
    void setRunning(bool running);
    void setSignedIn(bool signedIn);
    void setLastSync(Timestamp date);
    // Empty once sync works again.
    void setLastError(const QString &text);
    void setTabsTooLarge(const QStringList &names);
    void setServerCopyMadeAnew(bool madeAnew);

Q_SIGNALS:
    void changed();

private:
    bool m_running = false;
    bool m_signedIn = false;
    std::optional<Timestamp> m_lastSync;
    QString m_lastError;
    QStringList m_tabsTooLarge;
    bool m_serverCopyMadeAnew = false;
};

} // namespace quillet
