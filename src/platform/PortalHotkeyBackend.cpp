/*
 * Registers global shortcuts through the desktop portal over D-Bus. registerHotkey() and
 * unregisterHotkey() edit m_triggers and call scheduleBind(); back in the event loop, the old
 * session is closed and, if triggers remain, a new one requested. handleResponse() takes the
 * answer, stores the session and calls bindShortcuts(), whose own answer comes back to the same
 * method. From then on handleActivated() turns the portal's shortcut ids into the numeric ids of
 * activated(). The paths in m_createRequest and m_bindRequest decide which answers count.
 */
#include "platform/PortalHotkeyBackend.h"

#include "platform/DesktopPortal.h"
#include "platform/Log.h"
#include "platform/X11KeyTable.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <array>

namespace quillet {

namespace {

using DesktopPortal::kPath;
using DesktopPortal::kService;
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// How long a look for the portal may hold up the start.
constexpr int kProbeTimeoutMs = 2000;
// A request's answer: 0 granted, 1 cancelled by the user, 2 refused otherwise.
constexpr uint kResponseSuccess = 0;
constexpr uint kResponseCancelled = 1;

void registerTypes()
{
    // The initialiser runs once however many backends are made. Without the registration QtDBus
    // could not marshal the shortcut list in bindShortcuts().
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
}

void logFailedCall(const QDBusMessage &reply, const char *what)
{
    qCWarning(lcDiagnostics).noquote()
        << QStringLiteral("[Hotkeys] The desktop's shortcut portal failed to %1 (%2: %3); the global shortcuts are off")
               .arg(QLatin1String(what), reply.errorName(), reply.errorMessage());
}

} // namespace

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

PortalHotkeyBackend::PortalHotkeyBackend(QDBusConnection bus, std::map<quint32, Purpose> purposes, QObject *parent)
    : GlobalHotkeyBackend(parent)
    , m_bus(std::move(bus))
    , m_purposes(std::move(purposes))
{
    registerTypes();
    // Connected before any request goes out, so that no answer can come first.
    m_bus.connect(kService, QString(), kRequestInterface, QStringLiteral("Response"), this,
                  SLOT(handleResponse(uint, QVariantMap, QDBusMessage)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                  SLOT(handleActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

PortalHotkeyBackend::~PortalHotkeyBackend()
{
    closeSession();
}

bool PortalHotkeyBackend::isAvailable(const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    // The version's value is not used: a proper reply shows that the interface is there, while an
    // error or a timeout counts as absent.
    get << kInterface << QStringLiteral("version");
    return bus.call(get, QDBus::Block, kProbeTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Builds the trigger text from the modifiers in the order of the table, then the xkb name of the
// key: control and shift with the key v give "CTRL+SHIFT+v". An empty answer means that the key
// has no keysym or the keysym has no name.
QString PortalHotkeyBackend::preferredTrigger(std::uint16_t keyCode, std::uint64_t modifiers)
{
    const std::optional<std::uint32_t> keysym = X11KeyTable::keysymForKeyCode(keyCode);
    if (!keysym)
        return {};
    std::array<char, 64> name{};
    if (xkb_keysym_get_name(*keysym, name.data(), name.size()) <= 0)
        return {};
    const std::uint16_t mask = X11KeyTable::x11Modifiers(modifiers);
    QStringList parts;
    const std::pair<std::uint16_t, const char *> names[] = {{XCB_MOD_MASK_CONTROL, "CTRL"},
                                                            {XCB_MOD_MASK_1, "ALT"},
                                                            {XCB_MOD_MASK_SHIFT, "SHIFT"},
                                                            {XCB_MOD_MASK_4, "LOGO"}};
    for (const auto &[bit, modifier] : names) {
        if (mask & bit)
            parts.append(QLatin1String(modifier));
    }
    parts.append(QString::fromLatin1(name.data()));
    return parts.join(u'+');
}

// True means only that the shortcut is queued; a refusal by the portal comes later and shows in
// the log alone. Ids outside m_purposes are turned away here, which is why m_purposes.at() finds
// every id in m_triggers.
bool PortalHotkeyBackend::registerHotkey(quint32 id, std::uint16_t keyCode, std::uint64_t modifiers)
{
    const QString trigger = preferredTrigger(keyCode, modifiers);
    if (!m_purposes.contains(id)) {
        qCWarning(lcDiagnostics) << "[Hotkeys] No global shortcut is known by the id" << id;
        return false;
    }
    if (trigger.isEmpty()) {
        qCWarning(lcDiagnostics).noquote()
            << QStringLiteral("[Hotkeys] The keyboard has no key for the global shortcut (key code %1); it stays off")
                   .arg(keyCode);
        // A trigger kept from an earlier call for this id goes too, or the old key would stay
        // bound.
        unregisterHotkey(id);
        return false;
    }
    m_triggers[id] = trigger;
    scheduleBind();
    return true;
}

void PortalHotkeyBackend::unregisterHotkey(quint32 id)
{
    if (m_triggers.erase(id) > 0)
        scheduleBind();
}

void PortalHotkeyBackend::scheduleBind()
{
    // Several changes before control returns to the event loop share one bind, so registering
    // three shortcuts in a row opens one session.
    if (m_bindScheduled)
        return;
    m_bindScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so a change made from here on schedules a new bind.
        m_bindScheduled = false;
        // A portal session takes its shortcuts only once, so a changed set needs a new session.
        closeSession();
        if (!m_triggers.empty())
            createSession();
    });
}

QString PortalHotkeyBackend::nextToken()
{
    return QStringLiteral("quillet%1").arg(++m_tokenSerial);
}

QString PortalHotkeyBackend::handlePath(const char *kind, const QString &token) const
{
    // The portal names a request after the caller's unique bus name and the caller's token.
    QString sender = m_bus.baseService();
    // A bus name of :1.42 becomes 1_42, so a request with the token quillet1 gets a path ending in
    // /request/1_42/quillet1.
    sender.remove(0, sender.startsWith(u':') ? 1 : 0).replace(u'.', u'_');
    return kPath + u'/' + QLatin1String(kind) + u'/' + sender + u'/' + token;
}

void PortalHotkeyBackend::createSession()
{
    const QString token = nextToken();
    m_createRequest = handlePath("request", token);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("session_handle_token"), token}};
    callPortal(call, m_createRequest, "open a session");
}

// The caller's member is held by reference until the reply arrives; the watcher is a child of this
// object, so it cannot outlive that member. The text in what is kept as a bare pointer and must be
// a string literal or live as long.
void PortalHotkeyBackend::callPortal(const QDBusMessage &call, QString &request, const char *what)
{
    // The answer comes later as the request's Response; a call that fails at once has none.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, &request, what, path = request] {
        watcher->deleteLater();
        if (!watcher->isError())
            return;
        // A newer request may have taken the member by now: if quillet1 fails after quillet2 was
        // stored, quillet2 stays.
        if (request == path)
            request.clear();
        logFailedCall(watcher->reply(), what);
    });
}

void PortalHotkeyBackend::bindShortcuts()
{
    QList<PortalShortcut> shortcuts;
    for (const auto &[id, trigger] : m_triggers) {
        const Purpose &purpose = m_purposes.at(id);
        shortcuts.append({purpose.shortcutId,
                          {{QStringLiteral("description"), purpose.description},
                           {QStringLiteral("preferred_trigger"), trigger}}});
    }
    const QString token = nextToken();
    m_bindRequest = handlePath("request", token);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    callPortal(call, m_bindRequest, "bind the shortcuts");
}

void PortalHotkeyBackend::closeSession()
{
    // With the paths cleared, a late answer to an abandoned request matches nothing in
    // handleResponse().
    m_createRequest.clear();
    m_bindRequest.clear();
    if (m_session.isEmpty())
        return;
    m_bus.send(QDBusMessage::createMethodCall(kService, m_session, kSessionInterface, QStringLiteral("Close")));
    m_session.clear();
}

void PortalHotkeyBackend::handleResponse(uint response, const QVariantMap &results, const QDBusMessage &message)
{
    const QString request = message.path();
    // The signal is connected without a path, so answers to requests other than the current one
    // can arrive here too.
    if (request.isEmpty() || (request != m_createRequest && request != m_bindRequest))
        return;
    // Must be worked out before the clearing below, which wipes the path it compares.
    const bool creating = request == m_createRequest;
    m_createRequest.clear();
    m_bindRequest.clear();
    // m_triggers stays as it is after a refusal, so the next change to it asks for the whole set
    // again.
    if (response != kResponseSuccess) {
        qCWarning(lcDiagnostics).noquote()
            << (response == kResponseCancelled
                    ? QStringLiteral("[Hotkeys] The global shortcuts were declined in the desktop's dialog; they are off")
                    : QStringLiteral("[Hotkeys] The desktop refused the global shortcuts; they are off"));
        return;
    }
    if (creating) {
        // Portals send the handle as a string or as an object path.
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        if (m_session.isEmpty())
            qCWarning(lcDiagnostics) << "[Hotkeys] The desktop's shortcut portal opened no session; the global shortcuts are off";
        else
            bindShortcuts();
        return;
    }
    qCInfo(lcDiagnostics) << "[Hotkeys] The desktop bound the global shortcuts";
}

void PortalHotkeyBackend::handleActivated(const QDBusObjectPath &session, const QString &shortcutId, qulonglong,
                                          const QVariantMap &)
{
    // A signal from a session that has since been closed or replaced must not fire a shortcut.
    if (m_session.isEmpty() || session.path() != m_session)
        return;
    for (const auto &[id, trigger] : m_triggers) {
        if (m_purposes.at(id).shortcutId == shortcutId) {
            Q_EMIT activated(id);
            // Returning straight after the signal keeps the loop from going on over m_triggers
            // when a slot has changed it.
            return;
        }
    }
}

} // namespace quillet
