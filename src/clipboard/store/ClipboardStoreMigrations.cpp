#include "clipboard/store/ClipboardStore.h"

#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/core/UnicodeText.h"
#include "platform/files/AppPaths.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/DataFile.h"
#include "platform/json/JsonCoding.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonValue.h"
#include "platform/preferences/KeyValueCloudStore.h"
#include "platform/preferences/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace quillet {

namespace {

const QString kLegacyFolder = QStringLiteral("/Library/Application Support/Quillet");

// Partly: decoded, with entries that could not be read left out.
enum class Read { Missing, Failed, Partly, Decoded };

// Only a regular file of a size the store writes is read: anything else fails, with no bytes.
Read readHistory(const QString &path, qint64 maximumSize, QList<ClipboardEntry> *entries, QByteArray *bytes = nullptr)
{
    const DataFile::Contents file = DataFile::read(path, maximumSize);
    if (file.status == DataFile::Status::Missing)
        return Read::Missing;
    if (file.status == DataFile::Status::Refused)
        return Read::Failed;
    const QByteArray &read = file.bytes;
    if (bytes)
        *bytes = read;
    qsizetype leftOut = 0;
    std::optional<QList<ClipboardEntry>> decoded = ClipboardEntry::decodeList(read, nullptr, &leftOut);
    if (!decoded)
        return Read::Failed;
    *entries = std::move(*decoded);
    return leftOut == 0 ? Read::Decoded : Read::Partly;
}

// The text entries that older versions kept in the key-value store.
std::optional<QList<ClipboardEntry>> decodeLegacyCloudEntries(const QByteArray &json)
{
    const std::optional<JsonValue> root = JsonValue::parse(json, JsonValue::Type::Array);
    if (!root)
        return std::nullopt;
    QList<ClipboardEntry> entries;
    JsonValue holder;
    JsonReader top(holder);
    for (qsizetype index = 0; index < qsizetype(root->elements().size()); ++index) {
        JsonReader reader = top.element(root->elements(), index, u"clipboard");
        const QUuid id = reader.uuid(u"id");
        const QString text = reader.string(u"text");
        const std::optional<Timestamp> timestamp = reader.optionalDate(u"timestamp");
        if (!timestamp)
            reader.fail(reader.pathOf(u"timestamp") + QStringLiteral(": a date is required"));
        if (!reader.ok())
            return std::nullopt;
        entries.append(ClipboardEntry::makeText(text, *timestamp, id));
    }
    return entries;
}

} // namespace

void ClipboardStore::migrateLegacyClipboardFiles()
{
    const QString home = m_paths.homeDirectory();
    if (home.isEmpty())
        return;
    const QString oldFolder = home + kLegacyFolder;
    const QString oldFile = oldFolder + QStringLiteral("/clipboard.json");
    const QString oldImages = oldFolder + QStringLiteral("/clipboard-images");
    // Only a file found there is worth a line; anything else of that name (a folder, a pipe, a
    // device) is no history, and is left as it is.
    const bool oldFileThere = QFileInfo(oldFile).isFile();
    if (oldFileThere)
        qCInfo(lcDiagnostics, "[Migration] clipboard: oldFile=%s sandboxed=%s exists=1", qUtf8Printable(oldFile),
               qUtf8Printable(m_storagePath));
    if (QFileInfo(oldFile).absoluteFilePath() == QFileInfo(m_storagePath).absoluteFilePath())
        return;

    if (oldFileThere) {
        QList<ClipboardEntry> old;
        // An old file that cannot be read in full stays where it is, for the user to look at.
        if (readHistory(oldFile, m_maximumFileSize, &old) == Read::Decoded) {
            bool written = old.isEmpty();
            if (!old.isEmpty()) {
                QList<ClipboardEntry> current;
                QByteArray currentBytes;
                const Read currentRead = readHistory(m_storagePath, m_maximumFileSize, &current, &currentBytes);
                // A current file that cannot be read in full is kept as ".bak" before the merge replaces it.
                const bool mayWrite = (currentRead != Read::Failed && currentRead != Read::Partly)
                                      || (!currentBytes.isEmpty()
                                          && AtomicFile::write(m_storagePath + QStringLiteral(".bak"), currentBytes,
                                                               AtomicFile::Mode::Private));
                if (mayWrite) {
                    QSet<QUuid> ids;
                    for (const ClipboardEntry &entry : std::as_const(current))
                        ids.insert(entry.id);
                    for (const ClipboardEntry &entry : std::as_const(old)) {
                        if (!ids.contains(entry.id))
                            current.append(entry);
                    }
                    std::stable_sort(current.begin(), current.end(), [](const ClipboardEntry &a, const ClipboardEntry &b) {
                        return a.timestamp > b.timestamp;
                    });
                    written = AtomicFile::write(m_storagePath, ClipboardEntry::encodeList(current), AtomicFile::Mode::Private);
                    if (written)
                        qCInfo(lcDiagnostics, "[Migration] Merged %d legacy clipboard entries", int(old.size()));
                }
            }
            if (written)
                QFile::remove(oldFile);
        }
    }

    // A folder without an image file has nothing to merge: it is left as it is, unmentioned.
    const QStringList names = QFileInfo(oldImages).isDir()
                                  ? QDir(oldImages).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)
                                  : QStringList();
    if (!names.isEmpty()) {
        AppPaths::ensurePrivateDirectory(m_imagesDirectory);
        bool allCarried = true;
        for (const QString &name : names) {
            const QString target = imagePath(name);
            if (QFileInfo::exists(target))
                continue;
            if (!QFile::copy(oldImages + u'/' + name, target)) {
                allCarried = false;
                continue;
            }
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
        // Only files are carried over; a folder with anything else in it stays.
        if (allCarried && QDir(oldImages).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() == names.size())
            QDir(oldImages).removeRecursively();
        qCInfo(lcDiagnostics, "[Migration] Merged legacy clipboard-images");
    }
}

