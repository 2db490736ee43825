#pragma once

#include "model/CloudClipboardRecord.h"
#include "model/CloudSyncService.h"
#include "model/CloudTabRecord.h"
#include "platform/scheduling/Debouncer.h"
#include "sync/CloudDeletionJournal.h"
#include "sync/CloudEarlierVersions.h"
#include "sync/CloudRecordIntake.h"
#include "sync/CloudSyncFileWriter.h"
#include "sync/CloudSyncStatus.h"
#include "sync/SyncEngine.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace quillet {

class AppPaths;
struct ClipboardEntry;
class ClipboardStore;
class Clock;
class SerialQueue;
class TabStore;
class UserDefaults;

// Keeps the scratch tabs and the text clipboard entries in step with the user's sync account:
// it owns the sync engine while sync runs and is its delegate, turning tabs and entries into
// records on the way out and records into store merges on the way in. Its state lives in
// "cloud-sync-state.data" (the engine's saved state), "cloud-record-metadata.json" (the change
// tag and type of every record the server returned, and for tabs a digest of the text it held),
// "cloud-pending-deletions.json" (items deleted here whose deletion the server has not
// confirmed yet, see CloudDeletionJournal) and "cloud-earlier-versions.json" (the versions of
// tabs on servers this device has left, see CloudEarlierVersions), all in the data folder.
//
// Everything runs on the main thread; the engine does its network calls on the worker queue and
// the files are written by one ordered writer.
class CloudSyncEngine final : public QObject, public CloudSyncService, public SyncEngineDelegate
{
    Q_OBJECT

public:
    struct Dependencies
    {
        const AppPaths &paths;
        Scheduler &scheduler;
        Clock &clock;
        UserDefaults &defaults;
        TabStore &tabs;
        ClipboardStore &clipboard;
        SyncBackend &backend;
        SyncAccount &account;
        // Where the engine calls the backend and the account; they may block.
        SerialQueue &worker;
        // Where the sync files are written; nullptr writes them at once on the main thread.
        SerialQueue *fileQueue = nullptr;
        Seconds sendDelay = Seconds(0.5);
    };

    static constexpr int kSyncVersion = 2;
    static constexpr Seconds kPollInterval{20.0};
    static constexpr Seconds kMetadataSaveDelay{0.5};
    // Values larger than these are neither sent nor taken from the server: nobody types that
    // much, and a hostile record must not fill the memory or the session file.
    static constexpr qsizetype kMaxTextLength = 16'000'000;
    static constexpr qsizetype kMaxNameLength = 1'000;
    static constexpr qsizetype kMaxLanguageLength = 64;
    static constexpr qsizetype kMaxChangeTagLength = 256;
    // A date from the server this far ahead of the device's clock is no edit's time but a broken
    // clock or a hand-made record: taken as it is, it would win every later conflict. Such a
    // record is refused like a malformed one, and loses every conflict, so that the next save
    // of a device replaces it on the server.
    static constexpr Seconds kMaxDateAhead{24 * 60 * 60};

    explicit CloudSyncEngine(Dependencies dependencies, QObject *parent = nullptr);
    ~CloudSyncEngine() override;

    // MARK: CloudSyncService
    void start() override;
    void stop() override;
    void queueRecordSave(const QUuid &id) override;
    void queueRecordDeletion(const QUuid &id) override;
    // Many at once are taken a slice per turn of the event loop (see CloudRecordIntake);
    // whatever reads the deletions or saves the state takes the rest first.
    void queueRecordDeletions(const QList<QUuid> &ids) override;
    void saveRecordMetadataNow() override;
    void fetchChanges() override;

    void reuploadAll();
    bool isRunning() const { return m_syncEngine != nullptr; }
    // Nothing under way: the engine is idle (or not running) and every save and deletion is taken in.
    bool isIdle() const
    {
        return (!m_syncEngine || m_syncEngine->isIdle()) && m_deletionIntake.isEmpty() && m_saveIntake.isEmpty();
    }
    const CloudSyncStatus &status() const { return m_status; }
    // The engine while sync runs.
    SyncEngine *syncEngine() const { return m_syncEngine; }

    // MARK: SyncEngineDelegate
    void handleEvent(const SyncEvent &event, SyncEngine &engine) override;
    std::vector<SyncRecord> nextRecordZoneChangeBatch(const std::vector<SyncRecordID> &pendingSaves,
                                                      SyncEngine &engine) override;
    QString changeTagForDeletion(const SyncRecordID &id) override;

    // The zone that holds every record.
    static QString zoneID() { return QStringLiteral("QuilletData"); }
    QString stateFilePath() const { return m_stateURL; }
    QString metadataFilePath() const { return m_metadataURL; }
    QString pendingDeletionsFilePath() const { return m_deletionsURL; }
    QString earlierVersionsFilePath() const { return m_earlierVersionsURL; }
    const CloudDeletionJournal &deletionJournal() const { return m_journal; }
    // The stored change tags and types, by record name.
    const QHash<QString, QByteArray> &recordMetadata() const { return m_recordMetadata; }

