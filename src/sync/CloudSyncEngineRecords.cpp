// Outgoing changes: queuing saves and deletions, and building the records of a batch.
#include "sync/CloudSyncEngine.h"

#include "clipboard/store/ClipboardStore.h"
#include "model/TabStore.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/json/JsonValue.h"

#include <QSet>

namespace quillet {

void CloudSyncEngine::queueRecordSave(const QUuid &id)
{
    requireMainThread("CloudSyncEngine::queueRecordSave");
    // The latest wish wins over a deletion not taken in yet, and is not held up behind the
    // saves of a full upload.
    m_deletionIntake.cancel(id);
    m_saveIntake.cancel(id);
    const QString name = recordName(id);
    // The item is back (a reopened tab): its earlier deletion must not follow it.
    if (!m_journal.isEmpty() && m_journal.remove(name))
        saveDeferredDeletions();
    if (!m_syncEngine)
        return;
    m_syncEngine->addPendingRecordChanges({{SyncPendingRecordChange::Kind::Save, {zoneID(), name}}});
}

void CloudSyncEngine::queueRecordDeletion(const QUuid &id)
{
    queueRecordDeletions({id});
}

void CloudSyncEngine::queueRecordDeletions(const QList<QUuid> &ids)
{
    requireMainThread("CloudSyncEngine::queueRecordDeletions");
    // A trimmed history deletes tens of thousands at once: they are taken in a slice at a time,
    // a turn of the event loop each, so that the window never waits for all of them.
    if (m_deletionIntake.isEmpty() && ids.size() <= CloudRecordIntake::kSlice) {
        takeDeletions(ids);
        return;
    }
    m_deletionIntake.add(ids);
    // The first slice at once, so that the engine has work from now on.
    takeDeletionSlice();
}

void CloudSyncEngine::scheduleDeletionIntake()
{
    if (m_deletionIntakeTimer.isActive())
        return;
    // A timer, not a posted call: posted calls run back to back, ahead of timers and painting.
    m_deletionIntakeTimer.start();
}

void CloudSyncEngine::takeDeletionSlice()
{
    takeDeletions(m_deletionIntake.takeSlice());
    if (!m_deletionIntake.isEmpty())
        scheduleDeletionIntake();
}

void CloudSyncEngine::takeAllDeletions()
{
    m_deletionIntakeTimer.stop();
    while (!m_deletionIntake.isEmpty())
        takeDeletions(m_deletionIntake.takeSlice());
}

void CloudSyncEngine::takeDeletions(const QList<QUuid> &ids)
{
    std::vector<SyncPendingRecordChange> changes;
    changes.reserve(std::size_t(ids.size()));
    bool journalChanged = false;
    for (const QUuid &id : ids) {
        m_saveIntake.cancel(id);
        const QString name = recordName(id);
        // Kept until the server confirms it, also while sync is off: the next start sends it, and
        // the full upload then does not leave the closed tab on the server to come back from there.
        // Only a record the server has is journalled, with the tag of the version seen here; what
        // the server never had needs no deletion.
        const auto stored = storedSystemFields(name);
        const std::optional<QString> tag = stored ? std::optional(stored->second) : m_journal.knownChangeTag(name);
        if (tag && m_journal.add(name, *tag))
            journalChanged = true;
        setTooLarge(id, std::nullopt);
        changes.push_back({SyncPendingRecordChange::Kind::Delete, {zoneID(), name}});
    }
    if (journalChanged)
        saveDeferredDeletions();
    if (m_syncEngine)
        m_syncEngine->addPendingRecordChanges(changes);
}

void CloudSyncEngine::reuploadAll()
{
    requireMainThread("CloudSyncEngine::reuploadAll");
    const auto [tabCount, entryCount] = queueEverySave();
    qCInfo(lcCloudSync, "Re-uploading %ld tabs, %ld clipboard entries", tabCount, entryCount);
}

std::pair<long, long> CloudSyncEngine::queueEverySave()
{
    // The tabs at once, the texts of the clipboard history a slice per turn of the event loop:
    // a history left by an older version may hold a hundred thousand, and naming and queuing
    // all of them in one go would hold up the window for a few hundred milliseconds.
    QList<QUuid> tabs;
    for (const TabData &tab : m_tabs.tabs()) {
        if (tab.isScratchTab())
            tabs.append(tab.id);
    }
    QList<QUuid> entries;
    for (const ClipboardEntry &entry : m_clipboard.entries()) {
        if (entry.isText())
            entries.append(entry.id);
    }
    takeSaves(tabs);
    m_saveIntake.add(entries);
    takeSaveSlice();
    return {long(tabs.size()), long(entries.size())};
}

void CloudSyncEngine::takeSaves(const QList<QUuid> &ids)
{
    std::vector<SyncPendingRecordChange> changes;
    changes.reserve(std::size_t(ids.size()));
    for (const QUuid &id : ids)
        changes.push_back({SyncPendingRecordChange::Kind::Save, {zoneID(), recordName(id)}});
    if (m_syncEngine)
        m_syncEngine->addPendingRecordChanges(changes);
}

void CloudSyncEngine::takeSaveSlice()
{
    takeSaves(m_saveIntake.takeSlice());
    if (!m_saveIntake.isEmpty() && !m_saveIntakeTimer.isActive())
        m_saveIntakeTimer.start();
}

void CloudSyncEngine::takeAllSaves()
{
    m_saveIntakeTimer.stop();
    while (!m_saveIntake.isEmpty())
        takeSaves(m_saveIntake.takeSlice());
}

std::optional<std::pair<QString, QString>> CloudSyncEngine::storedSystemFields(const QString &name) const
{
    const auto stored = m_recordMetadata.constFind(name);
    if (stored == m_recordMetadata.constEnd())
        return std::nullopt;
    // Asked for each of the thousands of entries a trimmed history deletes: the quick reader.
    const std::optional<JsonValue> fields = JsonValue::parse(*stored, JsonValue::Type::Object);
    const JsonValue *type = fields ? fields->member(u"recordType") : nullptr;
    const JsonValue *tag = fields ? fields->member(u"changeTag") : nullptr;
    if (!type || !type->isString() || !tag || !tag->isString())
        return std::nullopt;
    return std::pair(type->toString(), tag->toString());
}

SyncRecord CloudSyncEngine::makeRecord(const QString &name, const QString &recordType) const
{
    SyncRecord record;
    record.id = {zoneID(), name};
    record.recordType = recordType;
    if (const auto stored = storedSystemFields(name)) {
        record.recordType = stored->first;
        record.changeTag = stored->second;
    }
    return record;
}

std::optional<SyncRecord> CloudSyncEngine::tabRecord(const QUuid &id)
{
    const TabData *tab = m_tabs.tab(id);
    if (!tab || !tab->isScratchTab()) {
        setTooLarge(id, std::nullopt);
        return std::nullopt;
    }
    // Every peer refuses a record past these limits: it is not sent, and the user is told.
    if (tab->content.size() > kMaxTextLength || tab->name.size() > kMaxNameLength
        || tab->language.size() > kMaxLanguageLength) {
        setTooLarge(id, tab->name);
        return std::nullopt;
    }
    setTooLarge(id, std::nullopt);
    SyncRecord record = makeRecord(recordName(id), QStringLiteral("ScratchTab"));
    record.fields[QStringLiteral("name")] = tab->name;
    record.fields[QStringLiteral("content")] = tab->content.toString();
    record.fields[QStringLiteral("language")] = tab->language;
    record.fields[QStringLiteral("languageLocked")] = qint64(tab->languageLocked ? 1 : 0);
    record.fields[QStringLiteral("lastModified")] = tab->lastModified;
    return record;
}

void CloudSyncEngine::setTooLarge(const QUuid &id, const std::optional<QString> &name)
{
    if (name) {
        const auto known = m_tooLargeTabs.constFind(id);
        if (known != m_tooLargeTabs.constEnd() && *known == *name)
            return;
        if (known == m_tooLargeTabs.constEnd()) {
            const TabData *tab = m_tabs.tab(id);
            qCWarning(lcCloudSync, "Tab %s is too large to sync: %lld characters, at most %lld", qPrintable(recordName(id)),
                      static_cast<long long>(tab ? tab->content.size() : 0), static_cast<long long>(kMaxTextLength));
        }
        m_tooLargeTabs.insert(id, *name);
    } else if (m_tooLargeTabs.remove(id) == 0) {
        return;
    }
    m_status.setTabsTooLarge(m_tooLargeTabs.values());
}

std::optional<SyncRecord> CloudSyncEngine::clipboardRecord(const ClipboardEntry &entry) const
{
    if (!entry.text)
        return std::nullopt;
    if (entry.text->size() > kMaxTextLength) {
        qCWarning(lcCloudSync, "Clipboard entry %s is too large to sync: %lld characters, at most %lld",
                  qPrintable(recordName(entry.id)), static_cast<long long>(entry.text->size()),
                  static_cast<long long>(kMaxTextLength));
        return std::nullopt;
    }
    SyncRecord record = makeRecord(recordName(entry.id), QStringLiteral("ClipboardEntry"));
    record.fields[QStringLiteral("text")] = *entry.text;
    record.fields[QStringLiteral("timestamp")] = entry.timestamp;
    return record;
}

QString CloudSyncEngine::changeTagForDeletion(const SyncRecordID &id)
{
    // The version seen when the item was deleted: a fetch since may have stored a newer tag,
    // of an edit made elsewhere that the deletion must not destroy.
    if (const std::optional<QString> tag = m_journal.changeTag(id.recordName))
        return *tag;
    const auto stored = storedSystemFields(id.recordName);
    return stored ? stored->second : QString();
}

std::vector<SyncRecord> CloudSyncEngine::nextRecordZoneChangeBatch(const std::vector<SyncRecordID> &pendingSaves,
                                                                   SyncEngine &)
{
    std::vector<QUuid> ids;
    for (const SyncRecordID &recordID : pendingSaves) {
        if (const std::optional<QUuid> id = uuidFromRecordName(recordID.recordName))
            ids.push_back(*id);
    }
    // The text entries of the batch, found in one pass over the history however long it is.
    QHash<QUuid, const ClipboardEntry *> entries;
    const QSet<QUuid> wanted(ids.cbegin(), ids.cend());
    for (const ClipboardEntry &entry : m_clipboard.entries()) {
        if (entry.isText() && wanted.contains(entry.id) && !entries.contains(entry.id))
            entries.insert(entry.id, &entry);
    }
    std::vector<SyncRecord> records;
    for (const QUuid &id : ids) {
        std::optional<SyncRecord> record = tabRecord(id);
        if (!record) {
            if (const ClipboardEntry *entry = entries.value(id))
                record = clipboardRecord(*entry);
        }
        if (record)
            records.push_back(std::move(*record));
    }
    return records;
}

} // namespace quillet
