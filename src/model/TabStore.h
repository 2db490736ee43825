#pragma once

#include "model/CloudTabRecord.h"
#include "model/DetectedLanguageCache.h"
#include "model/LanguageDetection.h"
#include "model/LayoutNode.h"
#include "model/LineEndings.h"
#include "model/SessionData.h"
#include "model/TabData.h"
#include "model/TextChange.h"
#include "platform/core/Timestamp.h"
#include "platform/files/FileFingerprint.h"
#include "platform/scheduling/Debouncer.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace quillet {

class Alerts;
class AppPaths;
class Clock;
class CloudSyncService;
class KVSMigration;
class KeyValueCloudStore;
class NotificationCenter;
class ScopedFileAccess;
class SerialQueue;
class SessionWriter;
class UserDefaults;

// The editor's text tabs: their order, text, language and file binding, the selected tab, the
// pane layout of the session and the live cursor positions. Every change of a tab goes through
// the store, which keeps the dirty flag and the modification date, names scratch tabs after their
// first line, schedules language detection, queues cloud uploads of scratch tabs and writes the
// session file 1.0 s after the last change, or 1.0 s after the first unwritten one while changes
// keep coming, so a crash during steady typing loses about a second of it. Languages are
// detected off the main thread: the answers arrive later and are dropped when the tab's text has
// changed meanwhile.
//
// Creating the store merges the session of older installations, restores "session.json", starts
// the one-time import from the old key-value cloud store and makes sure at least one tab exists.
//
// Everything runs on the main thread. An operation that names a tab by an id that no tab has
// does nothing; the file operations then answer false.
class TabStore final : public QObject
{
    Q_OBJECT

public:
    // What a cloud change did to the tabs; one call fills at most one list, with one id.
    struct CloudMergeResult
    {
        QList<QUuid> newTabIDs;
        QList<QUuid> updatedTabIDs;
        QList<QUuid> removedTabIDs;

        bool isEmpty() const { return newTabIDs.isEmpty() && updatedTabIDs.isEmpty() && removedTabIDs.isEmpty(); }
        bool operator==(const CloudMergeResult &) const = default;
    };

    struct Dependencies
    {
        const AppPaths &paths; // the session folder and the user's home folder
        Scheduler &scheduler;
        Clock &clock;
        UserDefaults &defaults;
        NotificationCenter &notifications;
        CloudSyncService &cloudSync;
        LanguageDetection &languageDetection;
        Alerts &alerts;
        KeyValueCloudStore &keyValueStore;
        ScopedFileAccess &fileAccess;
        // Where debounced session writes are encoded and written; none writes them on the
        // main thread when they fall due.
        SerialQueue *saveQueue = nullptr;
    };

    static constexpr Seconds kSaveDelay{1.0};
    // Steady typing never pauses for the delay: unsaved changes wait no longer than this.
    static constexpr Seconds kSaveMaxWait{1.0};
    static constexpr Seconds kDetectionDelay{1.0};
    static constexpr int kMaxScratchNameLength = 30;
    // The user default that records the one-time import of tabs from the key-value store.
    static constexpr QStringView kTabsMigratedFlag = u"kvsTabsMigrated";

    explicit TabStore(Dependencies dependencies, QObject *parent = nullptr);
    ~TabStore() override;

    // The process-wide store, created on first use on the main thread.
    static TabStore &shared();

    // MARK: published state
    const QList<TabData> &tabs() const { return m_tabs; }
    // For the editor's own changes, such as moving or pinning tabs; the caller schedules the save.
    void setTabs(const QList<TabData> &tabs);
    // The tab with the id, or nullptr; valid until the next change of the tabs.
    const TabData *tab(const QUuid &id) const;
    qsizetype indexOfTab(const QUuid &id) const;

    std::optional<QUuid> selectedTabID() const { return m_selectedTabID; }
    void setSelectedTabID(const std::optional<QUuid> &id);
    std::optional<Timestamp> lastICloudSync() const { return m_lastICloudSync; }
    void setLastICloudSync(const std::optional<Timestamp> &date);

    // MARK: layout, cursors and file access
    // The layout read from the session file.
    const std::optional<LayoutNode> &savedLayout() const { return m_savedLayout; }
    // The layout that the next session write stores.
    const std::optional<LayoutNode> &currentLayout() const { return m_currentLayout; }
    void setCurrentLayout(const std::optional<LayoutNode> &layout) { m_currentLayout = layout; }

    // Live cursor offsets, which win over the records' own and are written with the session.
    const QHash<QUuid, qint64> &cursorPositions() const { return m_cursorPositions; }
    void setCursorPosition(const QUuid &id, qint64 position) { m_cursorPositions.insert(id, position); }
    // The live offset, else the record's, else 0.
    qint64 cursorPosition(const QUuid &id) const;

