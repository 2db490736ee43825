// The tab store's merges of tabs that other devices changed, and the one-time imports of the
// sessions of earlier versions.
#include "model/TabStore.h"

#include "model/CloudSyncService.h"
#include "model/LegacySessionMigration.h"
#include "model/SessionFile.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/core/Strings.h"
#include "platform/core/UnicodeText.h"
#include "platform/files/AppPaths.h"
#include "platform/files/ScopedFileAccess.h"
#include "platform/preferences/KeyValueCloudStore.h"
#include "platform/preferences/UserDefaults.h"

#include <QSet>

namespace quillet {

namespace {

// Only the first key is read for the import; both are removed once it succeeds.
const QString kTabsKey = QStringLiteral("tabs");
const QString kDeletedTabIDsKey = QStringLiteral("deletedTabIDs");

} // namespace

// MARK: cloud

void TabStore::mergeCloudTab(const CloudTabRecord &record)
{
    requireMainThread("TabStore::mergeCloudTab");
    CloudMergeResult result;
    const qsizetype index = indexOfTab(record.id);
    if (index >= 0) {
        // This is a copy, edited below and handed back through replaceTab(), so m_tabs stays
        // untouched if the merge stops early.
        TabData tab = m_tabs.at(index);
        // Files are never synchronised, even a tab that was a scratch tab before it was saved.
        if (tab.isFileTab() || !(record.lastModified > tab.lastModified))
            return;
        // Canonical equality treats "é" stored as one code point and as "e" plus a combining
        // accent as the same text, so a record that differs only in this way does not replace the
        // tab. languageLocked is not compared: a change of the lock alone updates nothing.
        const bool same = UnicodeText::canonicallyEqual(tab.content, record.content)
                          && UnicodeText::canonicallyEqual(tab.name, record.name)
                          && UnicodeText::canonicallyEqual(tab.language, record.language);
        if (!same) {
            tab.content = record.content;
            tab.name = record.name;
            tab.language = record.language;
            tab.languageLocked = record.languageLocked;
            // Takes the record's date rather than now(), so the same record arriving again is no
            // longer strictly newer and is ignored.
            tab.lastModified = record.lastModified;
            replaceTab(index, tab);
            result.updatedTabIDs.append(record.id);
        }
    } else {
        TabData tab;
        // Keeps the record's id, by which later changes and removals of this tab are matched.
        tab.id = record.id;
        tab.name = record.name;
        tab.content = record.content;
        tab.language = record.language;
        tab.languageLocked = record.languageLocked;
        tab.lastModified = record.lastModified;
        tab.isDirty = !record.content.isEmpty();
        m_tabs.append(tab);
        Q_EMIT tabsChanged();
        result.newTabIDs.append(record.id);
    }
    // Also reached when the newer record held the same text, since that still counts as a sync;
    // the notification and the save need a real change.
    setLastICloudSync(now());
    if (!result.isEmpty()) {
        postCloudMerge(result);
        scheduleSave();
    }
}

void TabStore::removeCloudTab(const QUuid &id)
{
    requireMainThread("TabStore::removeCloudTab");
    const qsizetype index = indexOfTab(id);
    if (index < 0 || m_tabs.at(index).isFileTab())
        return;
    m_tabs.removeAt(index);
    Q_EMIT tabsChanged();
    // Keeps at least one tab in the store after the last one is removed.
    if (m_tabs.isEmpty())
        addNewTab();
    setLastICloudSync(now());
    CloudMergeResult result;
    result.removedTabIDs.append(id);
    postCloudMerge(result);
    scheduleSave();
}

QUuid TabStore::addCloudConflictTab(const CloudTabRecord &losing)
{
    requireMainThread("TabStore::addCloudConflictTab");
    TabData tab;
    // A fresh id keeps this copy apart from the tab with the losing record's id, which stays as it
    // is.
    tab.id = QUuid::createUuid();
    tab.name = Strings::format("tab.conflict_name", losing.name);
    tab.content = losing.content;
    tab.language = losing.language;
    tab.languageLocked = losing.languageLocked;
    tab.lastModified = now();
    tab.isDirty = !tab.content.isEmpty();
    m_tabs.append(tab);
    Q_EMIT tabsChanged();
    m_cloudSync.queueRecordSave(tab.id);
    CloudMergeResult result;
    result.newTabIDs.append(tab.id);
    postCloudMerge(result);
    scheduleSave();
    return tab.id;
}

void TabStore::postCloudMerge(const CloudMergeResult &result)
{
    m_notifications.post(notifications::cloudTabsMerged, this,
                         {{QStringLiteral("result"), QVariant::fromValue(result)}});
}

// MARK: migrations

void TabStore::migrateLegacySession()
{
    // Works on the session file and not on m_tabs, so what it merges shows up only when the file
    // is restored afterwards.
    LegacySessionMigration::run(SessionFile(m_sessionPath), m_paths.homeDirectory());
}

bool TabStore::importFromKeyValueStore(KeyValueCloudStore &store)
{
    const std::optional<QByteArray> data = store.dataForKey(kTabsKey);
    if (!data)
        return false;
    const std::optional<QList<TabData>> imported = TabData::listFromJson(*data);
    // Returning false here, as for absent data, leaves the store and the migrated flag unchanged.
    if (!imported || imported->isEmpty())
        return false;

    QSet<QUuid> ids;
    for (const TabData &tab : std::as_const(m_tabs))
        ids.insert(tab.id);
    QList<TabData> newTabs;
    for (const TabData &tab : *imported) {
        if (!ids.contains(tab.id))
            newTabs.append(tab);
    }
    if (!newTabs.isEmpty()) {
        // Takes the whole imported list, not newTabs, because the empty tab's own id may be in it.
        // With an empty tab A here and A and B imported, newTabs holds only B, yet both A and B
        // must end up in the store.
        if (m_tabs.size() == 1 && m_tabs.constFirst().content.isEmpty()) {
            // The one empty tab gives way; access to its file, if any, ends with it.
            const TabData dropped = m_tabs.constFirst();
            // remove() answers true only if access was started for this id, so access that was
            // never started is not stopped.
            if (m_scopedAccessTabIDs.remove(dropped.id) && dropped.fileURL)
                m_fileAccess.stopAccessing(*dropped.fileURL);
            m_tabs = *imported;
            Q_EMIT tabsChanged();
            // The dropped tab may have been the selected one, so the selection moves to a tab that
            // exists.
            setSelectedTabID(m_tabs.constFirst().id);
        } else {
            m_tabs.append(newTabs);
            Q_EMIT tabsChanged();
        }
        scheduleSave();
    }

    // Runs even when every imported tab was here already: the import then counts as done and
    // answers true, with 0 in the log.
    store.removeObject(kTabsKey);
    store.removeObject(kDeletedTabIDsKey);
    store.synchronize();
    m_defaults.setBool(kTabsMigratedFlag.toString(), true);
    qCInfo(lcDiagnostics, "[KVS Migration] Imported %d tabs from iCloud KVS", static_cast<int>(newTabs.size()));
    return true;
}

} // namespace quillet
