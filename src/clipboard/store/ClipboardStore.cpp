#include "clipboard/store/ClipboardStore.h"

#include "model/CloudSyncService.h"
#include "model/KVSMigration.h"
#include "model/SettingsStore.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/core/Strings.h"
#include "platform/core/UnicodeText.h"
#include "platform/files/AppPaths.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/DataFile.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/preferences/KeyValueCloudStore.h"
#include "platform/preferences/UserDefaults.h"
#include "platform/scheduling/Clock.h"
#include "platform/scheduling/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

const QString kClipboardMigratedFlag = QStringLiteral("kvsClipboardMigrated");

bool isTrimmedAway(QChar c)
{
    return c.isSpace() || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

// How often a character appears in everyday text, roughly: space and the English letters from
// the most to the least frequent. Other characters count as rarer than all of them.
int commonness(QChar c)
{
    static constexpr QLatin1String kByFrequency(" etaoinsrhldcumfpgwybvkxjqz");
    const qsizetype rank = kByFrequency.indexOf(c);
    return rank < 0 ? -1 : int(kByFrequency.size() - rank);
}

bool fitsLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// A search that beats a general substring search over a full history, where most texts do not
// contain the query at all. A query with a rare character looks for that character with the
// vectorised single-character search and compares only around its hits; a query of common
// characters goes to memmem, which skips ahead on pairs of bytes. Texts and queries of Latin-1
// characters are searched as bytes, which halves what is read.
class QuerySearch
{
public:
    explicit QuerySearch(const QString &query)
        : m_query(query)
        , m_isLatin1(fitsLatin1(query))
        , m_latin1(m_isLatin1 ? query.toLatin1() : QByteArray())
    {
        for (qsizetype i = 1; i < query.size(); ++i) {
            if (commonness(query.at(i)) < commonness(query.at(m_anchor)))
                m_anchor = i;
        }
        m_anchorIsRare = query.size() < 3 || commonness(query.at(m_anchor)) <= kRareCommonness;
    }

    template<typename Folded>
    bool isFoundIn(const Folded &text) const
    {
        if (!text.isLatin1)
            return m_anchorIsRare ? aroundAnchor(QStringView(text.folded), QStringView(m_query))
                                  : QStringView(text.folded).contains(m_query);
        // A character beyond Latin-1 in the query cannot be in such a text.
        if (!m_isLatin1)
            return false;
        if (m_anchorIsRare)
            return aroundAnchor(QByteArrayView(text.latin1), QByteArrayView(m_latin1));
        return ::memmem(text.latin1.constData(), size_t(text.latin1.size()), m_latin1.constData(),
                        size_t(m_latin1.size()))
               != nullptr;
    }

private:
    // Less common than "d" in English text.
    static constexpr int kRareCommonness = 16;

    template<typename View>
    bool aroundAnchor(View text, View query) const
    {
        const auto anchor = query.at(m_anchor);
        qsizetype from = m_anchor;
        while (from < text.size()) {
            const qsizetype hit = text.indexOf(anchor, from);
            if (hit < 0 || hit - m_anchor + query.size() > text.size())
                return false;
            if (text.sliced(hit - m_anchor, query.size()) == query)
                return true;
            from = hit + 1;
        }
        return false;
    }

    QString m_query;
    bool m_isLatin1;
    QByteArray m_latin1;
    qsizetype m_anchor = 0;
    bool m_anchorIsRare = true;
};

bool isBlank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), isTrimmedAway);
}

// The ids of the text entries, the only ones that are synced.
QList<QUuid> textIDs(std::span<const ClipboardEntry> entries)
{
    QList<QUuid> ids;
    for (const ClipboardEntry &entry : entries) {
        if (entry.isText())
            ids.append(entry.id);
    }
    return ids;
}

} // namespace