    // A record name is the upper-case text of a UUID; nothing else is one.
    static std::optional<QUuid> uuidFromRecordName(const QString &name);
    static QString recordName(const QUuid &id);
    // A record from the server as a tab or an entry; nothing when a field is missing, of another
    // type or too large, when its date lies more than kMaxDateAhead past `now`, or when the name
    // is not a record name.
    static std::optional<CloudTabRecord> readTabRecord(const SyncRecord &record, Timestamp now);
    static std::optional<CloudClipboardRecord> readClipboardRecord(const SyncRecord &record, Timestamp now);
    // The coding of the metadata file. What another version or a damaged disk
    // left in another shape decodes to nothing rather than to part of it.
    static QByteArray encodeRecordMetadata(const QHash<QString, QByteArray> &metadata);
    static QHash<QString, QByteArray> decodeRecordMetadata(const QByteArray &bytes);
    // Waits until every sync file asked for so far is written.
    void flushFiles();

private:
    // Outgoing records.
    // Queues a save of every scratch tab and text entry, a slice per turn of the event loop;
    // answers how many of each.
    std::pair<long, long> queueEverySave();
    void takeSaveSlice();
    void takeAllSaves();
    void takeSaves(const QList<QUuid> &ids);
    SyncRecord makeRecord(const QString &recordName, const QString &recordType) const;
    // The record type and change tag stored for the record, if any.
    std::optional<std::pair<QString, QString>> storedSystemFields(const QString &recordName) const;
    // Nothing for a tab or entry that is gone, no longer synced, or larger than a peer takes.
    std::optional<SyncRecord> tabRecord(const QUuid &id);
    std::optional<SyncRecord> clipboardRecord(const ClipboardEntry &entry) const;
    // Journals the deletions and hands them to the engine.
    void takeDeletions(const QList<QUuid> &ids);
    void scheduleDeletionIntake();
    void takeDeletionSlice();
    void takeAllDeletions();
    // Keeps the status's list of tabs too large to sync current.
    void setTooLarge(const QUuid &id, const std::optional<QString> &name);

    // Incoming changes.
    void handleAccountChange(const SyncEvents::AccountChange &change);
    void handleFetchedDatabaseChanges(const SyncEvents::FetchedDatabaseChanges &event);
    void handleServerStateLost();
    void handleFetchedRecordZoneChanges(const SyncEvents::FetchedRecordZoneChanges &event);
    void handleSentRecordZoneChanges(const SyncEvents::SentRecordZoneChanges &event);
    // `shared` is the digest of the text this device and the server last agreed on.
    void applyTabRecord(const SyncRecord &record, const std::optional<QString> &shared);
    // The entry of a clipboard record from the server, added to those to merge; nothing when it
    // is malformed.
    void takeClipboardRecord(const SyncRecord &record, QList<CloudClipboardRecord> *entries);
    void mergeClipboardEntries(const QList<CloudClipboardRecord> &entries);
    bool resolveTabConflict(const SyncRecord &local, const SyncRecord &server);
    // Whether the scratch tab's text is another than the one it shared with the server (digest
    // `shared`); nothing shared known tells nothing.
    bool isChangedSince(const QUuid &id, const std::optional<QString> &shared) const;
    // `remoteTag` is the change tag of the server's version.
    void keepConflictingText(const CloudTabRecord &remote, const QString &remoteTag,
                             const std::optional<QString> &shared);

    // Sync state.
    void storeSystemFields(const SyncRecord &record);
    // The digest of the tab text stored with the record's change tag, if any.
    std::optional<QString> sharedContentDigest(const QString &recordName) const;
    static QString contentDigest(const QString &content);
    void forgetSystemFields(const QString &recordName);
    void scheduleRecordMetadataSave();
    void writeRecordMetadata();
    // Encoded and written on the file queue.
    void saveSyncState(std::shared_ptr<const SyncEngineState::Snapshot> state);
    void resetLocalSyncState();
    // Keeps the versions of the tabs that this device and the server it leaves now were in step with.
    void keepEarlierVersions();
    // The server is asked for news every kPollInterval while someone is signed in.
    void setPolling(bool on);
    void pollTick();
    void queueDeferredDeletions();
    // The records the server held when sync stopped are known again from the server itself.
    void forgetKnownRecords();
    void saveDeferredDeletions();
    void writeDeferredDeletions();
    void syncSucceeded();

    const AppPaths &m_paths;
    Scheduler &m_scheduler;
    Clock &m_clock;
    UserDefaults &m_defaults;
    TabStore &m_tabs;
    ClipboardStore &m_clipboard;
    SyncBackend &m_backend;
    SyncAccount &m_account;
    SerialQueue &m_worker;
    Seconds m_sendDelay;

    QString m_stateURL;
    QString m_metadataURL;
    QString m_deletionsURL;
    QString m_earlierVersionsURL;
    QHash<QString, QByteArray> m_recordMetadata;
    // Whether the map changed since it was last handed to the writer (or never was).
    bool m_metadataUnsaved = true;
    // Deletions made here and not yet confirmed by the server.
    CloudDeletionJournal m_journal;
    // Versions of tabs on servers left since.
    CloudEarlierVersions m_earlierVersions;
    // Deletions handed over in bulk and not yet taken in, and the timer that takes the next slice.
    CloudRecordIntake m_deletionIntake;
    QTimer m_deletionIntakeTimer;
    // Saves of a full upload not yet taken in, and the timer that takes the next slice.
    CloudRecordIntake m_saveIntake;
    QTimer m_saveIntakeTimer;
    // Tabs not sent because they are too large, with their names.
    QMap<QUuid, QString> m_tooLargeTabs;
    QPointer<SyncEngine> m_syncEngine;
    CloudSyncFileWriter m_writer;
    Debouncer m_metadataSave;
    Debouncer m_deletionsSave;
    WorkItemPtr m_pollTimer;
    CloudSyncStatus m_status;
};

} // namespace quillet
