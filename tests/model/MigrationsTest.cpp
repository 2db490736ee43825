/*
 * Checks two one-time imports into the tab store. The first merges a legacy session file into the
 * current one before the store loads it, and deletes the legacy file once that has worked or its
 * content proves useless. The second takes tabs from a key-value store into a store already
 * restored, then sets a flag so that it never runs again. In both, tabs are matched by id, current
 * tabs win over imported copies, and a lone empty tab gives way. The harness supplies the paths
 * and fakes.
 */
#include "fakes/TabStoreHarness.h"
#include "model/KVSMigration.h"
#include "model/LegacySessionMigration.h"
#include "model/PaneNodeData.h"
#include "model/SessionFile.h"
#include "platform/core/NotificationNames.h"
#include "platform/files/FileBookmark.h"
#include "support/LogCapture.h"
#include "support/StrictPermissions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

TabData tab(const QString &content)
{
    return test::TabStoreHarness::scratchTab(content, content.isEmpty() ? QStringLiteral("Untitled") : content);
}

class LegacyMigrationTest : public ::testing::Test
{
protected:
    // Makes the parent folders first, because a fresh harness home need not have them.
    void writeLegacy(const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(h.legacySessionPath()).path());
        test::writeFile(h.legacySessionPath(), bytes);
    }

    test::TabStoreHarness h;
};

} // namespace

// No current session exists, so the legacy one is taken over whole, with its selection and layout.
// The store is made after the legacy file is written because the migration runs while the store is
// being built, before it loads its tabs.
TEST_F(LegacyMigrationTest, ALegacySessionBecomesTheSessionOfAFirstLaunch)
{
    const TabData a = tab(QStringLiteral("a"));
    const TabData b = tab(QStringLiteral("b"));
    const TabData c = tab(QStringLiteral("c"));
    const SessionData legacy{{a, b, c}, b.id, LayoutNode::pane({{a.id, b.id, c.id}, b.id, true})};
    writeLegacy(legacy.toJson());

    auto store = h.makeStore();
    EXPECT_EQ(h.readSession(), legacy);
    // Mode 0600 lets only the owner read and write the file, which holds the text of the tabs.
    EXPECT_EQ(test::fileMode(h.sessionPath()), 0600);
    EXPECT_FALSE(QFile::exists(h.legacySessionPath()));
    EXPECT_EQ(store->tabs(), legacy.tabs);
    EXPECT_EQ(store->selectedTabID(), b.id);
    EXPECT_EQ(store->savedLayout(), legacy.layout);
}

// Tabs, selection and layout are merged separately. Current tabs come first and legacy tabs with a
// new id follow, while selection and layout come from the legacy file only where the current
// session has none.
TEST_F(LegacyMigrationTest, MergesTabsAsTheTableSays)
{
    const TabData a = tab(QStringLiteral("a"));
    const TabData b = tab(QStringLiteral("b"));
    // Has the same id as b but other content, so the third row shows that the current content is
    // kept and no second b is added.
    TabData legacyB = b;
    legacyB.content = QStringLiteral("older b");
    const TabData c = tab(QStringLiteral("c"));
    const TabData empty = tab(QString());
    const LayoutNode currentLayout = LayoutNode::pane({{a.id}, a.id, false});
    const LayoutNode legacyLayout = LayoutNode::pane({{c.id}, c.id, true});

    const struct
    {
        const char *name;
        SessionData current;
        SessionData legacy;
        SessionData expected;
    } cases[] = {
        {"one empty current tab gives way", {{empty}, empty.id, currentLayout}, {{b, c}, c.id, legacyLayout}, {{b, c}, empty.id, currentLayout}},
        {"one empty tab without selection or layout", {{empty}, std::nullopt, std::nullopt}, {{b, c}, c.id, legacyLayout}, {{b, c}, c.id, legacyLayout}},
        {"current tabs first, then the new legacy ones", {{a, b}, a.id, std::nullopt}, {{legacyB, c}, c.id, legacyLayout}, {{a, b, c}, a.id, legacyLayout}},
        {"one tab with text stays", {{a}, std::nullopt, std::nullopt}, {{c}, std::nullopt, std::nullopt}, {{a, c}, std::nullopt, std::nullopt}},
    };
    for (const auto &tc : cases) {
        // Each run uses up the legacy file and rewrites the session, so both are written anew for
        // every row.
        h.writeSession(tc.current);
        writeLegacy(tc.legacy.toJson());
        LegacySessionMigration::run(SessionFile(h.sessionPath()), h.homePath());
        EXPECT_EQ(h.readSession(), tc.expected) << tc.name;
        EXPECT_FALSE(QFile::exists(h.legacySessionPath())) << tc.name;
    }
}