ClipboardStore::ClipboardStore(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_paths(dependencies.paths)
    , m_scheduler(dependencies.scheduler)
    , m_clock(dependencies.clock)
    , m_defaults(dependencies.defaults)
    , m_notifications(dependencies.notifications)
    , m_cloudSync(dependencies.cloudSync)
    , m_keyValueStore(dependencies.keyValueStore)
    , m_pasteboard(dependencies.pasteboard)
    , m_autoDeleteSetting(std::move(dependencies.autoDeleteSetting))
    , m_saveQueue(dependencies.saveQueue)
    , m_maximumFileSize(dependencies.maximumFileSize)
    , m_saveDebounce(dependencies.scheduler, kSaveDelay, kSaveMaxWait)
{
    const QString folder = m_paths.applicationSupportDirectory();
    AppPaths::ensurePrivateDirectory(folder);
    m_storagePath = QDir(folder).filePath(QStringLiteral("clipboard.json"));
    m_imagesDirectory = QDir(folder).filePath(QStringLiteral("clipboard-images"));
    AppPaths::ensurePrivateDirectory(m_imagesDirectory);

    // What the clipboard holds already was copied before Quillet ran.
    m_lastChangeCount = m_pasteboard.changeCount();
    connect(&m_pasteboard, &Pasteboard::changed, this, [this] {
        // Handled on the next turn, once whoever wrote the clipboard has finished.
        if (!m_timer || (m_pendingCheck && !m_pendingCheck->hasRun() && !m_pendingCheck->isCancelled()))
            return;
        m_pendingCheck = m_scheduler.after(Seconds(0), this, [this] { checkPasteboard(); });
    });

    migrateLegacyClipboardFiles();
    loadHistory();

    QPointer<ClipboardStore> store(this);
    m_kvsMigration = new KVSMigration(
        kClipboardMigratedFlag, m_keyValueStore,
        [store](KeyValueCloudStore &keyValueStore) { return store && store->importFromKeyValueStore(keyValueStore); },
        m_defaults, m_notifications, this);
}

ClipboardStore::~ClipboardStore()
{
    if (m_timer)
        m_timer->cancel();
    if (m_pendingCheck)
        m_pendingCheck->cancel();
    // A write on the queue tells its outcome to this store: let it pass before the store goes.
    if (m_saveQueue)
        m_saveQueue->sync([] {});
}

ClipboardStore &ClipboardStore::shared()
{
    static ClipboardStore *store = [] {
        requireMainThread("ClipboardStore::shared");
        return new ClipboardStore({AppPaths::standard(), Scheduler::main(), Clock::system(), UserDefaults::standard(),
                                   NotificationCenter::defaultCenter(), CloudSyncService::shared(),
                                   KeyValueCloudStore::defaultStore(), Pasteboard::general(),
                                   [] { return SettingsStore::shared().clipboardAutoDelete(); },
                                   new SerialQueue(QStringLiteral("Quillet.ClipboardSave"))});
    }();
    return *store;
}

QString ClipboardStore::imagePath(const QString &fileName) const
{
    return m_imagesDirectory + u'/' + fileName;
}

void ClipboardStore::loadHistory()
{
    const DataFile::Contents file = DataFile::read(m_storagePath, m_maximumFileSize);
    if (file.status == DataFile::Status::Missing)
        return;
    if (file.status == DataFile::Status::Refused) {
        // Perhaps the user's history, perhaps another user's file or something else entirely:
        // not replaced by the copies of this run, which the bar says are not saved.
        m_loadFailed = true;
        m_historyLeftAsIs = true;
        const QString reason = file.reason(m_maximumFileSize);
        qCWarning(lcDiagnostics, "[Clipboard] cannot read %s: %s", qUtf8Printable(m_storagePath), qUtf8Printable(reason));
        setSaveError(Strings::format("clipboard_error.left_as_is", QDir::toNativeSeparators(m_storagePath), reason));
        return;
    }
    const QByteArray &bytes = file.bytes;
    const QString path = QDir::toNativeSeparators(m_storagePath);
    const QString backup = QDir::toNativeSeparators(backupPath());
    QString error;
    qsizetype leftOut = 0;
    if (std::optional<QList<ClipboardEntry>> entries = ClipboardEntry::decodeList(bytes, &error, &leftOut)) {
        m_entries = std::move(*entries);
        if (leftOut == 0)
            return;
        // The next save would drop them for good; a history of nothing else is not replaced by
        // an empty one.
        m_loadFailed = m_entries.isEmpty();
        qCWarning(lcDiagnostics, "[Clipboard] %d entries of the history could not be read and are left out%s",
                  int(leftOut), qUtf8Printable(error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error)));
        keepUnloadedHistory(bytes, Strings::format("clipboard_error.entries_left_out", QString::number(leftOut), path, backup));
        return;
    }
    m_loadFailed = true;
    qCWarning(lcDiagnostics, "[Clipboard] the history could not be loaded: %s", qUtf8Printable(error));
    keepUnloadedHistory(bytes, Strings::format("clipboard_error.unreadable", path, error, backup));
}

