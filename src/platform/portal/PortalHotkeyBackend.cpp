/*
 * Keeps the desktop's GlobalShortcuts portal in step with the hotkeys registered here. Registering
 * records the wanted trigger, and a queued sync() compares it with what was last offered, then
 * opens a session, lists what the desktop has and binds the rest. One request runs at a time:
 * m_step says which, m_request holds the path its answer comes from, and handleResponse() moves on
 * to the next. The answers are kept for binding(). Watchers on the portal's and its backends'
 * names drop the session when one leaves and start over when it returns; m_portalGeneration voids
 * replies that belong to an earlier portal.
 */
#include "platform/portal/PortalHotkeyBackend.h"

#include "platform/core/Log.h"
#include "platform/portal/DesktopPortal.h"
#include "platform/portal/DesktopPortalWatcher.h"
#include "platform/x11/WindowActivation.h"
#include "platform/x11/X11KeyTable.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <utility>

namespace quillet {

namespace {

using DesktopPortal::kPath;
using DesktopPortal::kService;
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// What a backend of the portal serves global shortcuts with.
const QString kBackendInterface = QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");
// The same in every run, so that the desktop finds its shortcuts again (see the header).
constexpr char kSessionToken[] = "quillet";

// How long a look for the portal may hold up the start.
constexpr int kProbeTimeoutMs = 2000;
// A request's answer: 0 granted, 1 cancelled by the user, 2 refused otherwise.
constexpr uint kResponseSuccess = 0;
constexpr uint kResponseCancelled = 1;

// Has to run before the first signal connection or call that carries a PortalShortcut, since
// QtDBus cannot marshal the type until then. The static makes the registration happen once,
// however many backends are built.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Asks the portal for the version of its GlobalShortcuts interface, which only a portal that
// offers global shortcuts has.
QDBusMessage versionCall()
{
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kPropertiesInterface, QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    return get;
}

void logFailedCall(const QDBusMessage &reply, const char *what)
{
    qCWarning(lcDiagnostics).noquote()
        << QStringLiteral("[Hotkeys] The desktop's shortcut portal failed to %1 (%2: %3); the global shortcuts are off")
               .arg(QLatin1String(what), reply.errorName(), reply.errorMessage());
}

} // namespace

// The order of the fields is the order on the wire, so the reading operator below has to match it.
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

PortalHotkeyBackend::PortalHotkeyBackend(QDBusConnection bus, std::map<quint32, Purpose> purposes, Portal portal,
                                         QObject *parent)
    : GlobalHotkeyBackend(parent)
    , m_bus(std::move(bus))
    , m_purposes(std::move(purposes))
    , m_presence(portal == Portal::OnBus ? Presence::Present : Presence::Missing)
{
    registerTypes();
    DesktopPortal::registerSignalTypes();
    // Connected before any request goes out, so that no answer can come first.
    m_bus.connect(kService, QString(), kRequestInterface, QStringLiteral("Response"), this,
                  SLOT(handleResponse(uint, QVariantMap, QDBusMessage)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                  SLOT(handleActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ShortcutsChanged"), this,
                  SLOT(handleShortcutsChanged(QDBusObjectPath, QList<quillet::PortalShortcut>)));
    auto *portalName = new DesktopPortalWatcher(m_bus, this);
    connect(portalName, &DesktopPortalWatcher::vanished, this, &PortalHotkeyBackend::portalVanished);
    connect(portalName, &DesktopPortalWatcher::appeared, this, &PortalHotkeyBackend::portalAppeared);
    auto *backendNames = new DesktopPortalWatcher(m_bus, DesktopPortal::kBackendNames, this);
    connect(backendNames, &DesktopPortalWatcher::vanished, this, &PortalHotkeyBackend::backendVanished);
    connect(backendNames, &DesktopPortalWatcher::appeared, this, &PortalHotkeyBackend::backendAppeared);
    // Backends that were running before the watcher existed give no signal, so they are put
    // through the same path as new ones.
    for (const QString &name : backendNames->owned())
        backendAppeared(name);
    // A portal that came up after the look for it, before its name was followed.
    if (m_presence == Presence::Missing && portalName->hasOwner())
        portalAppeared();
}

// Only sends the request to close and does not wait for the reply, so a slow portal cannot hold up
// the shutdown.
PortalHotkeyBackend::~PortalHotkeyBackend()
{
    closeSession();
}

// Blocks for up to two seconds. An error of any kind, be it a timeout, no portal or a portal
// without this interface, comes back as an error message and counts as not available.
bool PortalHotkeyBackend::isAvailable(const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return false;
    return bus.call(versionCall(), QDBus::Block, kProbeTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Builds the trigger text from the key's keysym name and its modifiers, the latter in a fixed
// order so that equal hotkeys give equal strings, which sync() compares. A key whose keysym is
// named "v", with Shift and Control held, gives "CTRL+SHIFT+v". The result is empty when the
// keyboard has no such key or the keysym has no name, and registerHotkey() takes that as a
// failure.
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

// True means only that the hotkey was accepted for offering. What the desktop makes of it comes
// later, through bindingChanged() and binding().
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
        // Removes a trigger from an earlier registration, so the old keys do not go on acting for
        // this id. It also clears the id from m_withoutKey, so the insert has to follow it.
        unregisterHotkey(id);
        m_withoutKey.insert(id);
        return false;
    }
    m_withoutKey.erase(id);
    m_triggers[id] = trigger;
    scheduleSync();
    return true;
}

void PortalHotkeyBackend::unregisterHotkey(quint32 id)
{
    // The desktop keeps what it was given; a shortcut no longer registered just does nothing.
    m_triggers.erase(id);
    // What was offered and answered stays. Registering the same trigger again therefore asks the
    // desktop nothing and finds the old answer, unless a new session was opened in between.
    m_withoutKey.erase(id);
}

// The order of the checks decides what is reported: a missing portal hides everything else, a key
// that does not exist comes before a portal that has gone, and an id that is not registered gets
// the default state.
HotkeyBinding PortalHotkeyBackend::binding(quint32 id) const
{
    // As on a desktop without the portal, until one appears.
    if (m_presence == Presence::Missing)
        return {HotkeyBinding::State::NoShortcuts};
    if (m_withoutKey.contains(id))
        return {HotkeyBinding::State::NoSuchKey};
    const auto trigger = m_triggers.find(id);
    if (trigger == m_triggers.end())
        return {};
    if (m_presence == Presence::Gone)
        return {HotkeyBinding::State::PortalGone};
    const auto offered = m_offered.find(id);
    const auto answer = m_answers.find(id);
    // An answer counts only for the trigger it was given for. If "CTRL+v" was answered and
    // "CTRL+b" is wanted now, the state is pending until the new trigger has been offered and
    // answered.
    if (offered == m_offered.end() || offered->second != trigger->second || answer == m_answers.end())
        return {HotkeyBinding::State::Pending};
    return answer->second;
}

// The zero timer runs after the current turn of the event loop, so several hotkeys registered in a
// row lead to one sync() and go into the same session rather than reopening it for each.
void PortalHotkeyBackend::scheduleSync()
{
    if (m_syncScheduled)
        return;
    m_syncScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_syncScheduled = false;
        sync();
    });
}

// Compares wanted with offered triggers and starts at most one request. During a request, or
// without a portal, it does nothing: handleResponse() calls it again after listing or binding, and
// portalAppeared() schedules it, so changes made meanwhile are picked up then. Hotkeys that were
// unregistered are not looked for.
void PortalHotkeyBackend::sync()
{
    if (m_step != Step::None || m_presence != Presence::Present)
        return;
    std::vector<quint32> changed;
    for (const auto &[id, trigger] : m_triggers) {
        const auto offered = m_offered.find(id);
        if (offered == m_offered.end() || offered->second != trigger)
            changed.push_back(id);
    }
    if (changed.empty())
        return;
    // The first session offers every registered trigger, not just those in changed.
    if (m_session.isEmpty()) {
        createSession();
        return;
    }
    // KDE Plasma takes shortcuts only with a new session (its BindShortcuts opens System
    // Settings, which would not list them), so one the session was opened without comes with
    // a new one. Other keys for a shortcut it has are asked for in the session.
    const bool isNew = std::any_of(changed.cbegin(), changed.cend(),
                                   [this](quint32 id) { return !m_sessionIds.contains(id); });
    if (isNew)
        reopenSession();
    else
        bindShortcuts(changed);
}

// The serial gives each request a path of its own, so a late answer to an older request cannot be
// taken for the present one.
QString PortalHotkeyBackend::nextRequestToken()
{
    return QStringLiteral("quillet_%1").arg(++m_requestSerial);
}

// Works out the path before the call is made, so the answer can be recognised without waiting for
// the call to return it. With the bus name ":1.42", kind "request" and token "quillet_3" it is
// "/org/freedesktop/portal/desktop/request/1_42/quillet_3".
QString PortalHotkeyBackend::handlePath(const char *kind, const QString &token) const
{
    // The portal names a request after the caller's unique bus name and the caller's token.
    QString sender = m_bus.baseService();
    sender.remove(0, sender.startsWith(u':') ? 1 : 0).replace(u'.', u'_');
    return kPath + u'/' + QLatin1String(kind) + u'/' + sender + u'/' + token;
}

// Takes the triggers from m_offered, not m_triggers, and at() throws for an id that is not there.
// Callers have to record the offer first, as createSession() and bindShortcuts() do.
QList<PortalShortcut> PortalHotkeyBackend::portalShortcuts(const std::vector<quint32> &ids) const
{
    QList<PortalShortcut> shortcuts;
    for (const quint32 id : ids) {
        const Purpose &purpose = m_purposes.at(id);
        shortcuts.append({purpose.shortcutId,
                          {{QStringLiteral("description"), purpose.description},
                           {QStringLiteral("preferred_trigger"), m_offered.at(id)}}});
    }
    return shortcuts;
}

std::vector<quint32> PortalHotkeyBackend::offeredIds() const
{
    std::vector<quint32> ids;
    for (const auto &[id, trigger] : m_offered)
        ids.push_back(id);
    return ids;
}

void PortalHotkeyBackend::createSession()
{
    // What the desktop answered for keys offered again stays until it answers anew.
    for (auto answer = m_answers.begin(); answer != m_answers.end();) {
        // This has to run before m_offered is overwritten below, because it compares with the
        // previous offer. When the session reopens for a new hotkey, one that still wants "CTRL+v"
        // keeps its active state meanwhile, while the answer for one with changed keys or no
        // longer registered is dropped.
        const auto wanted = m_triggers.find(answer->first);
        const auto offered = m_offered.find(answer->first);
        const bool same = wanted != m_triggers.end() && offered != m_offered.end() && wanted->second == offered->second;
        answer = same ? std::next(answer) : m_answers.erase(answer);
    }
    // Whatever the answer, these are offered: a refusal is not asked again until they change.
    m_offered = m_triggers;
    m_requestIds = offeredIds();
    // Remembers which ids this session was opened with; sync() reopens the session for an id
    // outside this set.
    m_sessionIds = std::set<quint32>(m_requestIds.cbegin(), m_requestIds.cend());
    const QString token = nextRequestToken();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), QString::fromLatin1(kSessionToken)},
                        {QStringLiteral("shortcuts"), QVariant::fromValue(portalShortcuts(offeredIds()))}};
    callPortal(Step::CreateSession, call, token, "open a session");
}

