/*
 * Applies cloud records and cloud deletions to a tab store loaded from a saved session, and checks
 * which take effect and what they leave alone. The fixture gives each test a selected scratch tab
 * and a file tab. A test then calls mergeCloudTab or removeCloudTab and looks at the tabs, the
 * posted results, the sync date and the pending save. The harness records uploads, deletions and
 * language detection, which lets tests show that a merge is not echoed back to the cloud.
 */
#include "fakes/TabStoreHarness.h"
#include "platform/core/NotificationNames.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// The fraction matters: a merge that cut dates to whole seconds would fail the lastModified
// comparison.
constexpr Timestamp kTabDate{700000000.25};

class TabStoreCloudMergeTest : public ::testing::Test
{
protected:
    TabStoreCloudMergeTest()
    {
        scratch = test::TabStoreHarness::scratchTab(QStringLiteral("Shopping\nmilk"), QStringLiteral("Shopping"));
        // Dirty, pinned and a cursor at 4 are local state that no cloud record carries, so a merge
        // that reset them would show.
        scratch.isDirty = true;
        scratch.isPinned = true;
        scratch.cursorPosition = 4;
        // A former scratch tab that was saved to a file; its cloud record lives on elsewhere.
        file = test::TabStoreHarness::scratchTab(QStringLiteral("saved text"), QStringLiteral("saved.txt"));
        file.fileURL = QUrl::fromLocalFile(h.filePath(QStringLiteral("saved.txt")));
        // The session has to be written before makeStore, because the store takes its tabs and
        // selection from it.
        h.writeSession(SessionData{{scratch, file}, scratch.id, std::nullopt});
        store = h.makeStore();
        // Lets work delayed at startup run first. The recorded calls are then cleared, so later
        // checks see only what the test itself causes.
        h.scheduler.advance(Seconds(10));
        h.cloudSync.savedIDs.clear();
        h.detection.calls.clear();
        h.notifications.addObserver(notifications::cloudTabsMerged, &observer, [this](const Notification &n) {
            EXPECT_EQ(n.sender, store.get());
            posted.append(n.userInfo.value(QStringLiteral("result")).value<TabStore::CloudMergeResult>());
        });
    }

    // A negative secondsLater makes a record older than the tab, and 0 gives it the same date.
    CloudTabRecord recordOf(const TabData &tab, double secondsLater) const
    {
        return {tab.id, tab.name, tab.content, tab.language, tab.languageLocked, tab.lastModified.addingSeconds(secondsLater)};
    }

    // Declared before store, so it is destroyed after it and the store does not outlive the
    // harness it was made from.
    test::TabStoreHarness h;
    TabData scratch;
    TabData file;
    std::unique_ptr<TabStore> store;
    QObject observer;
    QList<TabStore::CloudMergeResult> posted;
};

} // namespace

TEST_F(TabStoreCloudMergeTest, RecordsThatAreNotStrictlyNewerAreIgnoredCompletely)
{
    // The 0.0 case fixes the tie: with equal dates the local tab wins.
    for (double later : {0.0, -0.001, -100.0}) {
        CloudTabRecord record = recordOf(scratch, later);
        record.content = QStringLiteral("remote text");
        store->mergeCloudTab(record);
        EXPECT_EQ(*store->tab(scratch.id), scratch) << later;
    }
    EXPECT_FALSE(store->lastICloudSync());
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_FALSE(store->hasPendingSave());
}

TEST_F(TabStoreCloudMergeTest, ANewerRecordWithTheSameTextOnlyMarksTheSync)
{
    CloudTabRecord record = recordOf(scratch, 1e-6); // the smallest step still counts
    record.languageLocked = !scratch.languageLocked;
    record.content = record.content.normalized(QString::NormalizationForm_D);
    store->mergeCloudTab(record);
    // The whole tab is compared, so neither the differing language lock nor the newer date is
    // taken over when text, name and language agree.
    EXPECT_EQ(*store->tab(scratch.id), scratch);
    EXPECT_EQ(store->lastICloudSync(), h.scheduler.now());
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_FALSE(store->hasPendingSave());
}

TEST_F(TabStoreCloudMergeTest, ANewerRecordReplacesTextNameAndLanguageButKeepsLocalState)
{
    const struct
    {
        const char *name;
        QString content;
        QString tabName;
        QString language;
    } cases[] = {
        {"other text", QStringLiteral("Shopping\nmilk, eggs"), QStringLiteral("Shopping"), QStringLiteral("plain")},
        {"other name only", QStringLiteral("Shopping\nmilk"), QStringLiteral("Renamed elsewhere"), QStringLiteral("plain")},
        {"other language only", QStringLiteral("Shopping\nmilk"), QStringLiteral("Shopping"), QStringLiteral("markdown")},
        {"emptied", QString(), QStringLiteral("Untitled"), QStringLiteral("plain")},
    };
    // The cases run on one store, and each merge moves the tab's lastModified to the record's
    // date. The offset therefore grows from 1 to 4 seconds; a repeated one would not be strictly
    // newer and would be ignored.
    double later = 1.0;
    for (const auto &c : cases) {
        CloudTabRecord record{scratch.id, c.tabName, c.content, c.language, true, scratch.lastModified.addingSeconds(later)};
        later += 1.0;
        posted.clear();
        store->mergeCloudTab(record);
        const TabData &tab = *store->tab(scratch.id);
        EXPECT_EQ(tab.content, c.content) << c.name;
        EXPECT_EQ(tab.name, c.tabName) << c.name << " (never renamed after its first line)";
        EXPECT_EQ(tab.language, c.language) << c.name;
        EXPECT_TRUE(tab.languageLocked) << c.name;
        EXPECT_EQ(tab.lastModified, record.lastModified) << c.name;
        EXPECT_TRUE(tab.isDirty) << c.name << ": dirty stays as it was";
        EXPECT_TRUE(tab.isPinned) << c.name;
        EXPECT_EQ(tab.cursorPosition, 4) << c.name;
        ASSERT_EQ(posted.size(), 1) << c.name;
        // The three lists are the ids added, updated and removed, in that order.
        EXPECT_EQ(posted.first(), (TabStore::CloudMergeResult{{}, {scratch.id}, {}})) << c.name;
        EXPECT_TRUE(store->hasPendingSave()) << c.name;
        // Saving clears the pending save, so the next case's check proves its own merge asked for
        // one.
        store->saveSession();
    }
    // Gives delayed detection or upload time to happen before checking that neither did.
    h.scheduler.advance(Seconds(10));
    EXPECT_TRUE(h.detection.calls.isEmpty());
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty());
    EXPECT_TRUE(h.cloudSync.deletedIDs.isEmpty());
    EXPECT_EQ(store->selectedTabID(), scratch.id);
}

