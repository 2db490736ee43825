#pragma once

#include "clipboard/store/ClipboardEntry.h"
#include "model/ClipboardService.h"
#include "model/CloudClipboardRecord.h"
#include "platform/core/Timestamp.h"
#include "platform/scheduling/Debouncer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <span>
#include <utility>

namespace quillet {

class AppPaths;
class Clock;
class CloudSyncService;
class KVSMigration;
class KeyValueCloudStore;
class NotificationCenter;
class Pasteboard;
class SerialQueue;
class UserDefaults;

// The clipboard history: what the user copies anywhere on the desktop, newest first, at most
// 1,000 entries. Texts live in "clipboard.json", images as PNG files in "clipboard-images",
// both in the application's data folder and readable by the user only. Every change posts
// "clipboardStoreDidChange", queues the matching cloud change for text entries and saves the
// history 1.0 s after the last change, and no later than 1.0 s after the first unsaved one
// (pruning and imports at once).
//
// Creating the store merges the history of older installations and loads the file, leaving out
// only the entries that cannot be read (damaged, or written by a newer version). A file that
// cannot be loaded, or holds such entries, is kept beside itself as ".bak" before a save leaves
// anything of it out; a file of which nothing could be loaded is not replaced by an empty
// history. What cannot be read at all (no permission, a folder, a device, a file larger than
// the store writes) is left as it is and nothing is saved over it while it is there; copies are
// still recorded, for this run. A failed save, and a history that is not saved, is told until a
// save works.
// Everything runs on the main thread.
class ClipboardStore final : public QObject, public ClipboardService
{
    Q_OBJECT

public:
    struct Dependencies
    {
        const AppPaths &paths;
        Scheduler &scheduler;
        Clock &clock;
        UserDefaults &defaults;
        NotificationCenter &notifications;
        CloudSyncService &cloudSync;
        KeyValueCloudStore &keyValueStore;
        Pasteboard &pasteboard;
        // The auto-delete choice of the settings, read at each prune.
        std::function<QString()> autoDeleteSetting;
        // Where the history file is encoded and written; nullptr writes on the calling thread.
        SerialQueue *saveQueue = nullptr;
        // The largest history file read or written.
        qint64 maximumFileSize = kMaximumFileSize;
    };

    static constexpr int kMaxEntries = 1000;
    // The largest history file read, and so the largest written: far more than 1,000 copies of
    // everyday text take (images are files of their own). Anything larger at its path (a link
    // to another file, a device) is not read, nor saved over.
    static constexpr qint64 kMaximumFileSize = 1'000'000'000;
    static constexpr Seconds kSaveDelay{1.0};
    // A steady stream of copies never pauses for the delay: unsaved copies wait no longer than this.
    static constexpr Seconds kSaveMaxWait{1.0};
    static constexpr Seconds kPollInterval{0.5};
    static constexpr Seconds kPruneCheckInterval{900.0};

    explicit ClipboardStore(Dependencies dependencies, QObject *parent = nullptr);
    ~ClipboardStore() override;

    // The process-wide store, created on first use on the main thread.
    static ClipboardStore &shared();

    const QList<ClipboardEntry> &entries() const { return m_entries; }
    QString storagePath() const { return m_storagePath; }
    QString imagesDirectory() const { return m_imagesDirectory; }
    // Where the history file found at launch is kept when some or all of it could not be read.
    QString backupPath() const { return m_storagePath + QStringLiteral(".bak"); }
    QString imagePath(const QString &fileName) const;
    const KVSMigration *kvsMigration() const { return m_kvsMigration; }

    // MARK: polling
    void startMonitoring() override;
    void stopMonitoring() override;
    bool isMonitoring() const override { return m_timer != nullptr; }
    // One look at the clipboard: records a new copy, and prunes at most every 900 s.
    void checkPasteboard();
    // Whether copies made in other applications reach the history (not on a Wayland desktop
    // without the clipboard-manager protocols).
    bool seesEveryCopy() const;

    // MARK: operations
    // Puts the entry at the top and trims the history to 1,000 entries.
    void addEntry(const ClipboardEntry &entry);
    void deleteEntry(const QUuid &id);
    void clearAll();
    // Deletes the image files of entries that have left the history unless another entry names them.
    void deleteImageFilesIfUnused(std::span<const ClipboardEntry> removed);
    // Puts the entry's content on the clipboard and makes it the newest entry. Answers false,
    // leaving the clipboard and the history as they were, when an image's file cannot be read.
    bool copyToPasteboard(const ClipboardEntry &entry);
    // The entries whose text (or, for images, the word "image") contains the query in any letter case.
    QList<ClipboardEntry> search(const QString &query, bool imagesOnly) const;
    // Removes the entries older than the auto-delete age; the setting's value when none is given.
    void pruneExpiredEntries(const std::optional<QString> &autoDelete = std::nullopt);
    void pruneToAutoDelete() override { pruneExpiredEntries(); }
    static std::optional<Seconds> autoDeleteInterval(const QString &value);