// Closes the session and opens one with all the hotkeys once the portal has replied. The
// CloseSession step keeps sync() from starting anything in the meantime.
void PortalHotkeyBackend::reopenSession()
{
    qCInfo(lcDiagnostics) << "[Hotkeys] A new global shortcut: the desktop's shortcut session opens again with all of them";
    m_step = Step::CloseSession;
    m_request.clear();
    // Emptied at once, so that signals from the old session are ignored and closeSession() does
    // not close it a second time.
    const QString session = std::exchange(m_session, QString());
    const QDBusMessage close = QDBusMessage::createMethodCall(kService, session, kSessionInterface, QStringLiteral("Close"));
    // The session's path is named after the token, so the new one waits for the old to be gone.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(close), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation = m_portalGeneration] {
        watcher->deleteLater();
        // The portal may have left, or the session may have been dropped, while the reply was
        // under way; then another path is in charge. A failed close is not told apart from a good
        // one: a new session is tried either way.
        if (generation != m_portalGeneration || m_step != Step::CloseSession)
            return;
        m_step = Step::None;
        createSession();
    });
}

// Asks which shortcuts the desktop already has for the session, so that handleResponse() binds
// only those it lacks.
void PortalHotkeyBackend::listShortcuts()
{
    const QString token = nextRequestToken();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ListShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap{{QStringLiteral("handle_token"), token}};
    m_requestIds = offeredIds();
    callPortal(Step::ListShortcuts, call, token, "list the shortcuts");
}