// The three files are broken JSON, a session without tabs, and JSON whose "tabs" is not an array.
// They can be read but give nothing to merge, so they are deleted.
TEST_F(LegacyMigrationTest, UnusableLegacyFilesAreDeletedWithoutTouchingTheSession)
{
    const SessionData current{{tab(QStringLiteral("mine"))}, std::nullopt, std::nullopt};
    for (const QByteArray &legacy : {QByteArray("{broken"), SessionData().toJson(), QByteArray("{\"tabs\": 3}")}) {
        h.writeSession(current);
        const QByteArray before = test::readFile(h.sessionPath());
        writeLegacy(legacy);
        LegacySessionMigration::run(SessionFile(h.sessionPath()), h.homePath());
        EXPECT_FALSE(QFile::exists(h.legacySessionPath())) << legacy.constData();
        // Comparing bytes rather than decoded sessions also catches a rewrite with the same
        // content.
        EXPECT_EQ(test::readFile(h.sessionPath()), before) << legacy.constData();
        EXPECT_FALSE(QFile::exists(h.sessionPath() + QStringLiteral(".bak")));
    }
}

// What cannot be read at all is not the user's to lose, on either side: it stays as it is, and
// the merge waits for a launch that can read both.
TEST_F(LegacyMigrationTest, WhatCannotBeReadIsLeftAsItIsAndNothingIsMerged)
{
    const test::StrictPermissions strict;
    const SessionData current{{tab(QStringLiteral("mine"))}, std::nullopt, std::nullopt};
    const SessionData legacy{{tab(QStringLiteral("old"))}, std::nullopt, std::nullopt};
    int row = 0;
    const QString elsewhere = h.dir.filePath(QStringLiteral("elsewhere"));
    // Each kind of unusable file is tried on both sides: first as the legacy file beside a good
    // session, then as the session beside a good legacy file.
    for (const test::UnusableFile &c : test::unusableFiles(elsewhere, SessionFile::kMaximumSize)) {
        SCOPED_TRACE(c.label);
        // The row number gives each file its own suffix, so one moved aside in an earlier round is
        // not in the way of the next.
        const QString away = QStringLiteral(".moved%1").arg(++row);
        h.writeSession(current);
        const QByteArray before = test::readFile(h.sessionPath());
        c.make(h.legacySessionPath());
        LegacySessionMigration::run(SessionFile(h.sessionPath()), h.homePath());
        EXPECT_TRUE(c.isAsMade(h.legacySessionPath())) << "the legacy file";
        EXPECT_EQ(test::readFile(h.sessionPath()), before);
        // Clears the legacy path, so that a good legacy file can be written there for the second
        // half of the round.
        test::moveAway(h.legacySessionPath(), away);

        QFile::remove(h.sessionPath());
        c.make(h.sessionPath());
        writeLegacy(legacy.toJson());
        LegacySessionMigration::run(SessionFile(h.sessionPath()), h.homePath());
        EXPECT_TRUE(c.isAsMade(h.sessionPath())) << "the current session";
        EXPECT_EQ(test::readFile(h.legacySessionPath()), legacy.toJson());
        // A backup is made only when a session is about to be replaced, and here it is not.
        EXPECT_FALSE(QFileInfo::exists(h.sessionPath() + QStringLiteral(".bak")));
        test::moveAway(h.sessionPath(), away);
        QFile::remove(h.legacySessionPath());
    }
}

