// Incoming changes, results of sends, account changes and conflicts.
#include "sync/CloudSyncEngine.h"

#include "clipboard/store/ClipboardStore.h"
#include "model/TabStore.h"
#include "platform/core/Log.h"
#include "platform/core/UnicodeText.h"
#include "platform/scheduling/Clock.h"

#include <cmath>
#include <limits>

namespace quillet {

namespace {

const QString kScratchTab = QStringLiteral("ScratchTab");
const QString kClipboardEntry = QStringLiteral("ClipboardEntry");

const char *accountChangeText(SyncEvents::AccountChange::Type type)
{
    switch (type) {
    case SyncEvents::AccountChange::Type::SignIn:
        return "signIn";
    case SyncEvents::AccountChange::Type::SignOut:
        return "signOut";
    case SyncEvents::AccountChange::Type::SwitchAccounts:
        return "switchAccounts";
    }
    return "unknown";
}

// A text field within its size limit, else nothing.
const QString *boundedString(const SyncRecord &record, const QString &key, qsizetype limit)
{
    const QString *value = record.string(key);
    return value && value->size() <= limit ? value : nullptr;
}

const Timestamp *finiteDate(const SyncRecord &record, const QString &key)
{
    const Timestamp *value = record.date(key);
    return value && std::isfinite(value->secondsSinceReferenceDate()) ? value : nullptr;
}

bool isFarAhead(Timestamp date, Timestamp now)
{
    return date > now.addingSeconds(CloudSyncEngine::kMaxDateAhead.count());
}

// A date from the server that an edit on a device with a working clock could have given, else nothing.
const Timestamp *plausibleDate(const SyncRecord &record, const QString &key, Timestamp now)
{
    const Timestamp *value = finiteDate(record, key);
    return value && !isFarAhead(*value, now) ? value : nullptr;
}

// Whether the record's date is too far ahead to be taken; such a record is logged as what it is,
// not as a malformed one.
bool isRefusedAsAhead(const SyncRecord &record, Timestamp date, Timestamp now)
{
    if (!isFarAhead(date, now))
        return false;
    qCWarning(lcCloudSync, "%s record %s is dated %g s ahead of this computer's clock, more than a day: it is not taken",
              qPrintable(record.recordType.left(CloudSyncEngine::kMaxLanguageLength)), qPrintable(record.id.recordName.left(36)),
              date.secondsSinceReferenceDate() - now.secondsSinceReferenceDate());
    return true;
}

// Of two versions of a tab with the same date but different values, the one every device
// keeps: decided by the values alone, so two devices holding one version each pick the same.
bool prevailsAtSameDate(const CloudTabRecord &version, const CloudTabRecord &other)
{
    if (const int order = version.content.compare(other.content))
        return order > 0;
    if (const int order = version.name.compare(other.name))
        return order > 0;
    if (const int order = version.language.compare(other.language))
        return order > 0;
    return version.languageLocked && !other.languageLocked;
}

} // namespace

void CloudSyncEngine::handleEvent(const SyncEvent &event, SyncEngine &)
{
    if (const auto *update = std::get_if<SyncEvents::StateUpdate>(&event)) {
        saveSyncState(update->state);
    } else if (const auto *change = std::get_if<SyncEvents::AccountChange>(&event)) {
        qCInfo(lcCloudSync, "Account change: %s", accountChangeText(change->type));
        handleAccountChange(*change);
    } else if (const auto *database = std::get_if<SyncEvents::FetchedDatabaseChanges>(&event)) {
        handleFetchedDatabaseChanges(*database);
    } else if (std::holds_alternative<SyncEvents::ServerStateLost>(event)) {
        handleServerStateLost();
    } else if (const auto *zone = std::get_if<SyncEvents::FetchedRecordZoneChanges>(&event)) {
        qCInfo(lcCloudSync, "Fetched %ld changes, %ld deletions", static_cast<long>(zone->modifications.size()),
               static_cast<long>(zone->deletions.size()));
        handleFetchedRecordZoneChanges(*zone);
    } else if (const auto *zones = std::get_if<SyncEvents::SentDatabaseChanges>(&event)) {
        for (const auto &[name, error] : zones->failedZoneSaves)
            qCWarning(lcCloudSync, "Failed zone save: code=%d %s", error.code(), qPrintable(error.message));
    } else if (const auto *sent = std::get_if<SyncEvents::SentRecordZoneChanges>(&event)) {
        handleSentRecordZoneChanges(*sent);
    } else if (std::holds_alternative<SyncEvents::DidFetchChanges>(event)) {
        // The records the server holds are known from the fetch now, with their tags.
        forgetKnownRecords();
        syncSucceeded();
    } else if (std::holds_alternative<SyncEvents::DidSendChanges>(event)) {
        syncSucceeded();
    }
}

void CloudSyncEngine::handleAccountChange(const SyncEvents::AccountChange &change)
{
    takeAllDeletions();
    switch (change.type) {
    case SyncEvents::AccountChange::Type::SignIn:
        if (m_syncEngine)
            m_syncEngine->addPendingZoneSave(zoneID());
        reuploadAll();
        queueDeferredDeletions();
        break;
    case SyncEvents::AccountChange::Type::SignOut:
        // The engine forgets its pending changes with the account, and so do the saves not
        // handed to it yet.
        m_saveIntake.clear();
        resetLocalSyncState();
        break;
    case SyncEvents::AccountChange::Type::SwitchAccounts:
        m_saveIntake.clear();
        resetLocalSyncState();
        // The engine forgot its pending changes with the old account; what was deleted here
        // stays deleted wherever the user syncs now.
        queueDeferredDeletions();
        break;
    }
}

void CloudSyncEngine::handleFetchedDatabaseChanges(const SyncEvents::FetchedDatabaseChanges &event)
{
    for (const QString &zone : event.deletedZones) {
        if (zone == zoneID())
            resetLocalSyncState();
    }
}

void CloudSyncEngine::handleServerStateLost()
{
    // The server's data was made anew (an administrator removed or renamed it, and a connection
    // made it again) or put back from elsewhere: the records it holds may lack every tab, or
    // hold older versions. The change tags known here name versions it may not have; the fetch
    // that follows brings those it has, and every tab and text of this device goes up again, the
    // dates deciding against what is there, so that another device finds them all.
    takeAllDeletions();
    resetLocalSyncState();
    if (m_syncEngine)
        m_syncEngine->addPendingZoneSave(zoneID());
    const auto [tabCount, entryCount] = queueEverySave();
    queueDeferredDeletions();
    qCWarning(lcCloudSync, "The sync server no longer holds the state this computer synced with: sending %ld tabs, %ld clipboard"
              " entries again", tabCount, entryCount);
    m_status.setServerCopyMadeAnew(true);
}

void CloudSyncEngine::handleFetchedRecordZoneChanges(const SyncEvents::FetchedRecordZoneChanges &event)
{
    // What this device deleted is journalled before a fetch brings versions of it.
    if (!m_deletionIntake.isEmpty()) {
        QList<QUuid> fetched;
        for (const SyncRecord &record : event.modifications) {
            const std::optional<QUuid> id = uuidFromRecordName(record.id.recordName);
            if (id && m_deletionIntake.contains(*id)) {
                m_deletionIntake.cancel(*id);
                fetched.append(*id);
            }
        }
        takeDeletions(fetched);
    }
    // The clipboard takes the entries of a fetch together, after the tabs: one merge and one
    // notification for a page of records rather than one for each.
    QList<CloudClipboardRecord> entries;
    for (const SyncRecord &record : event.modifications) {
        if (record.id.zoneName != zoneID())
            continue;
        const std::optional<QString> shared = sharedContentDigest(record.id.recordName);
        storeSystemFields(record);
        // The version this device deleted, not yet confirmed: the deletion on its way removes it.
        if (m_journal.changeTag(record.id.recordName) == record.changeTag)
            continue;
        if (record.recordType == kScratchTab) {
            applyTabRecord(record, shared);
        } else if (record.recordType == kClipboardEntry) {
            takeClipboardRecord(record, &entries);
        } else {
            qCWarning(lcCloudSync, "Unknown record type: %s", qPrintable(record.recordType.left(kMaxLanguageLength)));
        }
    }
    mergeClipboardEntries(entries);
    bool journalChanged = false;
    QList<QUuid> deletedEntries;
    std::vector<SyncPendingRecordChange> sendAgain;
    for (const SyncDeletion &deletion : event.deletions) {
        if (deletion.id.zoneName != zoneID())
            continue;
        const std::optional<QString> shared = sharedContentDigest(deletion.id.recordName);
        forgetSystemFields(deletion.id.recordName);
        const std::optional<QUuid> id = uuidFromRecordName(deletion.id.recordName);
        if (!id)
            continue;
        journalChanged |= m_journal.remove(deletion.id.recordName);
        if (deletion.recordType == kScratchTab) {
            // Edited here since the version deleted elsewhere, and not sent yet (offline, or
            // quit before it could send): the edit wins, as an edit made elsewhere wins over a
            // deletion made here. Without its change tag the tab is sent as a new record.
            if (isChangedSince(*id, shared)) {
                qCInfo(lcCloudSync, "Tab %s was deleted elsewhere and changed here since: it is kept and sent again",
                       qPrintable(deletion.id.recordName));
                sendAgain.push_back({SyncPendingRecordChange::Kind::Save, deletion.id});
                continue;
            }
            m_tabs.removeCloudTab(*id);
        } else if (deletion.recordType == kClipboardEntry) {
            deletedEntries.append(*id);
        }
    }
    if (!deletedEntries.isEmpty())
        m_clipboard.removeCloudEntries(deletedEntries);
    if (journalChanged)
        saveDeferredDeletions();
    if (m_syncEngine && !sendAgain.empty())
        m_syncEngine->addPendingRecordChanges(sendAgain);
}

bool CloudSyncEngine::isChangedSince(const QUuid &id, const std::optional<QString> &shared) const
{
    const TabData *tab = m_tabs.tab(id);
    return shared && tab && tab->isScratchTab() && contentDigest(tab->content) != *shared;
}

std::optional<CloudTabRecord> CloudSyncEngine::readTabRecord(const SyncRecord &record, Timestamp now)
{
    const QString *name = boundedString(record, QStringLiteral("name"), kMaxNameLength);
    const QString *content = boundedString(record, QStringLiteral("content"), kMaxTextLength);
    const QString *language = boundedString(record, QStringLiteral("language"), kMaxLanguageLength);
    const Timestamp *lastModified = finiteDate(record, QStringLiteral("lastModified"));
    if (!name || !content || !language || !lastModified) {
        qCWarning(lcCloudSync, "Malformed ScratchTab record: %s", qPrintable(record.id.recordName.left(36)));
        return std::nullopt;
    }
    if (isRefusedAsAhead(record, *lastModified, now))
        return std::nullopt;
    const qint64 *locked = record.integer(QStringLiteral("languageLocked"));
    const std::optional<QUuid> id = uuidFromRecordName(record.id.recordName);
    if (!id)
        return std::nullopt;
    return CloudTabRecord{*id, *name, *content, *language, locked && *locked != 0, *lastModified};
}

std::optional<CloudClipboardRecord> CloudSyncEngine::readClipboardRecord(const SyncRecord &record, Timestamp now)
{
    const QString *text = boundedString(record, QStringLiteral("text"), kMaxTextLength);
    const Timestamp *timestamp = finiteDate(record, QStringLiteral("timestamp"));
    if (!text || !timestamp) {
        qCWarning(lcCloudSync, "Malformed ClipboardEntry record: %s", qPrintable(record.id.recordName.left(36)));
        return std::nullopt;
    }
    if (isRefusedAsAhead(record, *timestamp, now))
        return std::nullopt;
    const std::optional<QUuid> id = uuidFromRecordName(record.id.recordName);
    if (!id)
        return std::nullopt;
    return CloudClipboardRecord{*id, *text, *timestamp};
}

void CloudSyncEngine::applyTabRecord(const SyncRecord &record, const std::optional<QString> &shared)
{
    std::optional<CloudTabRecord> incoming = readTabRecord(record, m_clock.now());
    if (!incoming)
        return;
    // The tab store takes only strictly later versions. A version of the same moment that wins
    // the tie is made later by the smallest step, so this device ends where the other one does.
    const TabData *tab = m_tabs.tab(incoming->id);
    if (tab && tab->isScratchTab() && tab->lastModified == incoming->lastModified
        && prevailsAtSameDate(*incoming, {tab->id, tab->name, tab->content, tab->language, tab->languageLocked,
                                          tab->lastModified})) {
        const double date = incoming->lastModified.secondsSinceReferenceDate();
        incoming->lastModified = Timestamp(std::nextafter(date, std::numeric_limits<double>::infinity()));
    }
    keepConflictingText(*incoming, record.changeTag, shared);
    m_tabs.mergeCloudTab(*incoming);
}

void CloudSyncEngine::keepConflictingText(const CloudTabRecord &remote, const QString &remoteTag,
                                          const std::optional<QString> &shared)
{
    // Only when both this device and another changed the text since the version they last
    // shared: otherwise one of them merely catches up. Without a shared version nothing can
    // tell, and the dates alone decide as always.
    const TabData *tab = m_tabs.tab(remote.id);
    if (!isChangedSince(remote.id, shared) || UnicodeText::canonicallyEqual(tab->content, remote.content))
        return;
    const QString remoteDigest = contentDigest(remote.content);
    if (remoteDigest == *shared)
        return;
    // A version this device was in step with on a server it left, which that server still holds
    // unchanged (a schema renamed back): the text here grew from it, and nobody else changed it.
    if (!remoteTag.isEmpty() && m_earlierVersions.contains(recordName(remote.id), remoteTag, remoteDigest))
        return;
    // The dates decide which text keeps the tab, as the tab store's merge does; the other
    // gets a tab of its own, on this device only: the other one sees no conflict, since its
    // text is the shared one or the one it receives.
    const bool remoteWins = remote.lastModified > tab->lastModified;
    const CloudTabRecord local{tab->id,       tab->name,           tab->content,
                               tab->language, tab->languageLocked, tab->lastModified};
    const QUuid kept = m_tabs.addCloudConflictTab(remoteWins ? local : remote);
    qCInfo(lcCloudSync, "Tab %s was changed here and elsewhere: the %s text is kept in tab %s", qPrintable(recordName(remote.id)),
           remoteWins ? "local" : "remote", qPrintable(recordName(kept)));
}

void CloudSyncEngine::mergeClipboardEntries(const QList<CloudClipboardRecord> &entries)
{
    if (entries.isEmpty())
        return;
    // The change tag of a text that the history does not keep (the same text is there already,
    // or the limit pushed it out) is never used: this device neither sends nor deletes it. So
    // the metadata stays the size of the history, however many texts the server holds.
    for (const QUuid &id : m_clipboard.mergeCloudEntries(entries))
        forgetSystemFields(recordName(id));
}

void CloudSyncEngine::takeClipboardRecord(const SyncRecord &record, QList<CloudClipboardRecord> *entries)
{
    if (std::optional<CloudClipboardRecord> entry = readClipboardRecord(record, m_clock.now()))
        entries->append(std::move(*entry));
}

void CloudSyncEngine::handleSentRecordZoneChanges(const SyncEvents::SentRecordZoneChanges &event)
{
    for (const SyncRecord &record : event.savedRecords)
        storeSystemFields(record);

    bool zoneSave = false;
    std::vector<SyncPendingRecordChange> changes;
    // The server's versions of clipboard entries, merged together at the end.
    QList<CloudClipboardRecord> entries;
    for (const auto &[record, error] : event.failedRecordSaves) {
        const SyncPendingRecordChange again{SyncPendingRecordChange::Kind::Save, record.id};
        // The engine keeps the change and sends it again later; the sync line says why.
        if (!error.isAboutTheRecord()) {
            qCWarning(lcCloudSync, "The server did not take record %s; it is kept and sent again later: code=%d %s",
                      qPrintable(record.id.recordName), error.code(), qPrintable(error.logText()));
            continue;
        }
        switch (error.kind) {
        case SyncError::Kind::UnknownItem:
            changes.push_back(again);
            forgetSystemFields(record.id.recordName);
            break;
        case SyncError::Kind::ZoneNotFound:
            zoneSave = true;
            changes.push_back(again);
            forgetSystemFields(record.id.recordName);
            break;
        case SyncError::Kind::ServerRecordChanged:
            // The server's version must be of the record sent; anything else is not trusted.
            if (!error.serverRecord || error.serverRecord->id != record.id)
                break;
            if (record.recordType == kScratchTab) {
                if (resolveTabConflict(record, *error.serverRecord))
                    changes.push_back(again);
            } else if (record.recordType == kClipboardEntry) {
                storeSystemFields(*error.serverRecord);
                takeClipboardRecord(*error.serverRecord, &entries);
            }
            break;
        default:
            break;
        }
    }

    // A confirmed deletion takes the record's change tag and its place in the journal with it.
    bool journalChanged = false;
    for (const SyncRecordID &id : event.deletedRecordIDs) {
        forgetSystemFields(id.recordName);
        journalChanged |= m_journal.remove(id.recordName);
    }
    for (const auto &[id, error] : event.failedRecordDeletions) {
        // Kept by the engine, and in the journal, until the server takes it.
        if (!error.isAboutTheRecord()) {
            qCWarning(lcCloudSync, "The server did not delete record %s; it is kept and sent again later: code=%d %s",
                      qPrintable(id.recordName), error.code(), qPrintable(error.logText()));
            continue;
        }
        journalChanged |= m_journal.remove(id.recordName);
        // No such record or zone on the server: gone already, as the deletion wanted.
        if (error.kind != SyncError::Kind::ServerRecordChanged) {
            forgetSystemFields(id.recordName);
            continue;
        }
        // Another device changed the record after this one last saw it: the edit wins, and the
        // item comes back here.
        if (!error.serverRecord || error.serverRecord->id != id)
            continue;
        storeSystemFields(*error.serverRecord);
        // The tab is gone here, so there is no text of this device's to keep beside it.
        if (error.serverRecord->recordType == kScratchTab)
            applyTabRecord(*error.serverRecord, std::nullopt);
        else if (error.serverRecord->recordType == kClipboardEntry)
            takeClipboardRecord(*error.serverRecord, &entries);
    }
    mergeClipboardEntries(entries);
    if (journalChanged)
        saveDeferredDeletions();

    if (m_syncEngine) {
        if (zoneSave)
            m_syncEngine->addPendingZoneSave(zoneID());
        if (!changes.empty())
            m_syncEngine->addPendingRecordChanges(changes);
    }
}

bool CloudSyncEngine::resolveTabConflict(const SyncRecord &local, const SyncRecord &server)
{
    const Timestamp now = m_clock.now();
    const Timestamp *localDate = finiteDate(local, QStringLiteral("lastModified"));
    const Timestamp *serverDate = plausibleDate(server, QStringLiteral("lastModified"), now);
    const Timestamp l = localDate ? *localDate : TabData::kDistantPast;
    const Timestamp s = serverDate ? *serverDate : TabData::kDistantPast;
    const std::optional<QString> shared = sharedContentDigest(server.id.recordName);
    storeSystemFields(server);
    const std::optional<CloudTabRecord> theirs = readTabRecord(server, now);
    bool localWins = l > s;
    if (l == s) {
        // Two devices changed the tab at the same moment: the values decide, the same way on
        // both, so both end with one text.
        const std::optional<CloudTabRecord> mine = readTabRecord(local, now);
        localWins = mine && theirs && prevailsAtSameDate(*mine, *theirs);
    }
    if (localWins) {
        // The server's text, when it too was a change of the shared one, is not dropped.
        if (theirs)
            keepConflictingText(*theirs, server.changeTag, shared);
        return true;
    }
    applyTabRecord(server, shared);
    return false;
}

} // namespace quillet