    // MARK: saving
    void scheduleSave();
    bool hasPendingSave() const { return m_saveDebounce.isPending(); }
    // Writes the history and returns once it is on disk, after any write still under way.
    void saveNow() override;
    // Why the history is not saved, for the user: empty while the last save worked.
    QString saveError() const { return m_saveError; }
    // What could not be read of the history file at launch, and where the file is kept, for the
    // user; told once: empty after the first call.
    QString takeLoadProblem() { return std::exchange(m_loadProblem, QString()); }

    // MARK: migrations and cloud
    // Merges the history file and images of older installations below the home folder.
    void migrateLegacyClipboardFiles();
    // Imports the text entries that older versions kept in the key-value store, then clears it.
    bool importFromKeyValueStore(KeyValueCloudStore &store);
    void mergeCloudEntry(const CloudClipboardRecord &record);
    void removeCloudEntry(const QUuid &id);
    // The same for many records or ids at once, in their order, with one save and one
    // notification: what one fetch from the server brings. The merge answers the ids that the
    // history does not hold afterwards, of the records and of the entries that the limit
    // pushed out.
    QList<QUuid> mergeCloudEntries(const QList<CloudClipboardRecord> &records);
    void removeCloudEntries(const QList<QUuid> &ids);

Q_SIGNALS:
    void saveErrorChanged();

private:
    void loadHistory();
    // Keeps the bytes of the history file that could not be read in full as the backup, now or,
    // failing that, before each save until it works: no save goes over them before.
    void keepUnloadedHistory(const QByteArray &bytes, const QString &problem);
    bool keepUnloadedHistoryBeforeSaving();
    // Tells the outcome of a save unless a newer save's outcome was told already.
    void saveFinished(quint64 generation, bool ok, const QString &error);
    void setSaveError(const QString &error);
    void armTimer();
    void captureChange();
    bool captureImage();
    void captureText();
    void trimToLimit(bool queueCloudDeletions);
    // Lets go of the entries of a former history from `from` on: their image files, and their
    // texts on the server when asked to.
    void dropEntries(const QList<ClipboardEntry> &former, qsizetype from, bool queueCloudDeletions);
    void insertByTimestamp(const ClipboardEntry &entry);
    void postChange();
    // The debounced save: on the save queue when there is one, so the main thread does not wait.
    void saveInBackground();
    bool maySave();
    struct FoldedText;
    // The text in the form that case-insensitive search compares, made once per entry.
    const FoldedText &foldedText(const ClipboardEntry &entry) const;

    const AppPaths &m_paths;
    Scheduler &m_scheduler;
    Clock &m_clock;
    UserDefaults &m_defaults;
    NotificationCenter &m_notifications;
    CloudSyncService &m_cloudSync;
    KeyValueCloudStore &m_keyValueStore;
    Pasteboard &m_pasteboard;
    std::function<QString()> m_autoDeleteSetting;
    SerialQueue *m_saveQueue;
    qint64 m_maximumFileSize;

    QList<ClipboardEntry> m_entries;
    WorkItemPtr m_timer;
    WorkItemPtr m_pendingCheck;
    qint64 m_lastChangeCount = 0;
    Debouncer m_saveDebounce;
    std::optional<Timestamp> m_lastPruneDate;
    QString m_storagePath;
    QString m_imagesDirectory;
    KVSMigration *m_kvsMigration = nullptr;
    struct FoldedText
    {
        QString original; // shares the entry's text, so a new text under the same id is noticed
        // One byte per character where every folded character fits one, which halves what a
        // search reads; otherwise the folded text itself.
        QByteArray latin1;
        QString folded;
        bool isLatin1 = false;
    };
    mutable QHash<QUuid, FoldedText> m_foldedTexts;
    // The history file found at launch could not be loaded: it stays until the history has
    // something to replace it with, and until a copy of it is kept (m_unkeptHistory).
    bool m_loadFailed = false;
    // What stands at the history file's path could not be read at launch, so no copy of it can
    // be kept: it is left as it is until it is gone.
    bool m_historyLeftAsIs = false;
    // The bytes of a history file that could not be read in full, until a copy of them is kept.
    std::optional<QByteArray> m_unkeptHistory;
    QString m_loadProblem;
    QString m_saveError;
    // Raised for every save; the outcomes of older saves than the last told are dropped.
    quint64 m_saveGeneration = 0;
    quint64 m_toldSaveGeneration = 0;
};

} // namespace quillet
