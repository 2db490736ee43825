/*
 * Implements the server side of XSMP on libSM and libICE, driven by polling. The constructor opens
 * the listeners; pump() accepts connections and lets ICE read their messages, which calls the
 * callbacks below. Those record what the client did in the shared State, and the query methods
 * only read it. So after a request the caller has to keep pumping until the answer shows up.
 */
#include "support/TestSessionManager.h"

#include <X11/SM/SMlib.h>

#include <poll.h>

#include <cstdlib>
#include <vector>

namespace quillet::test {

// The callbacks get a pointer to this as their data, so it must keep its address until the
// connections are closed. The client lives on top of one of the connections and is not owned
// separately.
struct TestSessionManager::State
{
    IceListenObj *listeners = nullptr;
    int listenerCount = 0;
    QString address;
    std::vector<IceConn> connections;
    SmsConn client = nullptr;
    bool registered = false;
    bool saveAnswered = false;
    bool saveSucceeded = false;
};

namespace {

using State = TestSessionManager::State;

// Local test clients only; no authentication data is set up.
Bool allowHost(char *)
{
    return True;
}

Status registerClient(SmsConn connection, SmPointer data, char *previousId)
{
    auto *state = static_cast<State *>(data);
    // The library hands over the previous id, null for a new client. It is not used: a client that
    // names an earlier session gets a fresh id like any other.
    std::free(previousId);
    char *id = SmsGenerateClientID(connection);
    const Status status = SmsRegisterClientReply(connection, id);
    std::free(id);
    state->registered = status != 0;
    return status;
}

void interactRequest(SmsConn connection, SmPointer, int)
{
    // Permission is given at once, as there are no other clients to take turns with.
    SmsInteract(connection);
}

void interactDone(SmsConn, SmPointer, Bool)
{
}

// A client's own wish for a save is ignored; saves start from requestShutdownSave() alone.
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool)
{
}

void saveYourselfPhase2Request(SmsConn connection, SmPointer)
{
    // Phase two normally waits until the other clients are done; with one client it can begin
    // immediately.
    SmsSaveYourselfPhase2(connection);
}

void saveYourselfDone(SmsConn, SmPointer data, Bool success)
{
    auto *state = static_cast<State *>(data);
    state->saveAnswered = true;
    state->saveSucceeded = success;
}

void closeConnection(SmsConn connection, SmPointer data, int count, char **reasons)
{
    auto *state = static_cast<State *>(data);
    SmFreeReasons(count, reasons);
    // Frees the session-management part only. The ICE connection stays in the list until pump()
    // finds it broken or the destructor closes it.
    SmsCleanUp(connection);
    // A later client may have taken the place by now, and its state must survive the end of an
    // older one.
    if (state->client == connection) {
        state->client = nullptr;
        state->registered = false;
    }
}

void setProperties(SmsConn, SmPointer, int count, SmProp **properties)
{
    // The callback owns the array and its entries, so they are freed although nothing is kept.
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn connection, SmPointer)
{
    // The client waits for a reply, so it gets an empty list, in keeping with setProperties()
    // storing nothing.
    SmsReturnProperties(connection, 0, nullptr);
}

Status newClient(SmsConn connection, SmPointer data, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    auto *state = static_cast<State *>(data);
    // Set when the protocol starts, before the client has registered; hasClient() therefore asks
    // for the registration too.
    state->client = connection;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
            | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
            | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
            | SmsGetPropertiesProcMask;
    // The mask above and these entries must match: a bit without its entry would leave the library
    // with an unset callback.
    callbacks->register_client = {registerClient, data};
    callbacks->interact_request = {interactRequest, data};
    callbacks->interact_done = {interactDone, data};
    callbacks->save_yourself_request = {saveYourselfRequest, data};
    callbacks->save_yourself_phase2_request = {saveYourselfPhase2Request, data};
    callbacks->save_yourself_done = {saveYourselfDone, data};
    callbacks->close_connection = {closeConnection, data};
    callbacks->set_properties = {setProperties, data};
    callbacks->delete_properties = {deleteProperties, data};
    callbacks->get_properties = {getProperties, data};
    // Nonzero accepts the client.
    return 1;
}

// ICE's own handler ends the process when a connection breaks, as it does when the client
// ends: pump() closes the connection instead.
void ignoreBrokenConnection(IceConn)
{
}

bool isReadable(int descriptor)
{
    pollfd entry{descriptor, POLLIN, 0};
    // A timeout of 0 returns at once. Hang-ups and errors count as readable, so that a broken
    // connection reaches IceProcessMessages() and is noticed there.
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR));
}

