#pragma once

#include "platform/desktop/GlobalHotkeyBackend.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>

#include <map>
#include <set>
#include <vector>

class QDBusMessage;

namespace quillet {

// One shortcut as the GlobalShortcuts portal takes and gives it: its id and its properties
// ("description", "preferred_trigger", "trigger_description").
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);

// Global shortcuts through the desktop's GlobalShortcuts portal (org.freedesktop.portal.
// GlobalShortcuts), the one way to have them in a Wayland session, where no program may grab
// keys. The desktop may ask the user to confirm or change the keys, so whether a combination
// is had is only known later, and a refusal is logged then.
//
// One session serves the whole run, under the same session token in every run: KDE Plasma
// (5.27 to 6.0) names the shortcuts' component after that token and keeps the user's keys
// there, so a new token would leave the old keys held by a component nobody listens to. The
// shortcuts travel with CreateSession as well, since that is where Plasma registers them (its
// BindShortcuts only opens System Settings); ListShortcuts then tells which ones the desktop
// has, and only the others go to BindShortcuts. A shortcut that the session was not opened
// with (one recorded while Quillet runs) opens the session anew, with the whole set, for the
// same reason. Registrations within one turn of the event
// loop are taken together, and the desktop hears only of a shortcut that is new or whose keys
// changed: re-registering the same set asks nothing. A shortcut unregistered stays with the
// desktop (the portal cannot take one back) but no longer fires.
//
// What the desktop answered is each shortcut's binding: the keys it bound (which may not be
// the ones offered: Plasma keeps the keys it took first, and the user changes them in System
// Settings), none, or that it did not take the shortcut at all (as where xdg-desktop-portal
// falls back to KDE's portal outside Plasma, which refuses every session); the desktop's
// later changes (ShortcutsChanged) are taken in as well.
//
// The portal's name on the bus is followed, and so are the names of its backends. A portal
// that ends (or crashes) takes the session with it, and the one that starts in its place knows
// nothing of it; the same goes for the backend that serves global shortcuts (KDE's), which
// the portal calls for them. While either is gone, so are the shortcuts (PortalGone); once it
// is back, the session opens again with the whole set. Made before any portal is there (at
// login, on a bus that cannot start it on demand), this says the desktop has no global
// shortcuts (NoShortcuts) until a portal that offers them appears, and then binds them.
class PortalHotkeyBackend final : public GlobalHotkeyBackend
{
    Q_OBJECT

public:
    // What the desktop shows the user for a registration id.
    struct Purpose
    {
        QString shortcutId;  // stable across runs, so the desktop keeps the user's choice
        QString description; // what pressing it does
    };
    // Whether a portal with global shortcuts is on the bus as the backend is made (isAvailable).
    enum class Portal { OnBus, NotYet };

    PortalHotkeyBackend(QDBusConnection bus, std::map<quint32, Purpose> purposes, Portal portal = Portal::OnBus,
                        QObject *parent = nullptr);
    ~PortalHotkeyBackend() override;

    // Whether the bus has a portal with the GlobalShortcuts interface.
    static bool isAvailable(const QDBusConnection &bus);
    // The trigger the desktop is offered for a stored combination, in the portal's notation
    // ("CTRL+ALT+k"); empty for a key code that has no key here.
    static QString preferredTrigger(std::uint16_t keyCode, std::uint64_t modifiers);

    // Answers true once the request is on its way, also while no portal is there (it goes
    // when one is); false for an id without a purpose or a combination without a key.
    bool registerHotkey(quint32 id, std::uint16_t keyCode, std::uint64_t modifiers) override;
    void unregisterHotkey(quint32 id) override;
    HotkeyBinding binding(quint32 id) const override;

private Q_SLOTS:
    void handleResponse(uint response, const QVariantMap &results, const QDBusMessage &message);
    void handleActivated(const QDBusObjectPath &session, const QString &shortcutId, qulonglong timestamp,
                         const QVariantMap &options);
    // The type spelt in full: QtDBus finds it by the name that moc records.
    void handleShortcutsChanged(const QDBusObjectPath &session, const QList<quillet::PortalShortcut> &shortcuts);

private:
    // The request awaited: at most one is under way, the next step follows its answer.
    enum class Step { None, CloseSession, CreateSession, ListShortcuts, BindShortcuts };
    // Whether a portal with global shortcuts is there: never seen yet, there, or gone since.
    enum class Presence { Missing, Present, Gone };

    // The portal's name has a new owner: asks it whether it offers global shortcuts, and if so
    // binds the whole set with it.
    void portalAppeared();
    // The portal has left the bus, with everything it was told.
    void portalVanished();
    // A backend of the portal took its name: notes whether it serves global shortcuts, and
    // where they are gone, binds them again.
    void backendAppeared(const QString &name);
    void backendVanished(const QString &name);
    // Forgets the session and whatever the desktop was told and answered; closeAtPortal: the
    // portal is still there and keeps the session until it is closed.
    void dropSession(bool closeAtPortal);
    void setPresence(Presence presence);

    void scheduleSync();
    // Tells the desktop of whatever it has not been offered yet, unless a request is under way.
    void sync();
    void createSession();
    // Closes the session and, once the desktop has closed it, opens it again with every
    // shortcut registered now.
    void reopenSession();
    void listShortcuts();
    void bindShortcuts(const std::vector<quint32> &ids);
    // Takes in the shortcuts of ids as the desktop gave them back ("shortcuts" of an answer)
    // and logs them; answers the ids that it did not list.
    std::vector<quint32> takeShortcuts(const QList<PortalShortcut> &given, const std::vector<quint32> &ids);
    static QList<PortalShortcut> shortcutsOf(const QVariant &shortcuts);
    // The desktop did not take the shortcuts of the ids.
    void noteRefused(const std::vector<quint32> &ids);
    void closeSession();
    // Sends the call whose answer is awaited as the request of the handle token, logging a call
    // that fails.
    void callPortal(Step step, const QDBusMessage &call, const QString &handleToken, const char *what);
    void handleFailedCall(Step step);
    QList<PortalShortcut> portalShortcuts(const std::vector<quint32> &ids) const;
    std::vector<quint32> offeredIds() const;
    QString nextRequestToken();
    QString handlePath(const char *kind, const QString &token) const;

    QDBusConnection m_bus;
    std::map<quint32, Purpose> m_purposes;
    Presence m_presence = Presence::Present;
    // Counts the portal's comings and goings; an answer of a portal that has gone since the
    // call is dropped.
    quint64 m_portalGeneration = 0;
    // The backends seen serving global shortcuts.
    std::set<QString> m_shortcutBackends;
    // Whether a refusal of the next session is asked once more: a portal that starts again
    // finds the session of the one before still held by a backend that outlived it, under
    // the same name, and refuses; refusing, it closes that one.
    bool m_askAgainIfRefused = false;
    // The combinations registered now, and those the desktop was offered in this run.
    std::map<quint32, QString> m_triggers;
    std::map<quint32, QString> m_offered;
    // What the desktop answered for the combination offered, and ids registered without a key.
    std::map<quint32, HotkeyBinding> m_answers;
    std::set<quint32> m_withoutKey;
    bool m_syncScheduled = false;
    quint32 m_requestSerial = 0;
    QString m_session;
    // The ids whose shortcuts went with the session's CreateSession.
    std::set<quint32> m_sessionIds;
    Step m_step = Step::None;
    QString m_request;
    std::vector<quint32> m_requestIds;
};

} // namespace quillet

Q_DECLARE_METATYPE(quillet::PortalShortcut)