// Unlike a file that cannot be read, this one can be read but not decoded. The merge goes ahead
// with the legacy tabs, and the old bytes are kept exactly as they were in a ".bak" file.
TEST_F(LegacyMigrationTest, AnUndecodableCurrentSessionIsBackedUpBeforeItIsReplaced)
{
    // This is valid JSON, but its tab has nothing except content, which is not enough to decode a
    // session.
    const QByteArray unreadable("{\"tabs\": [{\"content\": \"precious words\"}]}");
    h.writeSessionBytes(unreadable);
    const SessionData legacy{{tab(QStringLiteral("old"))}, std::nullopt, std::nullopt};
    writeLegacy(legacy.toJson());

    auto store = h.makeStore();
    EXPECT_EQ(test::readFile(h.sessionPath() + QStringLiteral(".bak")), unreadable);
    EXPECT_EQ(test::fileMode(h.sessionPath() + QStringLiteral(".bak")), 0600);
    EXPECT_EQ(h.readSession().tabs, legacy.tabs);
    EXPECT_EQ(store->tabs(), legacy.tabs);
}

// The legacy file may be deleted only after the merged session has been written. Deleting it
// earlier would lose its tabs whenever the write fails.
TEST_F(LegacyMigrationTest, AFailedWriteKeepsTheLegacyFileForTheNextLaunch)
{
    writeLegacy(SessionData{{tab(QStringLiteral("old"))}, std::nullopt, std::nullopt}.toJson());
    QDir().mkpath(h.sessionPath()); // a folder where the file belongs
    LegacySessionMigration::run(SessionFile(h.sessionPath()), h.homePath());
    EXPECT_TRUE(QFile::exists(h.legacySessionPath()));
}

// With both paths the same, a normal run would end by deleting the file it had just merged into,
// and the session would be gone.
TEST_F(LegacyMigrationTest, NothingHappensWhenTheLegacyFileIsTheSessionItself)
{
    // An installation whose data folder is the legacy folder.
    const AppPaths samePaths(h.homePath() + QStringLiteral("/Library/Application Support"), h.dir.filePath(QStringLiteral("config")),
                             h.homePath());
    const SessionData session{{tab(QStringLiteral("a"))}, std::nullopt, std::nullopt};
    writeLegacy(session.toJson());
    // Built by hand because this store needs its own paths; the other dependencies are the
    // harness's.
    TabStore store(TabStore::Dependencies{samePaths, h.scheduler, h.scheduler, h.defaults, h.notifications, h.cloudSync,
                                          h.detection, h.alerts, h.keyValueStore, h.fileAccess});
    EXPECT_EQ(store.sessionPath(), h.legacySessionPath());
    EXPECT_TRUE(QFile::exists(h.legacySessionPath()));
    EXPECT_EQ(store.tabs(), session.tabs);
}

TEST_F(LegacyMigrationTest, AnUnknownHomeFolderSkipsTheMigration)
{
    writeLegacy(SessionData{{tab(QStringLiteral("old"))}, std::nullopt, std::nullopt}.toJson());
    // Without a home folder there is no legacy path to look at. The session file is not created,
    // although a legacy file lies in the harness's home.
    LegacySessionMigration::run(SessionFile(h.sessionPath()), QString());
    EXPECT_FALSE(QFile::exists(h.sessionPath()));
}