// ICE keeps a connection, and the session-management state on it, for as long as a protocol is
// active on it: a client that went away without saying goodbye still holds one.
void shutDown(State &state, IceConn connection)
{
    // The session-management part goes first, because it refers to the ICE connection and keeps
    // the protocol active on it.
    if (state.client && SmsGetIceConnection(state.client) == connection) {
        SmsCleanUp(state.client);
        state.client = nullptr;
        state.registered = false;
    }
    // Without negotiation the close does not wait for the consent of a peer that may be gone.
    IceSetShutdownNegotiation(connection, False);
    IceCloseConnection(connection);
}

} // namespace

TestSessionManager::TestSessionManager()
    : m_state(std::make_unique<State>())
{
    // This handler holds for the whole process, not just for this object.
    IceSetIOErrorHandler(ignoreBrokenConnection);
    char error[256] = {};
    // The state pointer comes back as the data of newClient(), which passes it on to the other
    // callbacks. A failure here or below leaves the address empty, which isListening() reports.
    if (!SmsInitialize(const_cast<char *>("QuilletTest"), const_cast<char *>("1.0"), newClient, m_state.get(),
                       allowHost, sizeof error, error))
        return;
    if (!IceListenForConnections(&m_state->listenerCount, &m_state->listeners, sizeof error, error))
        return;
    // The check given to SmsInitialize() covers the session-management protocol; this one covers
    // the ICE connection beneath it, for each listener.
    for (int i = 0; i < m_state->listenerCount; ++i)
        IceSetHostBasedAuthProc(m_state->listeners[i], allowHost);
    // One string naming all listeners, allocated by the library and freed here.
    char *address = IceComposeNetworkIdList(m_state->listenerCount, m_state->listeners);
    m_state->address = QString::fromLocal8Bit(address);
    std::free(address);
}

TestSessionManager::~TestSessionManager()
{
    // Connections close before the listeners are freed, and while the state that the callbacks use
    // still exists.
    for (IceConn connection : m_state->connections)
        shutDown(*m_state, connection);
    if (m_state->listeners)
        IceFreeListenObjs(m_state->listenerCount, m_state->listeners);
}

bool TestSessionManager::isListening() const
{
    return !m_state->address.isEmpty();
}

QString TestSessionManager::address() const
{
    return m_state->address;
}

void TestSessionManager::pump()
{
    for (int i = 0; i < m_state->listenerCount; ++i) {
        if (!isReadable(IceGetListenConnectionNumber(m_state->listeners[i])))
            continue;
        IceAcceptStatus status;
        // The connection is still being set up at this point; its handshake goes on through
        // IceProcessMessages() below and in later calls.
        if (IceConn connection = IceAcceptConnection(m_state->listeners[i], &status))
            m_state->connections.push_back(connection);
    }
    for (auto it = m_state->connections.begin(); it != m_state->connections.end();) {
        // IceProcessMessages() would block on a silent connection, so it is called only when there
        // is something to read.
        if (isReadable(IceConnectionNumber(*it)) && IceProcessMessages(*it, nullptr, nullptr) == IceProcessMessagesIOError) {
            shutDown(*m_state, *it);
            // erase() returns the next element, so the loop goes on without the increment.
            it = m_state->connections.erase(it);
            continue;
        }
        ++it;
    }
}

bool TestSessionManager::hasClient() const
{
    return m_state->client && m_state->registered;
}

void TestSessionManager::requestDie()
{
    if (m_state->client)
        SmsDie(m_state->client);
}

void TestSessionManager::requestShutdownSave()
{
    // Cleared first, so that an earlier answer is not taken for this one. saveSucceeded keeps its
    // old value until the new answer, so ask saveAnswered() before it.
    m_state->saveAnswered = false;
    // Needs a connected client, so wait for hasClient() first. The True marks a shutdown; the
    // False means that the client need not hurry.
    SmsSaveYourself(m_state->client, SmSaveBoth, True, SmInteractStyleNone, False);
}

bool TestSessionManager::saveAnswered() const
{
    return m_state->saveAnswered;
}

bool TestSessionManager::saveSucceeded() const
{
    return m_state->saveSucceeded;
}

} // namespace quillet::test