void ClipboardStore::keepUnloadedHistory(const QByteArray &bytes, const QString &problem)
{
    m_unkeptHistory = bytes;
    if (keepUnloadedHistoryBeforeSaving())
        m_loadProblem = problem;
}

bool ClipboardStore::keepUnloadedHistoryBeforeSaving()
{
    if (!m_unkeptHistory)
        return true;
    QString error;
    if (!AtomicFile::write(backupPath(), *m_unkeptHistory, AtomicFile::Mode::Private, &error)) {
        qCWarning(lcDiagnostics, "Failed to save clipboard history: no copy of the file found at launch: %s",
                  qUtf8Printable(error));
        setSaveError(Strings::format("clipboard_error.not_kept", QDir::toNativeSeparators(m_storagePath),
                                     QDir::toNativeSeparators(backupPath()), error));
        return false;
    }
    qCInfo(lcDiagnostics, "[Clipboard] the history file found at launch is kept as %s", qUtf8Printable(backupPath()));
    m_unkeptHistory.reset();
    return true;
}

// MARK: polling

void ClipboardStore::startMonitoring()
{
    if (m_timer)
        m_timer->cancel();
    m_timer = nullptr;
    m_pasteboard.setCapturing(true);
    m_lastChangeCount = m_pasteboard.changeCount();
    pruneExpiredEntries();
    armTimer();
}

void ClipboardStore::stopMonitoring()
{
    if (m_timer)
        m_timer->cancel();
    m_timer = nullptr;
    if (m_pendingCheck)
        m_pendingCheck->cancel();
    m_pasteboard.setCapturing(false);
}

void ClipboardStore::armTimer()
{
    // Where the clipboard announces its changes, the timer is only there for pruning.
    const Seconds interval = m_pasteboard.notifiesChanges() ? kPruneCheckInterval : kPollInterval;
    m_timer = m_scheduler.after(interval, this, [this] {
        checkPasteboard();
        if (m_timer)
            armTimer();
    });
}

void ClipboardStore::checkPasteboard()
{
    const Timestamp now = m_clock.now();
    if (!m_lastPruneDate || now.secondsSince(*m_lastPruneDate) >= kPruneCheckInterval.count()) {
        m_lastPruneDate = now;
        pruneExpiredEntries();
    }
    const qint64 count = m_pasteboard.changeCount();
    if (count == m_lastChangeCount)
        return;
    m_lastChangeCount = count;
    captureChange();
}

bool ClipboardStore::seesEveryCopy() const
{
    return m_pasteboard.seesEveryCopy();
}

void ClipboardStore::captureChange()
{
    if (m_pasteboard.holdsSecret())
        return;
    if (!captureImage())
        captureText();
}

bool ClipboardStore::captureImage()
{
    const std::optional<QByteArray> png = m_pasteboard.pngData();
    if (!png)
        return false;
    const QString fileName = ClipboardEntry::newImageFileName();
    QString error;
    if (!AtomicFile::write(imagePath(fileName), *png, AtomicFile::Mode::Private, &error)) {
        qCWarning(lcDiagnostics, "Failed to save clipboard image: %s", qUtf8Printable(error));
        return true;
    }
    addEntry(ClipboardEntry::makeImage(fileName, m_clock.now()));
    return true;
}