// A launch logs the legacy path only where a file is found there: on Linux there is usually none.
TEST_F(LegacyMigrationTest, TheLegacyPathIsLoggedOnlyWhenAFileIsThere)
{
    const struct
    {
        const char *what;
        bool legacyFile;
    } cases[] = {{"no legacy file", false}, {"a legacy file", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own harness, so the first row's session and files cannot affect the
        // second.
        test::TabStoreHarness harness;
        if (c.legacyFile) {
            QDir().mkpath(QFileInfo(harness.legacySessionPath()).path());
            test::writeFile(harness.legacySessionPath(), SessionData{{tab(QStringLiteral("old"))}, std::nullopt, std::nullopt}.toJson());
        }
        // Capturing must begin before the store is made, as the migration logs while the store is
        // being built.
        const test::LogCapture log("quillet");
        const auto store = harness.makeStore();
        const QStringList lines = log.containing(QStringLiteral("[Migration] session:"));
        EXPECT_EQ(lines.size(), c.legacyFile ? 1 : 0) << lines.join(u'\n').toStdString();
        // Searches all captured lines, not just those of the migration, so the path may not turn
        // up elsewhere in the log either.
        EXPECT_EQ(log.containing(QStringLiteral("Library/Application Support")).size(), c.legacyFile ? 1 : 0);
    }
}

// A folder where the legacy session file would be is no session: it stays as it is, and the
// launch says nothing of it.
TEST_F(LegacyMigrationTest, AFolderNamedLikeTheLegacySessionStaysAndIsNotLogged)
{
    const struct
    {
        const char *what;
        QStringList files; // below the folder named session.json
    } cases[] = {{"an empty folder", {}}, {"a folder holding a file", {QStringLiteral("notes.txt")}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::TabStoreHarness harness;
        QDir().mkpath(harness.legacySessionPath());
        for (const QString &file : c.files)
            test::writeFile(harness.legacySessionPath() + u'/' + file, "not a session");
        const SessionData current{{tab(QStringLiteral("mine"))}, std::nullopt, std::nullopt};
        harness.writeSession(current);
        const QByteArray before = test::readFile(harness.sessionPath());

        const test::LogCapture log("quillet");
        const auto store = harness.makeStore();
        EXPECT_EQ(log.containing(QStringLiteral("[Migration]")).join(u'\n').toStdString(), "");
        EXPECT_TRUE(QFileInfo(harness.legacySessionPath()).isDir());
        const QDir folder(harness.legacySessionPath());
        // Hidden entries are listed too, so a leftover dot file in the folder would also fail the
        // check.
        EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), c.files)
            << "the folder's entries changed";
        EXPECT_EQ(test::readFile(harness.sessionPath()), before);
        EXPECT_EQ(store->tabs(), current.tabs);
    }
}

// MARK: key-value store

namespace {

// Fills the fake key-value store and the session file before the store is made, because the import
// is first tried while the store is being built.
class KeyValueImportTest : public ::testing::Test
{
protected:
    // The tab array as older versions stored it, in the session's form of a tab.
    void putTabs(const QList<TabData> &tabs)
    {
        // Encodes a whole session and cuts out its "tabs" array, so the stored form follows the
        // session format without being spelled out here.
        const QJsonArray array = QJsonDocument::fromJson(SessionData{tabs, std::nullopt, std::nullopt}.toJson())
                                     .object()
                                     .value(QStringLiteral("tabs"))
                                     .toArray();
        h.keyValueStore.values.insert(QStringLiteral("tabs"), QJsonDocument(array).toJson());
        // A done import has to clear this key as well, not only the tabs.
        h.keyValueStore.values.insert(QStringLiteral("deletedTabIDs"), "[]");
    }

    std::unique_ptr<TabStore> storeWithSession(const QList<TabData> &tabs)
    {
        // Selects the first tab, or nothing when the list is empty, and saves no layout.
        h.writeSession(SessionData{tabs, tabs.isEmpty() ? std::nullopt : std::optional<QUuid>(tabs.first().id), std::nullopt});
        return h.makeStore();
    }

    // The flag that marks the import as done and keeps later launches from trying it again.
    bool migrated() const { return h.defaults.boolForKey(QStringLiteral("kvsTabsMigrated")); }

    test::TabStoreHarness h;
};

} // namespace