TEST_F(TabStoreCloudMergeTest, AnUnknownRecordIsAppendedWithoutBeingSelected)
{
    const CloudTabRecord empty{QUuid::createUuid(), QStringLiteral("Untitled"), QString(), QStringLiteral("plain"), false, kTabDate};
    const CloudTabRecord text{QUuid::createUuid(), QStringLiteral("Ideas"), QStringLiteral("Ideas\n- a"), QStringLiteral("markdown"), true, kTabDate};
    store->mergeCloudTab(empty);
    store->mergeCloudTab(text);
    ASSERT_EQ(store->tabs().size(), 4);
    // The two fixture tabs keep indexes 0 and 1, so the merged ones follow at 2 and 3 in order of
    // arrival.
    const TabData &added = store->tabs().at(2);
    EXPECT_EQ(added.id, empty.id);
    EXPECT_FALSE(added.isDirty);
    EXPECT_FALSE(added.isPinned);
    EXPECT_FALSE(added.fileURL);
    EXPECT_EQ(added.cursorPosition, 0);
    const TabData &second = store->tabs().at(3);
    // A new tab's dirty flag follows its text: the record with content arrives dirty, the empty
    // one above does not.
    EXPECT_TRUE(second.isDirty);
    EXPECT_EQ(second.name, QStringLiteral("Ideas"));
    EXPECT_EQ(second.language, QStringLiteral("markdown"));
    EXPECT_TRUE(second.languageLocked);
    EXPECT_EQ(second.lastModified, kTabDate);
    EXPECT_EQ(store->selectedTabID(), scratch.id);
    EXPECT_EQ(posted, (QList<TabStore::CloudMergeResult>{{{empty.id}, {}, {}}, {{text.id}, {}, {}}}));
    EXPECT_EQ(store->lastICloudSync(), h.scheduler.now());
}

TEST_F(TabStoreCloudMergeTest, FileTabsAreNeverChangedOrClosedFromTheCloud)
{
    // An hour newer and with other text, so the date rule cannot be what protects the tab; being
    // tied to a file is.
    CloudTabRecord record = recordOf(file, 3600);
    record.content = QStringLiteral("edited on another device");
    record.name = QStringLiteral("Edited");
    store->mergeCloudTab(record);
    store->removeCloudTab(file.id);
    EXPECT_EQ(*store->tab(file.id), file);
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_FALSE(store->lastICloudSync());
    EXPECT_FALSE(store->hasPendingSave());
}

TEST_F(TabStoreCloudMergeTest, ARemoteDeletionRemovesTheTabButNotTheSelection)
{
    store->removeCloudTab(scratch.id);
    EXPECT_FALSE(store->tab(scratch.id));
    EXPECT_EQ(store->tabs().size(), 1);
    // The selected id now names a tab that no longer exists, so code reading it must expect tab()
    // to find nothing until another is chosen.
    EXPECT_EQ(store->selectedTabID(), scratch.id) << "the editor selects another tab";
    EXPECT_EQ(posted, (QList<TabStore::CloudMergeResult>{{{}, {}, {scratch.id}}}));
    EXPECT_EQ(store->lastICloudSync(), h.scheduler.now());
    EXPECT_TRUE(store->hasPendingSave());
    // The deletion came from the cloud and must not be sent there again.
    EXPECT_TRUE(h.cloudSync.deletedIDs.isEmpty());

    posted.clear();
    // An id without a tab is ignored and posts no result.
    store->removeCloudTab(QUuid::createUuid());
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(TabStoreCloudMergeTest, RemovingTheLastScratchTabLeavesANewOne)
{
    // Closing the file tab first makes the scratch tab the last one, which is what triggers the
    // replacement.
    store->closeTab(file.id);
    h.cloudSync.savedIDs.clear();
    store->removeCloudTab(scratch.id);
    ASSERT_EQ(store->tabs().size(), 1);
    const QUuid added = store->tabs().first().id;
    EXPECT_EQ(store->tabs().first().name, QStringLiteral("Untitled"));
    // With no other tab to choose, the store selects the replacement itself, unlike when a tab
    // remains.
    EXPECT_EQ(store->selectedTabID(), added);
    EXPECT_EQ(h.cloudSync.savedIDs, QList<QUuid>{added});
    // The replacement is uploaded as a local tab, but its id is not listed as added: the result
    // reports only what came from the cloud.
    EXPECT_EQ(posted, (QList<TabStore::CloudMergeResult>{{{}, {}, {scratch.id}}}));
}