void ClipboardStore::captureText()
{
    const std::optional<QString> text = m_pasteboard.text();
    if (!text || isBlank(*text))
        return;
    const ClipboardEntry entry = ClipboardEntry::makeText(*text, m_clock.now());
    if (!m_entries.isEmpty() && m_entries.first().isText() && m_entries.first().hasSameContent(entry))
        return;
    addEntry(entry);
}

// MARK: operations

void ClipboardStore::addEntry(const ClipboardEntry &entry)
{
    if (m_entries.size() < kMaxEntries) {
        m_entries.prepend(entry);
    } else {
        // A full history, or one left by an older version far over the limit: the kept entries
        // go into a new list, as making room at the front would first copy all of them.
        QList<ClipboardEntry> kept;
        kept.reserve(kMaxEntries);
        kept.append(entry);
        kept.append(m_entries.first(kMaxEntries - 1));
        const QList<ClipboardEntry> former = std::exchange(m_entries, std::move(kept));
        dropEntries(former, kMaxEntries - 1, true);
    }
    if (entry.isText())
        m_cloudSync.queueRecordSave(entry.id);
    scheduleSave();
    postChange();
}

void ClipboardStore::trimToLimit(bool queueCloudDeletions)
{
    if (m_entries.size() <= kMaxEntries)
        return;
    // A history left by an older version may be far over the limit: its tail goes in one piece,
    // and its deletions to cloud sync in one call.
    const QList<ClipboardEntry> former = std::exchange(m_entries, m_entries.first(kMaxEntries));
    dropEntries(former, kMaxEntries, queueCloudDeletions);
}

void ClipboardStore::dropEntries(const QList<ClipboardEntry> &former, qsizetype from, bool queueCloudDeletions)
{
    const std::span<const ClipboardEntry> removed(former.constData() + from, std::size_t(former.size() - from));
    if (queueCloudDeletions)
        m_cloudSync.queueRecordDeletions(textIDs(removed));
    deleteImageFilesIfUnused(removed);
}

void ClipboardStore::deleteEntry(const QUuid &id)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&id](const ClipboardEntry &e) { return e.id == id; });
    if (it != m_entries.end()) {
        const ClipboardEntry removed = *it;
        m_entries.erase(it);
        deleteImageFilesIfUnused({&removed, 1});
    }
    m_cloudSync.queueRecordDeletion(id);
    scheduleSave();
    postChange();
}

void ClipboardStore::clearAll()
{
    const QList<ClipboardEntry> removed = std::exchange(m_entries, {});
    m_cloudSync.queueRecordDeletions(textIDs(removed));
    deleteImageFilesIfUnused(removed);
    scheduleSave();
    postChange();
}

void ClipboardStore::deleteImageFilesIfUnused(std::span<const ClipboardEntry> removed)
{
    const auto isImage = [](const ClipboardEntry &entry) { return entry.isImage() && entry.imageFileName; };
    if (std::none_of(removed.begin(), removed.end(), isImage))
        return;
    QSet<QString> named;
    for (const ClipboardEntry &entry : std::as_const(m_entries)) {
        if (entry.imageFileName)
            named.insert(UnicodeText::canonicalKey(*entry.imageFileName));
    }
    for (const ClipboardEntry &entry : removed) {
        if (!isImage(entry))
            continue;
        const QString &name = *entry.imageFileName;
        // Names from the file were checked at load; this keeps a name from elsewhere inside the folder.
        if (named.contains(UnicodeText::canonicalKey(name)) || !ClipboardEntry::isValidImageFileName(name))
            continue;
        QFile::remove(imagePath(name));
        named.insert(UnicodeText::canonicalKey(name));
    }
}

