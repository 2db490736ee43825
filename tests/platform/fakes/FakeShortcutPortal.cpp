/*
 * Serves the GlobalShortcuts portal on a bus from a QThread: run() connects, exports its objects,
 * releases the semaphore that startAndWait() waits on, and runs an event loop until the destructor
 * quits it. Clients' calls reach the exported objects in that thread, which record them in the
 * shared PortalLog and answer from it. Tests read the log from their own thread through copies
 * taken under its mutex. Signals such as Activated leave through the named connection that run()
 * opened, so startAndWait() has to come before them.
 */
#include "fakes/FakeShortcutPortal.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMutexLocker>
#include <QTimer>
#include <QVariantMap>

namespace quillet::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kSessions = QStringLiteral("/org/freedesktop/portal/desktop/session");
const QString kBackendService = QStringLiteral("org.freedesktop.impl.portal.desktop.fake");

// Qt keeps connections by name for the whole process, so a front and a backend in one process need
// different names. Whole and Front share one: while it is open, connecting again under it returns
// the existing connection.
QString connectionName(FakeShortcutPortal::Part part)
{
    return part == FakeShortcutPortal::Part::Backend ? QStringLiteral("fake-portal-backend")
                                                     : QStringLiteral("fake-portal");
}

// An element of a D-Bus object path takes letters, digits and underscores only, so a caller's
// unique name is rewritten: ":1.42" becomes "1_42".
QString escaped(QString name)
{
    return name.remove(u':').replace(u'.', u'_');
}

// "CTRL+ALT+k" as KDE names it: "Ctrl+Alt+K".
QString kdeDescription(const QString &trigger)
{
    static const std::map<QString, QString> modifiers{{QStringLiteral("CTRL"), QStringLiteral("Ctrl")},
                                                      {QStringLiteral("ALT"), QStringLiteral("Alt")},
                                                      {QStringLiteral("SHIFT"), QStringLiteral("Shift")},
                                                      {QStringLiteral("LOGO"), QStringLiteral("Meta")}};
    QStringList parts = trigger.split(u'+');
    for (QString &part : parts) {
        const auto modifier = modifiers.find(part);
        // A part that is no modifier is the key: its first letter is raised and the rest kept, so
        // "k" gives "K" and "F5" stays. An empty trigger stays empty.
        part = modifier != modifiers.end() ? modifier->second : part.left(1).toUpper() + part.mid(1);
    }
    return parts.join(u'+');
}

// The shortcuts of the session's component, as an answer or a signal carries them; called with
// the log's mutex held.
QList<PortalShortcut> componentShortcuts(PortalLog &log, const QString &session)
{
    QList<PortalShortcut> shortcuts;
    // The map yields ids in sorted order, so the list does not follow the order in which the
    // shortcuts were registered.
    for (const auto &[id, keys] : log.components[log.componentOfSession[session]])
        shortcuts.append({id, {{QStringLiteral("trigger_description"), keys}}});
    return shortcuts;
}

// The portal's methods as slots. QtDBus passes the call itself in the trailing QDBusMessage
// parameter, which gives the sender's name, and sends the returned request path as the immediate
// reply.
class PortalObject final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    PortalObject(QDBusConnection bus, PortalLog &log, FakeShortcutPortal::Part part)
        : m_bus(std::move(bus))
        , m_log(log)
        , m_part(part)
    {
    }
    uint version() const { return 1; }

