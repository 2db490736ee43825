#pragma once

#include "platform/GlobalHotkeyBackend.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>

#include <map>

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
// is had is only known later, and a refusal is logged then. The portal binds a session's
// shortcuts once: every change of the registered set (coalesced within one turn of the event
// loop) closes the session and binds the whole set in a new one.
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

    PortalHotkeyBackend(QDBusConnection bus, std::map<quint32, Purpose> purposes, QObject *parent = nullptr);
    ~PortalHotkeyBackend() override;

    // Whether the bus has a portal with the GlobalShortcuts interface.
    static bool isAvailable(const QDBusConnection &bus);
    // The trigger the desktop is offered for a stored combination, in the portal's notation
    // ("CTRL+ALT+k"); empty for a key code that has no key here.
    static QString preferredTrigger(std::uint16_t keyCode, std::uint64_t modifiers);

    // Answers true once the request is on its way; false for an id without a purpose or a
    // combination without a key.
    bool registerHotkey(quint32 id, std::uint16_t keyCode, std::uint64_t modifiers) override;
    void unregisterHotkey(quint32 id) override;

private Q_SLOTS:
    void handleResponse(uint response, const QVariantMap &results, const QDBusMessage &message);
    void handleActivated(const QDBusObjectPath &session, const QString &shortcutId, qulonglong timestamp,
                         const QVariantMap &options);

private:
    void scheduleBind();
    void createSession();
    void bindShortcuts();
    void closeSession();
    // Sends the call whose answer is awaited as `request`, logging a call that fails.
    void callPortal(const QDBusMessage &call, QString &request, const char *what);
    QString nextToken();
    QString handlePath(const char *kind, const QString &token) const;

    QDBusConnection m_bus;
    std::map<quint32, Purpose> m_purposes;
    std::map<quint32, QString> m_triggers;
    bool m_bindScheduled = false;
    quint32 m_tokenSerial = 0;
    QString m_session;
    QString m_createRequest;
    QString m_bindRequest;
};

} // namespace quillet

Q_DECLARE_METATYPE(quillet::PortalShortcut)