void PortalHotkeyBackend::bindShortcuts(const std::vector<quint32> &ids)
{
    // An id unregistered since it was offered has no wanted trigger and keeps its earlier one, so
    // portalShortcuts() still finds an entry for it. Erasing the answer makes a registered hotkey
    // pending until the desktop replies.
    for (const quint32 id : ids) {
        if (const auto wanted = m_triggers.find(id); wanted != m_triggers.end())
            m_offered[id] = wanted->second;
        m_answers.erase(id);
    }
    const QString token = nextRequestToken();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(portalShortcuts(ids)) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    m_requestIds = ids;
    callPortal(Step::BindShortcuts, call, token, "bind the shortcuts");
}

// Sends a request and records what it is waiting for. The token has to be the one inside the call,
// since the expected path is built from it. The text in what is kept as a bare pointer until the
// reply comes, so it must be a string literal or live as long.
void PortalHotkeyBackend::callPortal(Step step, const QDBusMessage &call, const QString &handleToken, const char *what)
{
    m_step = step;
    m_request = handlePath("request", handleToken);
    // The answer comes later as the request's Response; a call that fails at once has none.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // A successful reply needs nothing done. The captured path tells whether this request is still
    // the current one: m_request is cleared when the answer comes or the session is dropped, and
    // an error that arrives after that is ignored.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, what, step, request = m_request] {
        watcher->deleteLater();
        // A call that a portal which has gone since left unanswered is nothing to report.
        if (!watcher->isError() || m_request != request)
            return;
        logFailedCall(watcher->reply(), what);
        handleFailedCall(step);
    });
}