public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap &options, const QDBusMessage &message)
    {
        // Held until the slot returns. answer(), registerShortcuts() and shortcutsOf() rely on
        // that and must not lock: the mutex is not recursive, so they would deadlock.
        QMutexLocker lock(&m_log.mutex);
        const QString token = options.value(QStringLiteral("session_handle_token")).toString();
        // The path depends on the caller and its token alone: ":1.42" with token "app" gives
        // ".../session/1_42/app". The same client asking again with the same token therefore meets
        // its earlier session.
        const QString session = kSessions + u'/' + escaped(message.service()) + u'/' + token;
        // A nested list inside the options arrives still marshalled, and qdbus_cast unpacks it
        // with the types registered in run(). Without the option the list is empty, and is still
        // recorded.
        const auto shortcuts = qdbus_cast<QList<PortalShortcut>>(options.value(QStringLiteral("shortcuts")));
        m_log.calls.append(QStringLiteral("CreateSession ") + token);
        m_log.created.append(shortcuts);
        // A forced answer comes after the recording, so the test sees the call, but before any
        // change to sessions or components.
        if (m_log.answerToCreate != 0)
            return answer(message, options, m_log.answerToCreate, {});
        // No backend to serve it, or a session already there under that path.
        if ((m_part == FakeShortcutPortal::Part::Front && !m_log.backendRunning) || m_log.sessions.contains(session))
            return answer(message, options, 2, {});
        // The backend still has a session there, of a front before this one: it refuses the
        // new one, and the front closes the old one.
        if (m_log.componentOfSession.erase(session) > 0)
            return answer(message, options, 2, {});
        // One step enters the session on both sides: sessions is the front's record,
        // componentOfSession the backend's. The token names the component, so a later session with
        // the same token finds the keys kept there.
        m_log.sessions.insert(session);
        m_log.componentOfSession[session] = token;
        if (m_log.kind == PortalKind::Kde)
            registerShortcuts(token, shortcuts);
        return answer(message, options, 0, {{QStringLiteral("session_handle"), session}});
    }

    QDBusObjectPath ListShortcuts(const QDBusObjectPath &session, const QVariantMap &options, const QDBusMessage &message)
    {
        QMutexLocker lock(&m_log.mutex);
        m_log.calls.append(QStringLiteral("ListShortcuts ") + session.path());
        return answer(message, options, 0, shortcutsOf(session));
    }

    // The type spelt in full: QtDBus finds it by the name that moc records.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath &session, const QList<quillet::PortalShortcut> &shortcuts,
                                  const QString &, const QVariantMap &options, const QDBusMessage &message)
    {
        QMutexLocker lock(&m_log.mutex);
        m_log.calls.append(QStringLiteral("BindShortcuts ") + session.path());
        // Recorded for either kind. With Kde the answer still lists what CreateSession registered,
        // whatever is offered here.
        m_log.bound.append(shortcuts);
        if (m_log.kind == PortalKind::Documented)
            registerShortcuts(m_log.componentOfSession[session.path()], shortcuts);
        return answer(message, options, 0, shortcutsOf(session));
    }

private:
    // The keys a component already has for a shortcut stay (the user may have chosen them).
    void registerShortcuts(const QString &component, const QList<PortalShortcut> &shortcuts)
    {
        std::map<QString, QString> &keys = m_log.components[component];
        for (const PortalShortcut &shortcut : shortcuts) {
            const QString trigger = shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
            // try_emplace leaves an existing entry alone: an id first given "CTRL+ALT+k" keeps it
            // when "CTRL+ALT+j" is offered later. A shortcut without a preferred trigger is stored
            // with empty keys.
            keys.try_emplace(shortcut.id, m_log.describesKeysAsKde ? kdeDescription(trigger) : trigger);
        }
    }

    QVariantMap shortcutsOf(const QDBusObjectPath &session)
    {
        return {{QStringLiteral("shortcuts"), QVariant::fromValue(componentShortcuts(m_log, session.path()))}};
    }

    // The request's handle at once, its answer a moment later, as a portal does.
    QDBusObjectPath answer(const QDBusMessage &message, const QVariantMap &options, uint response, QVariantMap results)
    {
        // Built from the caller's own name and handle_token, so the client can work out the path
        // and subscribe before it calls, and cannot miss the answer.
        const QString request = kPath + QStringLiteral("/request/") + escaped(message.service()) + u'/'
                                + options.value(QStringLiteral("handle_token")).toString();
        // The timer fires once the slot has returned to the event loop, so the reply with the
        // handle goes out before the Response. The results are captured by value and show the log
        // as it was during the call; with this as context, a destroyed portal sends nothing.
        QTimer::singleShot(0, this, [this, request, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << response << results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(request);
    }

    QDBusConnection m_bus;
    PortalLog &m_log;
    FakeShortcutPortal::Part m_part;
};

// What the backend of a portal in two parts shows on the bus: that it serves global shortcuts.
class BackendObject final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    uint version() const { return 1; }
};

// The sessions' Close calls, under any session path; the front closes the backend's too.
class PortalSessions final : public QDBusVirtualObject
{
public:
    explicit PortalSessions(PortalLog &log) : m_log(log) {}
    QString introspect(const QString &) const override { return {}; }
    // Returning true marks the message as handled, so methods other than Close get an empty reply
    // too, and so does Close for an unknown path. The log is updated before the reply goes out: a
    // client that has its reply finds the session gone.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        {
            QMutexLocker lock(&m_log.mutex);
            m_log.calls.append(message.member() + u' ' + message.path());
            if (message.member() == u"Close") {
                m_log.sessions.erase(message.path());
                m_log.componentOfSession.erase(message.path());
            }
        }
        connection.send(message.createReply());
        return true;
    }

private:
    PortalLog &m_log;
};

} // namespace

// This and the next three return copies made while the lock is held, so the caller can go through
// them while the portal's thread keeps recording.
QStringList PortalLog::callsNow()
{
    QMutexLocker lock(&mutex);
    return calls;
}