bool ClipboardStore::importFromKeyValueStore(KeyValueCloudStore &store)
{
    const std::optional<QByteArray> data = store.dataForKey(QStringLiteral("clipboard"));
    if (!data)
        return false;
    const std::optional<QList<ClipboardEntry>> legacy = decodeLegacyCloudEntries(*data);
    if (!legacy || legacy->isEmpty())
        return false;

    QSet<QUuid> ids;
    QList<QString> texts;
    for (const ClipboardEntry &entry : std::as_const(m_entries)) {
        ids.insert(entry.id);
        if (entry.text)
            texts.append(*entry.text);
    }
    const auto knownText = [&texts](const QString &text) {
        return std::any_of(texts.cbegin(), texts.cend(), [&text](const QString &t) { return UnicodeText::canonicallyEqual(t, text); });
    };
    int inserted = 0;
    for (const ClipboardEntry &entry : *legacy) {
        if (ids.contains(entry.id) || knownText(*entry.text))
            continue;
        insertByTimestamp(entry);
        ++inserted;
    }
    trimToLimit(false);
    if (inserted > 0) {
        saveNow();
        postChange();
    }
    store.removeObject(QStringLiteral("clipboard"));
    store.removeObject(QStringLiteral("deletedClipboardIDs"));
    store.synchronize();
    m_defaults.setBool(QStringLiteral("kvsClipboardMigrated"), true);
    qCInfo(lcDiagnostics, "[KVS Migration] Imported %d clipboard entries from iCloud KVS", inserted);
    return true;
}

void ClipboardStore::insertByTimestamp(const ClipboardEntry &entry)
{
    const auto at = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                 [&entry](const ClipboardEntry &e) { return e.timestamp < entry.timestamp; });
    m_entries.insert(at - m_entries.cbegin(), entry);
}

void ClipboardStore::mergeCloudEntry(const CloudClipboardRecord &record)
{
    mergeCloudEntries({record});
}

QList<QUuid> ClipboardStore::mergeCloudEntries(const QList<CloudClipboardRecord> &records)
{
    // Each record is merged as if alone, in order, but the ids and texts of the history are
    // counted once and looked up, not compared with every entry for each record: a fetch brings
    // records by the hundred, and a history may be large.
    QHash<QUuid, int> ids;
    QHash<QString, int> texts;
    for (const ClipboardEntry &entry : std::as_const(m_entries)) {
        ++ids[entry.id];
        if (entry.text)
            ++texts[UnicodeText::canonicalKey(*entry.text)];
    }
    const auto forget = [](auto &counts, const auto &key) {
        const auto found = counts.find(key);
        if (found != counts.end() && --*found == 0)
            counts.erase(found);
    };
    bool changed = false;
    QList<ClipboardEntry> pushedOut;
    for (const CloudClipboardRecord &record : records) {
        QString key = UnicodeText::canonicalKey(record.text);
        if (ids.contains(record.id) || texts.contains(key))
            continue;
        insertByTimestamp(ClipboardEntry::makeText(record.text, record.timestamp, record.id));
        ++ids[record.id];
        ++texts[std::move(key)];
        changed = true;
        // No cloud deletion for what the limit pushes out.
        while (m_entries.size() > kMaxEntries) {
            const ClipboardEntry removed = m_entries.takeLast();
            forget(ids, removed.id);
            if (removed.text)
                forget(texts, UnicodeText::canonicalKey(*removed.text));
            pushedOut.append(removed);
        }
    }
    deleteImageFilesIfUnused(pushedOut);
    if (changed) {
        scheduleSave();
        postChange();
    }
    QList<QUuid> notHeld;
    for (const CloudClipboardRecord &record : records) {
        if (!ids.contains(record.id))
            notHeld.append(record.id);
    }
    for (const ClipboardEntry &entry : std::as_const(pushedOut)) {
        if (!ids.contains(entry.id))
            notHeld.append(entry.id);
    }
    return notHeld;
}

void ClipboardStore::removeCloudEntry(const QUuid &id)
{
    removeCloudEntries({id});
}

void ClipboardStore::removeCloudEntries(const QList<QUuid> &ids)
{
    // The first entry with each id goes, in one pass over the history.
    QSet<QUuid> wanted(ids.cbegin(), ids.cend());
    QList<ClipboardEntry> removed;
    const auto end = std::remove_if(m_entries.begin(), m_entries.end(), [&](const ClipboardEntry &entry) {
        if (!wanted.remove(entry.id))
            return false;
        removed.append(entry);
        return true;
    });
    if (removed.isEmpty())
        return;
    m_entries.erase(end, m_entries.end());
    deleteImageFilesIfUnused(removed);
    scheduleSave();
    postChange();
}

} // namespace quillet