void PortalHotkeyBackend::handleFailedCall(Step step)
{
    m_step = Step::None;
    m_request.clear();
    // Taken out before the next step, because bindShortcuts() fills m_requestIds for its own
    // request.
    const std::vector<quint32> ids = std::exchange(m_requestIds, {});
    // A portal that cannot list what it has gets every shortcut to bind.
    if (step == Step::ListShortcuts)
        bindShortcuts(ids);
    else
        noteRefused(ids);
}

// Asks the portal's version without blocking, and only a good reply makes the portal present.
// Raising the generation voids an earlier check still under way, so when the name changes hands
// quickly only the last check counts. It also serves for a returning backend, and for a portal
// found at the end of the constructor.
void PortalHotkeyBackend::portalAppeared()
{
    const quint64 generation = ++m_portalGeneration;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(versionCall()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_portalGeneration)
            return;
        // A portal without global shortcuts (as wlroots desktops have) changes nothing.
        if (watcher->isError() || m_presence == Presence::Present)
            return;
        // Read before setPresence() changes the state. Only a return after a loss earns the second
        // try in handleResponse(); a portal that appears for the first time does not.
        m_askAgainIfRefused = m_presence == Presence::Gone;
        qCInfo(lcDiagnostics).noquote()
            << (m_presence == Presence::Gone
                    ? QStringLiteral("[Hotkeys] The desktop's shortcut portal is back: its session opens again with "
                                     "every global shortcut")
                    : QStringLiteral("[Hotkeys] The desktop's shortcut portal has appeared: the global shortcuts go "
                                     "through it now"));
        setPresence(Presence::Present);
        scheduleSync();
    });
}