QList<QList<PortalShortcut>> PortalLog::boundNow()
{
    QMutexLocker lock(&mutex);
    return bound;
}

QList<QList<PortalShortcut>> PortalLog::createdNow()
{
    QMutexLocker lock(&mutex);
    return created;
}

std::map<QString, std::map<QString, QString>> PortalLog::componentsNow()
{
    QMutexLocker lock(&mutex);
    return components;
}

// Overwrites the keys, where registerShortcuts() would keep them. No signal is sent;
// announceShortcuts() does that.
void PortalLog::setKeys(const QString &component, const QString &shortcutId, const QString &keys)
{
    QMutexLocker lock(&mutex);
    components[component][shortcutId] = keys;
}

FakeShortcutPortal::FakeShortcutPortal(QString address, PortalLog &log, Part part)
    : m_address(std::move(address))
    , m_log(log)
    , m_part(part)
{
}

// run() uses the members until it ends, so the thread must have finished before they are
// destroyed. If it was never started, both calls return at once.
FakeShortcutPortal::~FakeShortcutPortal()
{
    quit();
    wait();
}

bool FakeShortcutPortal::startAndWait()
{
    start();
    // run() releases once per start, after setting m_ok and also when registering failed, so this
    // neither hangs on a failure nor reads m_ok early.
    m_ready.acquire();
    return m_ok;
}

QDBusConnection FakeShortcutPortal::bus() const
{
    return QDBusConnection(connectionName(m_part));
}

// Sends without looking at the log, so a test can also press for a session that the portal does
// not hold; pressKeys() is the one that checks.
void FakeShortcutPortal::press(const QString &session, const QString &shortcutId)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcutId << qulonglong(1234) << QVariantMap();
    bus().send(signal);
}

void FakeShortcutPortal::pressKeys(const QString &shortcutId)
{
    QStringList sessions;
    {
        // Sessions are collected under the lock and signalled after it. One that is in
        // componentOfSession alone, as after a restart of the front, is left out.
        QMutexLocker lock(&m_log.mutex);
        for (const auto &[session, component] : m_log.componentOfSession) {
            if (m_log.sessions.contains(session) && m_log.components[component].contains(shortcutId))
                sessions.append(session);
        }
    }
    for (const QString &session : sessions)
        press(session, shortcutId);
}

void FakeShortcutPortal::announceShortcuts(const QString &session)
{
    QList<PortalShortcut> shortcuts;
    {
        QMutexLocker lock(&m_log.mutex);
        shortcuts = componentShortcuts(m_log, session);
    }
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ShortcutsChanged"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts);
    bus().send(signal);
}

void FakeShortcutPortal::run()
{
    // A part that starts knows no session; one that ends takes its own with it.
    const auto forgetSessions = [this] {
        // Whole passes both tests and clears both records, Front clears sessions, Backend clears
        // componentOfSession. The components stay, so keys survive a restart.
        QMutexLocker lock(&m_log.mutex);
        if (m_part != Part::Backend)
            m_log.sessions.clear();
        if (m_part != Part::Front)
            m_log.componentOfSession.clear();
    };
    {
        // Both types must be known to QtDBus before a message carrying shortcuts is read or sent.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, connectionName(m_part));
        forgetSessions();
        if (m_part == Part::Backend) {
            const auto setRunning = [this](bool running) {
                QMutexLocker lock(&m_log.mutex);
                m_log.backendRunning = running;
            };
            BackendObject backend;
            // Set before startAndWait() can return, so a front called after that finds the backend
            // running.
            setRunning(true);
            m_ok = bus.registerObject(kPath, &backend, QDBusConnection::ExportAllProperties)
                   && bus.registerService(kBackendService);
            m_ready.release();
            exec();
            bus.unregisterService(kBackendService);
            bus.unregisterObject(kPath);
            setRunning(false);
        } else {
            PortalObject portal(bus, m_log, m_part);
            PortalSessions sessions(m_log);
            // The objects come before the name, so a client that sees the name finds them in
            // place; the name is also given up first at the end. The first failure stops the chain
            // and leaves m_ok false.
            m_ok = bus.registerObject(kPath, &portal, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
                   && bus.registerVirtualObject(kSessions, &sessions, QDBusConnection::SubPath)
                   && bus.registerService(kService);
            m_ready.release();
            exec();
            bus.unregisterService(kService);
            bus.unregisterObject(kPath);
            bus.unregisterObject(kSessions);
        }
        forgetSessions();
    }
    // Comes after the inner scope, which has dropped the connection handle and the objects using
    // it. A later start under this name then opens a new connection.
    QDBusConnection::disconnectFromBus(connectionName(m_part));
}

} // namespace quillet::test

#include "FakeShortcutPortal.moc"