// The restored selection pointed at the empty tab, which is gone, so it moves to the first
// imported tab. This differs from the legacy file merge, which keeps the old id.
TEST_F(KeyValueImportTest, ImportedTabsReplaceALoneEmptyTab)
{
    const TabData empty = tab(QString());
    const TabData a = tab(QStringLiteral("a"));
    const TabData b = tab(QStringLiteral("b"));
    putTabs({a, b});
    auto store = storeWithSession({empty});
    EXPECT_EQ(store->tabs(), (QList<TabData>{a, b}));
    EXPECT_EQ(store->selectedTabID(), a.id);
    EXPECT_TRUE(h.keyValueStore.values.isEmpty());
    EXPECT_EQ(h.keyValueStore.removedKeys, (QStringList{QStringLiteral("tabs"), QStringLiteral("deletedTabIDs")}));
    EXPECT_EQ(h.keyValueStore.synchronizeCalls, 2) << "before reading and after clearing";
    EXPECT_TRUE(migrated());
    EXPECT_FALSE(store->kvsMigration()->isWaiting());
    // The imported tabs are so far only in memory, so a save must be pending. They are not passed
    // to cloud sync, as the next line checks.
    EXPECT_TRUE(store->hasPendingSave());
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty());
    EXPECT_EQ(h.detection.calls.size(), 1) << "only the restored tab; imported tabs are taken as they are";
}

// The stored copy of a has a known id, so it is skipped along with its older content. Only b is
// added, and the selection stays where it was.
TEST_F(KeyValueImportTest, NewImportedTabsFollowTheRestoredOnes)
{
    const TabData a = tab(QStringLiteral("a"));
    const TabData b = tab(QStringLiteral("b"));
    TabData remoteA = a;
    remoteA.content = QStringLiteral("stale copy");
    putTabs({remoteA, b});
    auto store = storeWithSession({a});
    EXPECT_EQ(store->tabs(), (QList<TabData>{a, b}));
    EXPECT_EQ(store->selectedTabID(), a.id);
}

// With nothing new to add, no save is needed. The import still counts as done and the stored keys
// are still cleared.
TEST_F(KeyValueImportTest, TabsThatExistAlreadyAreNotImportedAgain)
{
    const TabData a = tab(QStringLiteral("a"));
    putTabs({a});
    auto store = storeWithSession({a});
    EXPECT_EQ(store->tabs(), QList<TabData>{a});
    EXPECT_FALSE(store->hasPendingSave());
    EXPECT_TRUE(h.keyValueStore.values.isEmpty());
    EXPECT_TRUE(migrated());
}

// Restoring a tab with a bookmark starts access to its file. When the import removes that tab, the
// access has to be ended too, so the started and stopped lists must match.
TEST_F(KeyValueImportTest, AFileTabThatGivesWayEndsItsFileAccess)
{
    const QString path = h.filePath(QStringLiteral("empty.txt"));
    test::writeFile(path, QByteArray());
    TabData emptyFile = tab(QString());
    emptyFile.fileURL = QUrl::fromLocalFile(path);
    emptyFile.bookmark = FileBookmark::create(path);
    putTabs({tab(QStringLiteral("a"))});
    auto store = storeWithSession({emptyFile});
    EXPECT_EQ(h.fileAccess.stopped, h.fileAccess.started);
    EXPECT_EQ(h.fileAccess.started.size(), 1);
    EXPECT_TRUE(store->scopedAccessTabIDs().isEmpty());
}