void PortalHotkeyBackend::portalVanished()
{
    // Raised even when the portal was not in use, since a version check sent to the process that
    // left may still be waiting.
    ++m_portalGeneration;
    if (m_presence != Presence::Present)
        return;
    qCWarning(lcDiagnostics) << "[Hotkeys] The desktop's shortcut portal has left the session bus: the global "
                                "shortcuts do nothing until it is back";
    // The session went with it.
    dropSession(false);
    setPresence(Presence::Gone);
}

// A backend's name does not tell which portals it serves, so its introspection data is searched
// for the shortcuts interface. Only backends that have it are remembered, and only their loss
// matters later.
void PortalHotkeyBackend::backendAppeared(const QString &name)
{
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        name, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    // Asking must not start the backend: it may have left again since its name was seen.
    introspect.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(introspect), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, name] {
        watcher->deleteLater();
        const QDBusPendingReply<QString> description = *watcher;
        if (description.isError() || !description.value().contains(kBackendInterface))
            return;
        m_shortcutBackends.insert(name);
        // One that starts again after it had gone: the portal is whole again. (One that the
        // portal starts for the first session is nothing new.)
        if (m_presence == Presence::Gone)
            portalAppeared();
    });
}

void PortalHotkeyBackend::backendVanished(const QString &name)
{
    // Losing a backend that serves other portals leaves the shortcuts alone. A known name stays in
    // the set after its backend has gone.
    if (m_presence != Presence::Present || !m_shortcutBackends.contains(name))
        return;
    // Voids a session reopening that still waits for its close reply, which would otherwise create
    // a session without the backend.
    ++m_portalGeneration;
    qCWarning(lcDiagnostics) << "[Hotkeys] The desktop's shortcut portal has left the session bus: the global "
                                "shortcuts do nothing until it is back";
    // The portal keeps the session, which no longer leads anywhere. (Where the bus starts the
    // backend on demand, closing it there starts the backend again.)
    dropSession(true);
    setPresence(Presence::Gone);
}

// Forgets everything tied to the session but keeps m_triggers and m_withoutKey. With m_offered
// empty, the next sync() sees every registered hotkey as changed and offers them all again.
void PortalHotkeyBackend::dropSession(bool closeAtPortal)
{
    // Has to come first: closing needs the session's path, which is cleared below.
    if (closeAtPortal)
        closeSession();
    m_step = Step::None;
    m_request.clear();
    m_requestIds.clear();
    m_session.clear();
    m_sessionIds.clear();
    m_offered.clear();
    m_answers.clear();
}

void PortalHotkeyBackend::setPresence(Presence presence)
{
    if (presence == m_presence)
        return;
    // Set before the signals go out, so that a slot calling binding() gets the new state. The
    // signal goes out for hotkeys that are not registered too, as a missing portal changes what
    // binding() says of any id.
    m_presence = presence;
    for (const auto &[id, purpose] : m_purposes)
        Q_EMIT bindingChanged(id);
}

// Resets the current step even when there is no session, so an answer still to come is ignored.
// The close is sent without waiting for a reply; reopenSession() has its own close because it
// needs one.
void PortalHotkeyBackend::closeSession()
{
    m_step = Step::None;
    m_request.clear();
    if (m_session.isEmpty())
        return;
    m_bus.send(QDBusMessage::createMethodCall(kService, m_session, kSessionInterface, QStringLiteral("Close")));
    m_session.clear();
}

