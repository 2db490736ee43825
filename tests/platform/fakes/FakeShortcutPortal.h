#pragma once

#include "platform/portal/PortalHotkeyBackend.h"

#include <QDBusConnection>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThread>

#include <map>

namespace quillet::test {

enum class PortalKind {
    Kde,        // registers from CreateSession's "shortcuts"; BindShortcuts changes nothing
    Documented, // registers through BindShortcuts only
};

// What the fake portal was asked, in order, and what it keeps; shared with its thread.
struct PortalLog
{
    QMutex mutex;
    PortalKind kind = PortalKind::Kde;
    uint answerToCreate = 0;
    // Keys are described as KDE's System Settings names them ("Ctrl+Alt+K"), not in the notation
    // they were offered in ("CTRL+ALT+k").
    bool describesKeysAsKde = false;
    QStringList calls;
    QList<QList<PortalShortcut>> created;
    QList<QList<PortalShortcut>> bound;
    // The desktop's shortcut components, named after the session token: id to keys ("" when
    // the desktop gave it none).
    std::map<QString, std::map<QString, QString>> components;
    std::map<QString, QString> componentOfSession;

    QStringList callsNow();
    QList<QList<PortalShortcut>> boundNow();
    QList<QList<PortalShortcut>> createdNow();
    std::map<QString, std::map<QString, QString>> componentsNow();
    // Gives a shortcut of a component other keys, as the user does in the desktop's settings.
    void setKeys(const QString &component, const QString &shortcutId, const QString &keys);
};

// The desktop's GlobalShortcuts portal on a private session bus (a real dbus-daemon), served
// from a thread of its own so that a blocking look for the portal gets its answer. It keeps the
// shortcuts as KDE Plasma 5.27 to 6.0 does: in one component per session token, which outlives
// the sessions (the user's keys stay there across runs), and a shortcut keeps the keys it was
// first given; KDE registers the shortcuts sent with CreateSession and its BindShortcuts changes
// nothing (it opens System Settings). A portal as documented registers only through
// BindShortcuts. Each answer lists the component's shortcuts with their keys.
class FakeShortcutPortal final : public QThread
{
public:
    FakeShortcutPortal(QString address, PortalLog &log);
    ~FakeShortcutPortal() override;

    // Takes the portal's name on the bus; false when that failed.
    bool startAndWait();
    QDBusConnection bus() const;

    // The shortcut of the session was pressed at the desktop.
    void press(const QString &session, const QString &shortcutId);
    // Tells the session its component's shortcuts as they are now (ShortcutsChanged), as the
    // desktop does after the user changed them.
    void announceShortcuts(const QString &session);

protected:
    void run() override;

private:
    QString m_address;
    PortalLog &m_log;
    QSemaphore m_ready;
    bool m_ok = false;
};

} // namespace quillet::test