    // Tabs whose file access was started and must be stopped when they close.
    const QSet<QUuid> &scopedAccessTabIDs() const { return m_scopedAccessTabIDs; }
    void addScopedAccessTabID(const QUuid &id) { m_scopedAccessTabIDs.insert(id); }

    // The line breaks of a file tab's file as last read; LF for scratch tabs.
    LineEndings::Style lineEndingStyle(const QUuid &id) const { return m_lineEndings.value(id, LineEndings::Style::LF); }

    // Whether the text read from the tab's file is the tab's own, as typed or as last saved.
    bool holdsFileText(const TabData &tab, const QString &onDisk) const;
    // Dirty file tabs whose files were changed after the session was last written, so by
    // someone else while Quillet was not running, and file tabs whose files are no longer text
    // they can hold; the editor asks or tells the user about each. Clean ones took the new text
    // at restore.
    QList<QUuid> takeTabsChangedOnDisk() { return std::exchange(m_tabsChangedOnDisk, {}); }

    // Called when automatic detection changes a tab's language.
    void setOnLanguageDetected(std::function<void(const QUuid &, const QString &)> callback);

    QString sessionPath() const { return m_sessionPath; }
    const KVSMigration *kvsMigration() const { return m_kvsMigration; }

    // MARK: tabs
    // Appends an empty scratch tab and selects it.
    void addNewTab();
    // Appends the welcome tab of a first launch and selects it.
    void addWelcomeTab();
    void closeTab(const QUuid &id);
    // The tab's new full text after an edit.
    void updateContent(const QUuid &id, const TabText &text);
    // An edit made in an editor that keeps the same text as the store: `text` is the text before
    // the change, which the store makes the change to and returns for the editor to keep. While
    // the editor's text and the store's are one buffer, neither the change nor the answer whether
    // it changed the text at all depends on the text's length. A change that keeps the text
    // canonically equivalent leaves the store's text as it was, as updateContent() does.
    TabText applyContentChange(const QUuid &id, TabText &&text, const TextChange &change);
    // A language chosen by the user, locked against detection.
    void setLanguage(const QUuid &id, const QString &language);
    void unlockLanguage(const QUuid &id);

    // MARK: files
    // Writes the tab's text to its file, or asks for one when it has none.
    bool saveFile(const QUuid &id);
    // Asks for a file in the save panel, writes the text there and binds the tab to it.
    bool saveFileAs(const QUuid &id);
    // Adds and selects a tab for the file, or selects the tab that holds it already. A file that
    // cannot be read as UTF-8 text adds no tab; *error then tells the user why.
    void openFile(const QUrl &url, QString *error = nullptr);
    bool reloadFromDisk(const QUuid &id);
    void showFileSaveError(const QString &error, const QString &tabName);
    // The user chose to keep the tab's text over its file as it is now, as the fingerprint tells
    // it: saving writes over that file without asking again.
    void keepTextOverFile(const QUuid &id, const FileFingerprint &onDisk);

    // MARK: cloud
    // A changed scratch tab from the cloud; file tabs here are never touched.
    void mergeCloudTab(const CloudTabRecord &record);
    void removeCloudTab(const QUuid &id);
    // Keeps the version of a tab that lost to another device's concurrent edit: a new scratch
    // tab named after it with " (conflict)", appended unselected and uploaded like any new tab.
    // Answers its id.
    QUuid addCloudConflictTab(const CloudTabRecord &losing);

    // MARK: session file
    // Writes the session 1.0 s after the last request, or 1.0 s after the first request that
    // has not been written yet, whichever comes first; on the save queue when there is one.
    void scheduleSave();
    bool hasPendingSave() const { return m_saveDebounce.isPending(); }
    // Writes the session now, on this thread, after any write in progress: the last word.
    void saveSession();
    // Returns once the scheduled writes that have fallen due are on disk.
    void waitForSessionWrites();
    // Called before every session write, so the editor can store its layout and cursors first.
    void setOnWillSaveSession(std::function<void()> callback) { m_onWillSaveSession = std::move(callback); }
    // The application's queue for session writes.
    static SerialQueue &saveQueue();
    void restoreSession();
    // Why the last session write failed, in words for the user; empty once a write succeeds.
    QString sessionWriteError() const { return m_sessionWriteError; }
    // Why the session file found at launch was not restored and where the store kept it, in
    // words for the user; empty when it was restored or there was none.
    QString restoreProblem() const { return m_restoreProblem; }