QList<PortalShortcut> PortalHotkeyBackend::shortcutsOf(const QVariant &shortcuts)
{
    QList<PortalShortcut> given;
    // A list nested in a variant map arrives as a QDBusArgument that still has to be decoded. A
    // missing entry or one of another type gives an empty list, so the ids asked for then count as
    // missing.
    if (shortcuts.canConvert<QDBusArgument>())
        shortcuts.value<QDBusArgument>() >> given;
    return given;
}

void PortalHotkeyBackend::noteRefused(const std::vector<quint32> &ids)
{
    // The offer stays in m_offered, so a refused trigger is not asked for again until it changes
    // or a new session opens.
    for (const quint32 id : ids) {
        m_answers[id] = {HotkeyBinding::State::Refused};
        Q_EMIT bindingChanged(id);
    }
}

// Records what the desktop says of each id and returns those it did not mention, whose answers are
// left as they were. If ids 1 and 2 were asked for and only the first is listed, with the
// description "Ctrl+V", then 1 becomes active with that text and 2 is returned. A shortcut that is
// listed without keys is known but not bound, so it is not returned as missing.
std::vector<quint32> PortalHotkeyBackend::takeShortcuts(const QList<PortalShortcut> &given, const std::vector<quint32> &ids)
{
    std::vector<quint32> missing;
    for (const quint32 id : ids) {
        const Purpose &purpose = m_purposes.at(id);
        const auto found = std::find_if(given.cbegin(), given.cend(),
                                        [&](const PortalShortcut &shortcut) { return shortcut.id == purpose.shortcutId; });
        if (found == given.cend()) {
            missing.push_back(id);
            continue;
        }
        const QString keys = found->properties.value(QStringLiteral("trigger_description")).toString();
        m_answers[id] = keys.isEmpty() ? HotkeyBinding{HotkeyBinding::State::NotBound}
                                       : HotkeyBinding{HotkeyBinding::State::Active, keys};
        Q_EMIT bindingChanged(id);
        if (keys.isEmpty()) {
            qCWarning(lcDiagnostics).noquote()
                << QStringLiteral("[Hotkeys] The desktop gave the global shortcut \"%1\" no keys (another program may "
                                  "hold them); choose keys for it in the desktop's shortcut settings")
                       .arg(purpose.description);
        } else {
            qCInfo(lcDiagnostics).noquote()
                << QStringLiteral("[Hotkeys] The desktop bound the global shortcut \"%1\" to %2")
                       .arg(purpose.description, keys);
        }
    }
    return missing;
}

