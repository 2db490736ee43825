#pragma once

#include "sync/SyncBackend.h"

#include <QByteArray>
#include <QHash>

#include <list>
#include <map>
#include <optional>
#include <vector>

namespace quillet {

// A record change waiting to be sent.
struct SyncPendingRecordChange
{
    enum class Kind { Save, Delete };
    Kind kind = Kind::Save;
    SyncRecordID id;

    bool operator==(const SyncPendingRecordChange &) const = default;
};

// What the engine keeps across launches: the account it last saw, where its fetches left off,
// and the changes not yet sent. The delegate stores it as opaque bytes.
class SyncEngineState
{
public:
    SyncEngineState() = default;
    SyncEngineState(const SyncEngineState &other);
    SyncEngineState &operator=(const SyncEngineState &other);
    SyncEngineState(SyncEngineState &&) = default;
    SyncEngineState &operator=(SyncEngineState &&) = default;

    // The latest wish for a record wins: a save replaces a pending deletion of the same record
    // and the other way round; the same change twice stays one change, in its first place.
    // Answers whether the list of changes is another now (a repeated change only renews it).
    bool addPendingRecordChanges(const std::vector<SyncPendingRecordChange> &changes);
    void removePendingRecordChanges(const std::vector<SyncPendingRecordChange> &changes);
    std::vector<SyncPendingRecordChange> pendingRecordChanges() const;
    // The first changes in the queue, at most so many saves and so many deletions: what one
    // send offers, without copying the whole queue.
    std::vector<SyncPendingRecordChange> nextPendingRecordChanges(std::size_t saves, std::size_t deletions) const;
    bool hasPendingChanges() const { return !m_pending.empty() || !m_pendingZoneSaves.empty(); }
    std::size_t pendingRecordChangeCount() const { return m_pending.size(); }

    // Each addition of a change gives it a new revision, so the engine can tell that a change
    // came again while an earlier copy of it was being sent, and keep it.
    quint64 revision(const SyncPendingRecordChange &change) const;
    // Removes the change only when it has not been added again since that revision.
    void removePendingRecordChange(const SyncPendingRecordChange &change, quint64 revision);

    void addPendingZoneSave(const QString &zoneName);
    void removePendingZoneSave(const QString &zoneName);
    const std::vector<QString> &pendingZoneSaves() const { return m_pendingZoneSaves; }

    // Absent until the engine has once asked the account; then the identity, empty when nobody
    // was signed in.
    std::optional<QString> accountIdentity;
    SyncChangeToken databaseToken;
    std::map<QString, SyncChangeToken> zoneTokens;

    void resetChangeTokens();
    // Forgets tokens and pending changes, as after switching accounts.
    void reset();

    // The state as it is now, apart from the engine, for any thread to encode: a state of a
    // hundred thousand pending changes (a long clipboard history sent whole) takes the main
    // thread a few milliseconds to copy and many times that to encode.
    struct Snapshot
    {
        std::optional<QString> accountIdentity;
        SyncChangeToken databaseToken;
        std::map<QString, SyncChangeToken> zoneTokens;
        std::vector<SyncPendingRecordChange> pendingRecordChanges;
        std::vector<QString> pendingZoneSaves;

        QByteArray serialized() const;
    };
    Snapshot snapshot() const;

    QByteArray serialized() const { return snapshot().serialized(); }
    // Nothing when the bytes are not a state this engine wrote.
    static std::optional<SyncEngineState> fromSerialized(const QByteArray &bytes);

private:
    struct Entry
    {
        SyncPendingRecordChange change;
        quint64 revision = 0;
    };

    void erase(const SyncRecordID &id);
    void rebuildIndex();

    std::list<Entry> m_pending;
    // Looked up for every change sent and every change confirmed: tens of thousands at once
    // when a long clipboard history is trimmed.
    QHash<SyncRecordID, std::list<Entry>::iterator> m_index;
    std::vector<QString> m_pendingZoneSaves;
    quint64 m_nextRevision = 1;
};

} // namespace quillet
