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
#include <set>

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
    // the desktop gave it none). They outlive the portal, as the desktop keeps them.
    std::map<QString, std::map<QString, QString>> components;
    // The sessions that the portal's front has, and those that its backend has, each with the
    // component it serves; a press reaches only a session that both have.
    std::set<QString> sessions;
    std::map<QString, QString> componentOfSession;
    // Whether a backend of its own is on the bus (where the portal runs in two parts).
    bool backendRunning = false;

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
//
// Like xdg-desktop-portal, the portal can also run in two parts, each a FakeShortcutPortal of
// its own: the front, which owns the portal's name and takes the calls, and a backend that
// serves them (KDE's), under a name of its own. Each part that starts knows no session. A
// front that starts again finds the backend still holding the session of the one before under
// the same path: the backend refuses the session, and the front then closes that one, as
// KDE's backend and xdg-desktop-portal do. A front whose backend has gone keeps its sessions,
// and refuses another one under the same path until the session is closed.
class FakeShortcutPortal final : public QThread
{
public:
    enum class Part {
        Whole,   // the portal in one process
        Front,   // the portal's name and calls; fails them while no backend runs
        Backend, // "org.freedesktop.impl.portal.desktop.fake"
    };

    FakeShortcutPortal(QString address, PortalLog &log, Part part = Part::Whole);
    ~FakeShortcutPortal() override;

    // Takes the portal's name on the bus; false when that failed.
    bool startAndWait();
    QDBusConnection bus() const;

    // The shortcut of the session was pressed at the desktop.
    void press(const QString &session, const QString &shortcutId);
    // The keys of the shortcut were pressed at the desktop: each session whose component has it
    // hears of it, if both parts of the portal have the session.
    void pressKeys(const QString &shortcutId);
    // Tells the session its component's shortcuts as they are now (ShortcutsChanged), as the
    // desktop does after the user changed them.
    void announceShortcuts(const QString &session);

protected:
    void run() override;

private:
    QString m_address;
    PortalLog &m_log;
    Part m_part;
    QSemaphore m_ready;
    bool m_ok = false;
};

} // namespace quillet::test