void PortalHotkeyBackend::handleResponse(uint response, const QVariantMap &results, const QDBusMessage &message)
{
    // The signal is connected for any path, so answers to other requests arrive here too and are
    // sorted out by path. Between requests m_request is empty, and the first test keeps an empty
    // path from matching it.
    if (message.path().isEmpty() || message.path() != m_request)
        return;
    // The state of the request is taken and cleared before acting on it, because the branches
    // below may start the next request and fill it again.
    const Step step = std::exchange(m_step, Step::None);
    m_request.clear();
    const std::vector<quint32> ids = std::exchange(m_requestIds, {});
    // The flag is read and cleared only for an answer to CreateSession, whatever that answer is,
    // so there is one retry at most: a first response of 2 opens the session again, a second 2
    // ends as a refusal. A user who cancelled is not asked again.
    if (step == Step::CreateSession && std::exchange(m_askAgainIfRefused, false) && response != kResponseSuccess
        && response != kResponseCancelled) {
        qCInfo(lcDiagnostics) << "[Hotkeys] The desktop refused the session of the shortcut portal that is back (its "
                                 "backend may have held the one before); asking once more";
        createSession();
        return;
    }
    // A failed listing is no refusal of the hotkeys. It goes on to the switch, where all the ids
    // count as missing and are bound.
    if (response != kResponseSuccess && step != Step::ListShortcuts) {
        qCWarning(lcDiagnostics).noquote()
            << (response == kResponseCancelled
                    ? QStringLiteral("[Hotkeys] The global shortcuts were declined in the desktop's dialog; they are off")
                    : QStringLiteral("[Hotkeys] The desktop refused the global shortcuts; they are off. Bind "
                                     "\"quillet --toggle\" (and \"quillet --clipboard\") to keys in the desktop's "
                                     "own keyboard settings instead"));
        noteRefused(ids);
        return;
    }
    switch (step) {
    // Closing goes without a request path, so no answer gets here with this step; the case
    // completes the switch.
    case Step::CloseSession:
        return;
    case Step::CreateSession: {
        // Portals send the handle as a string or as an object path.
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        if (m_session.isEmpty()) {
            qCWarning(lcDiagnostics) << "[Hotkeys] The desktop's shortcut portal opened no session; the global shortcuts are off";
            noteRefused(ids);
        } else {
            // Even with shortcuts passed at creation, the answer to this step is read only for the
            // session's handle; what was bound comes from the listing.
            listShortcuts();
        }
        return;
    }
    case Step::ListShortcuts: {
        // Only what the desktop does not have yet is bound: where the shortcuts came with the
        // session (KDE), binding again would only open the desktop's shortcut settings.
        const std::vector<quint32> missing =
            response == kResponseSuccess ? takeShortcuts(shortcutsOf(results.value(QStringLiteral("shortcuts"))), ids) : ids;
        // With nothing left to bind the chain ends here, and sync() picks up hotkeys registered
        // while it ran. Otherwise the answer to the binding does that.
        if (!missing.empty())
            bindShortcuts(missing);
        else
            sync();
        return;
    }
    case Step::BindShortcuts: {
        const std::vector<quint32> missing = takeShortcuts(shortcutsOf(results.value(QStringLiteral("shortcuts"))), ids);
        for (const quint32 id : missing) {
            qCWarning(lcDiagnostics).noquote()
                << QStringLiteral("[Hotkeys] The desktop did not take the global shortcut \"%1\"")
                       .arg(m_purposes.at(id).description);
        }
        noteRefused(missing);
        // The hotkeys just refused are not offered again by this, since their triggers equal those
        // in m_offered; only newer changes start a request.
        sync();
        return;
    }
    case Step::None:
        return;
    }
}

void PortalHotkeyBackend::handleShortcutsChanged(const QDBusObjectPath &session, const QList<PortalShortcut> &shortcuts)
{
    // The user gave them other keys in the desktop's settings.
    if (m_session.isEmpty() || session.path() != m_session)
        return;
    // The returned ids are not used: a hotkey that the signal does not list keeps the answer it
    // had.
    takeShortcuts(shortcuts, offeredIds());
}

void PortalHotkeyBackend::handleActivated(const QDBusObjectPath &session, const QString &shortcutId, qulonglong,
                                          const QVariantMap &options)
{
    if (m_session.isEmpty() || session.path() != m_session)
        return;
    // Maps the portal's text id back to the number used here. Only registered hotkeys are
    // searched, so a press of one that was unregistered but is still held by the desktop does
    // nothing. The at() finds an entry because registerHotkey() lets in no id without a purpose.
    for (const auto &[id, trigger] : m_triggers) {
        if (m_purposes.at(id).shortcutId == shortcutId) {
            // Wayland raises a window only with a token for the user's input; newer portals
            // hand one out with the press.
            WindowActivation::noteActivationToken(options.value(QStringLiteral("activation_token")).toString().toUtf8());
            // Emitted after the token is noted, so that it is in place when a receiver raises a
            // window.
            Q_EMIT activated(id);
            return;
        }
    }
}

} // namespace quillet