bool ClipboardStore::copyToPasteboard(const ClipboardEntry &entry)
{
    if (entry.isImage()) {
        if (!entry.imageFileName || !ClipboardEntry::isValidImageFileName(*entry.imageFileName))
            return false;
        QFile file(imagePath(*entry.imageFileName));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcDiagnostics, "[Clipboard] cannot copy back image %s: %s", qUtf8Printable(*entry.imageFileName),
                      qUtf8Printable(file.errorString()));
            return false;
        }
        m_pasteboard.writePng(file.readAll());
    } else {
        if (!entry.text)
            return false;
        m_pasteboard.writeText(*entry.text);
    }
    m_lastChangeCount = m_pasteboard.changeCount();
    if (!m_entries.isEmpty() && m_entries.first().hasSameContent(entry))
        return true;
    ClipboardEntry copy = entry;
    copy.id = QUuid::createUuid();
    copy.timestamp = m_clock.now();
    addEntry(copy);
    return true;
}

QList<ClipboardEntry> ClipboardStore::search(const QString &query, bool imagesOnly) const
{
    static const QString kImageWord = QStringLiteral("image");
    // The whole history, shared rather than copied entry by entry: the clipboard tab asks for it
    // at every change, and a history left by an older version may hold a hundred thousand.
    if (query.isEmpty() && !imagesOnly)
        return m_entries;
    // Folding each text once and comparing folded texts is several times faster than comparing
    // case-insensitively on every search, which runs at each keystroke.
    const QString foldedQuery = query.toCaseFolded();
    const bool imagesMatch = kImageWord.contains(foldedQuery);
    const QuerySearch textSearch(foldedQuery);
    if (m_foldedTexts.size() > 2 * kMaxEntries)
        m_foldedTexts.clear();
    QList<ClipboardEntry> found;
    for (const ClipboardEntry &entry : m_entries) {
        if (imagesOnly && !entry.isImage())
            continue;
        if (query.isEmpty())
            found.append(entry);
        else if (entry.isImage() ? imagesMatch : (entry.text && textSearch.isFoundIn(foldedText(entry))))
            found.append(entry);
    }
    return found;
}

const ClipboardStore::FoldedText &ClipboardStore::foldedText(const ClipboardEntry &entry) const
{
    FoldedText &cached = m_foldedTexts[entry.id];
    if (cached.original.isNull() || cached.original.constData() != entry.text->constData()
        || cached.original.size() != entry.text->size()) {
        cached.original = *entry.text;
        QString folded = entry.text->toCaseFolded();
        cached.isLatin1 = fitsLatin1(folded);
        cached.latin1 = cached.isLatin1 ? folded.toLatin1() : QByteArray();
        cached.folded = cached.isLatin1 ? QString() : std::move(folded);
    }
    return cached;
}

std::optional<Seconds> ClipboardStore::autoDeleteInterval(const QString &value)
{
    static const std::pair<QLatin1String, double> kIntervals[] = {
        {QLatin1String("1h"), 3600.0},     {QLatin1String("12h"), 43200.0},   {QLatin1String("1d"), 86400.0},
        {QLatin1String("7d"), 604800.0},   {QLatin1String("14d"), 1209600.0}, {QLatin1String("30d"), 2592000.0},
    };
    for (const auto &[name, seconds] : kIntervals) {
        if (value == name)
            return Seconds(seconds);
    }
    return std::nullopt;
}

void ClipboardStore::pruneExpiredEntries(const std::optional<QString> &autoDelete)
{
    const QString value = autoDelete ? *autoDelete : (m_autoDeleteSetting ? m_autoDeleteSetting() : QString());
    const std::optional<Seconds> limit = autoDeleteInterval(value);
    if (!limit)
        return;
    const Timestamp cutoff = m_clock.now().addingSeconds(-limit->count());
    QList<ClipboardEntry> removed;
    QList<ClipboardEntry> kept;
    for (const ClipboardEntry &entry : std::as_const(m_entries))
        (entry.timestamp < cutoff ? removed : kept).append(entry);
    if (removed.isEmpty())
        return;
    m_entries = std::move(kept);
    deleteImageFilesIfUnused(removed);
    m_cloudSync.queueRecordDeletions(textIDs(removed));
    saveNow();
    postChange();
}

void ClipboardStore::postChange()
{
    m_loadFailed = m_loadFailed && m_entries.isEmpty();
    m_notifications.post(notifications::clipboardStoreDidChange);
}

} // namespace quillet