// If the first try brings no tabs, the guard waits for one outside change and tries once more.
// After that second try the flag is set whatever came of it, so the wait cannot go on for ever.
TEST_F(KeyValueImportTest, NothingUsableWaitsForOneChangeFromOutside)
{
    const struct
    {
        const char *name;
        std::optional<QByteArray> data;
    } cases[] = {{"no data", std::nullopt}, {"undecodable", QByteArray("[{\"id\": 5}]")}, {"empty array", QByteArray("[]")}};
    for (const auto &c : cases) {
        test::TabStoreHarness harness;
        if (c.data)
            harness.keyValueStore.values.insert(QStringLiteral("tabs"), *c.data);
        auto store = harness.makeStore();
        EXPECT_FALSE(harness.defaults.boolForKey(QStringLiteral("kvsTabsMigrated"))) << c.name;
        EXPECT_TRUE(store->kvsMigration()->isWaiting()) << c.name;
        // Data that could not be used is left in the store while the guard waits, not cleared.
        EXPECT_EQ(harness.keyValueStore.values.contains(QStringLiteral("tabs")), c.data.has_value()) << c.name;

        // Reads made while the store was built are taken as the base, so the checks count just
        // those caused by a change.
        const int reads = harness.keyValueStore.reads;
        harness.keyValueStore.changeExternally(harness.notifications);
        EXPECT_EQ(harness.keyValueStore.reads, reads + 1) << c.name << ": the import runs once more";
        EXPECT_TRUE(harness.defaults.boolForKey(QStringLiteral("kvsTabsMigrated"))) << c.name << ": and then counts as done";
        EXPECT_FALSE(store->kvsMigration()->isWaiting()) << c.name;
        // The second change must cause no read, because the guard has stopped observing by then.
        harness.keyValueStore.changeExternally(harness.notifications);
        EXPECT_EQ(harness.keyValueStore.reads, reads + 1) << c.name;
        EXPECT_EQ(harness.notifications.observerCount(notifications::keyValueStoreDidChangeExternally), 0);
    }
}

// The session starts with a lone empty tab, so a late import replaces it just as one at launch
// would.
TEST_F(KeyValueImportTest, DataThatArrivesLaterIsImportedOnTheChange)
{
    auto store = storeWithSession({tab(QString())});
    const TabData a = tab(QStringLiteral("arrived"));
    putTabs({a});
    // Another store posting changes is not the one the guard waits for.
    test::FakeKeyValueStore other;
    other.changeExternally(h.notifications);
    EXPECT_EQ(store->tabs().size(), 1);
    h.keyValueStore.changeExternally(h.notifications);
    EXPECT_EQ(store->tabs(), QList<TabData>{a});
    EXPECT_TRUE(migrated());
}

// The flag is set before the store is made. Usable data is waiting, yet there must be no read and
// no synchronize call.
TEST_F(KeyValueImportTest, ADoneImportNeverTouchesTheStoreAgain)
{
    h.defaults.setBool(QStringLiteral("kvsTabsMigrated"), true);
    putTabs({tab(QStringLiteral("a"))});
    auto store = storeWithSession({tab(QString())});
    EXPECT_EQ(h.keyValueStore.reads, 0);
    EXPECT_EQ(h.keyValueStore.synchronizeCalls, 0);
    EXPECT_FALSE(store->kvsMigration()->isWaiting());
    EXPECT_EQ(store->tabs().size(), 1);
}

// An observer left behind would be called for a guard that no longer exists, so destroying the
// store must bring the count from 1 to 0.
TEST_F(KeyValueImportTest, TheGuardStopsWaitingWhenItsOwnerGoes)
{
    auto store = storeWithSession({tab(QString())});
    EXPECT_EQ(h.notifications.observerCount(notifications::keyValueStoreDidChangeExternally), 1);
    store.reset();
    EXPECT_EQ(h.notifications.observerCount(notifications::keyValueStoreDidChangeExternally), 0);
}

TEST(KVSMigrationGuard, ServesAnyFlagAndImporter)
{
    MemoryUserDefaults defaults;
    NotificationCenter center;
    test::FakeKeyValueStore store;
    int calls = 0;
    // The importer returns whether it is done. The first call gives 1 > 1, which is false, so the
    // guard waits; the second gives 2 > 1, which is true, so it sets the flag and stops waiting.
    KVSMigration guard(QStringLiteral("kvsClipboardMigrated"), store, [&](KeyValueCloudStore &) { return ++calls > 1; },
                       defaults, center);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(guard.isWaiting());
    store.changeExternally(center);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("kvsClipboardMigrated")));
    EXPECT_FALSE(guard.isWaiting());
}