    // MARK: migrations
    void migrateLegacySession();
    // Imports the tabs that older versions kept in the key-value store, then clears it.
    bool importFromKeyValueStore(KeyValueCloudStore &store);

Q_SIGNALS:
    void tabsChanged();
    void selectedTabIDChanged();
    void lastICloudSyncChanged();
    void sessionWriteErrorChanged();

private:
    Timestamp now() const;
    void appendAndSelect(const TabData &tab);
    void replaceTab(qsizetype index, const TabData &tab);
    void takeEditedContent(qsizetype index, const TabText &text);
    void scheduleDetection(const TabData &tab);
    void giveRepeatedIDsNewOnes();
    void requestDetection(const TabData &tab);
    void applyDetectedLanguage(const TabData &detectedTab, const LanguageDetection::Result &detected);
    // A tab's language once the detector has answered for it.
    static QString languageAfterDetection(const QString &language, const LanguageDetection::Result &detected);
    // An opened file's language is kept locked, but its first detection still sets it.
    void detectOpenedFileLanguage(const TabData &opened);
    static bool sameTextAndFile(const TabData &tab, const TabData &other);
    void setDetectedLanguage(qsizetype index, const QString &language);
    void rebindFiles();
    void compareWithFilesOnDisk(const QDateTime &sessionWritten);
    static LineEndings::Style restoredLineEndings(const TabData &tab);
    void redetectLanguages();
    // Writes the tab's text in its line breaks; *written then tells the bytes written.
    bool writeText(const TabData &tab, const QString &path, FileFingerprint *written);
    enum class WriteOver { Write, SaveAs, Cancel };
    // Whether saving may write the tab's text over its file: at once when the file holds what
    // the tab knows of it, else as the user answers.
    WriteOver confirmWritingOver(const TabData &tab);
    void postCloudMerge(const CloudMergeResult &result);
    SessionData sessionSnapshot();
    void sessionWriteFinished(bool ok, const QString &error);
    void setSessionWriteError(const QString &error);
    void keepUnrestoredSession(std::function<bool(QString *)> keep, const QString &readError);
    // False when a session file that was not restored could not be kept: it must not be replaced.
    bool keepUnrestoredSessionBeforeWriting();

    const AppPaths &m_paths;
    Clock &m_clock;
    UserDefaults &m_defaults;
    NotificationCenter &m_notifications;
    CloudSyncService &m_cloudSync;
    LanguageDetection &m_languageDetection;
    Alerts &m_alerts;
    KeyValueCloudStore &m_keyValueStore;
    ScopedFileAccess &m_fileAccess;

    QList<TabData> m_tabs;
    std::optional<QUuid> m_selectedTabID;
    std::optional<Timestamp> m_lastICloudSync;
    std::optional<LayoutNode> m_savedLayout;
    std::optional<LayoutNode> m_currentLayout;
    Debouncer m_saveDebounce;
    Debouncer m_detectDebounce;
    DetectedLanguageCache m_detectedLanguages;
    QString m_sessionPath;
    SessionWriter *m_sessionWriter;
    std::function<void()> m_onWillSaveSession;
    KVSMigration *m_kvsMigration = nullptr;
    QSet<QUuid> m_scopedAccessTabIDs;
    std::function<void(const QUuid &, const QString &)> m_onLanguageDetected;
    QHash<QUuid, qint64> m_cursorPositions;
    QHash<QUuid, LineEndings::Style> m_lineEndings;
    // What each file tab's file held when it was last read or written, as a length and a hash,
    // so that undoing back to it makes the tab clean again without keeping a copy of the text.
    struct FileTextMark
    {
        qsizetype size = 0;
        size_t hash = 0;
        static FileTextMark of(QStringView text);
        bool operator==(const FileTextMark &) const = default;
    };
    QHash<QUuid, FileTextMark> m_fileTextMarks;
    // Whether the text is what the file tab's file held when last read or written.
    bool isFileText(const QUuid &id, const TabText &text) const;
    // What each file tab's file holds as far as the tab knows: the bytes last read from it or
    // written to it, or those the user chose to keep the tab's text over. A save that finds
    // anything else there (another program's text, an archive copied over it) asks first.
    QHash<QUuid, FileFingerprint> m_filesOnDisk;
    QString m_sessionWriteError;
    QString m_restoreProblem;
    // Keeps the session file that could not be restored; while it fails, no write may replace
    // that file, and each write tries it again first.
    std::function<bool(QString *)> m_keepUnrestoredSession;
    QList<QUuid> m_tabsChangedOnDisk;
};

} // namespace quillet

Q_DECLARE_METATYPE(quillet::TabStore::CloudMergeResult)
