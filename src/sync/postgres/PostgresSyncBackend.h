#pragma once

#include "sync/SyncBackend.h"
#include "sync/postgres/PostgresConnection.h"
#include "sync/postgres/PostgresService.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace quillet {

// Sync over a PostgreSQL database reached through the libpq service "quillet". The connection
// is opened by the first call that needs it, on the engine's worker thread, and opened again
// after it broke; the first connection of a role creates its schema (see PostgresSchema).
// The database role is the account: each role's records lie in a schema of its own, whose
// rights are looked at when the connection is made and again when a change notice or an error
// suggests that they changed: a schema that is no longer the role's alone stops sync, with the
// reason, until it is mended.
//
// A save is one compare-and-set statement on the change tag; it counts the change in its zone's
// row, whose lock keeps the changes of a zone in the order they commit, so a fetch since a
// token never skips a change that commits late. The push is LISTEN on the connection, watched
// through a socket notifier on the worker thread's event loop: no polling.
class PostgresSyncBackend final : public SyncBackend
{
public:
    // Finds the service entry each time a connection is made, so a service set up or changed
    // while Quillet runs is taken at the next try; nullopt means nobody is signed in.
    using ServiceFinder = std::function<std::optional<PostgresService>()>;
    // A record whose fields take more bytes than this is handed on without its fields.
    static constexpr qint64 kMaxRecordBytes = 64 * 1024 * 1024;

    explicit PostgresSyncBackend(ServiceFinder findService = defaultServiceFinder(),
                                 std::chrono::milliseconds connectTimeout = std::chrono::seconds(10),
                                 std::chrono::milliseconds statementTimeout = std::chrono::seconds(60));
    ~PostgresSyncBackend() override;

    // Any thread: ends the call under way and every later one at once with OperationCancelled,
    // so that quitting never waits for a server that does not answer. Pending changes stay
    // pending for the next launch.
    void stopWaiting();

    static ServiceFinder defaultServiceFinder();

    SyncStatus saveZone(const QString &zoneName) override;
    SyncResult<SyncModifyResult> modifyRecords(const std::vector<SyncRecord> &saves,
                                               const std::vector<SyncRecordDeletion> &deletions) override;
    SyncResult<SyncDatabaseChanges> fetchDatabaseChanges(const SyncChangeToken &since) override;
    SyncResult<SyncZoneChanges> fetchZoneChanges(const QString &zoneName, const SyncChangeToken &since,
                                                 int limit) override;
    void setRemoteChangeHandler(std::function<void()> handler) override;

    // The role the connection acts as, connecting first when needed; empty when no service is
    // set up. BLOCKS; worker thread. PostgresSyncAccount answers with it.
    SyncResult<QString> role();
    // Called when the role may have changed: a new connection that acts as another role.
    void setRoleChangeHandler(std::function<void()> handler);

private:
    // The open connection, opening it first when needed; nullptr with the error otherwise.
    PostgresConnection *connection(SyncError *error);
    void disconnect();
    // The connection for a fetch since the token, and the token's incarnation and sequence;
    // nullptr with the error (an expired token among them) otherwise.
    PostgresConnection *connectionForFetch(const SyncChangeToken &since, std::pair<QByteArray, qint64> *place,
                                           SyncError *error);
    // The error for a failed statement; drops the connection when it broke, or when the error
    // came from a schema that is no longer the role's alone.
    SyncError failure(const PostgresResult &result);
    // The error for a schema that is no longer the role's alone; drops the connection.
    SyncError refused(const QString &refusal);
    SyncResult<std::optional<SyncRecord>> save(PostgresConnection &connection, const SyncRecord &record,
                                               SyncError *recordError);
    // Sends the deletions and adds what became of each to the result.
    SyncStatus remove(PostgresConnection &connection, const std::vector<SyncRecordDeletion> &deletions,
                      SyncModifyResult *result);
    void watchSocket();
    void readNotifications();
    void notifyRemoteChange();
    void notifyRoleChange();
    // Calls the handler outside the lock, so that it may set handlers itself.
    void callHandler(std::function<void()> PostgresSyncBackend::*member);

    void takeNotificationsLeftByCall();

    ServiceFinder m_findService;
    int m_stopFd = -1;
    std::atomic<bool> m_stopped{false};
    PostgresConnection::Waiting m_waiting;
    std::unique_ptr<PostgresConnection> m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_role;
    // The role's notification channel, known to this role only.
    QByteArray m_channel;
    // The role's schema, and whether the next call looks first whether it is still the role's
    // alone (after another connection wrote to it).
    QString m_schema;
    // The incarnation of the role's account row that the connection first saw: another one means
    // that another schema took the name since (renamed in its place), whose rights the connection
    // has not looked at and whose channel it does not listen on.
    QByteArray m_incarnation;
    bool m_recheckDue = false;
    bool m_connectedBefore = false;
    // The handlers are set on the worker thread and called there; the mutex only guards the
    // handler's replacement against a destructor on another thread.
    QMutex m_handlerMutex;
    std::function<void()> m_remoteChangeHandler;
    std::function<void()> m_roleChangeHandler;
};

} // namespace quillet
