// Two devices with their own tab and clipboard stores, synced through the backend under test.
#include "SyncBackendContract.h"

#include "support/SyncTestDevices.h"
#include "support/TestSupport.h"

#include <QDir>

#include <algorithm>

namespace quillet::test {

namespace {

// Gives null while the device has no such tab, which the waiting conditions use as their test. The
// name must be a valid record name, because the parsed UUID is dereferenced unchecked. The tests
// look the tab up afresh each time and do not keep the pointer across a sync.
const TabData *tabWithID(StoreDevice &device, const QString &recordName)
{
    return device.tabs().tab(*CloudSyncEngine::uuidFromRecordName(recordName));
}

bool hasClipboardText(StoreDevice &device, const QString &text)
{
    for (const ClipboardEntry &entry : device.clipboard().entries()) {
        if (entry.text == text)
            return true;
    }
    return false;
}

// Each tab's name and the end of its text, for failure messages.
QString summary(StoreDevice &device)
{
    QStringList result;
    for (const TabData &tab : device.tabs().tabs())
        result.append(tab.name + QStringLiteral(": ") + tab.content.toString().right(20).replace(u'\n', u' '));
    return result.join(QStringLiteral(" | "));
}

// Sorted, so two devices compare equal whatever the order of their tabs, while a text held twice
// still counts twice.
QStringList contents(StoreDevice &device)
{
    QStringList result;
    for (const TabData &tab : device.tabs().tabs())
        result.append(tab.content);
    result.sort();
    return result;
}

} // namespace

TEST_P(SyncBackendContract, TwoDevicesConvergeWhileFileTabsStayHome)
{
    StoreDevice a(harness->connect());
    StoreDevice b(harness->connect());
    a.sync().start();
    b.sync().start();

    const QString shared = a.addScratchTab(QStringLiteral("written on a"));
    const QString becomesFile = a.addScratchTab(QStringLiteral("to be saved as a file"));
    a.clipboard().addEntry(ClipboardEntry::makeText(QStringLiteral("copied on a"), a.scheduler.now()));
    b.clipboard().addEntry(ClipboardEntry::makeText(QStringLiteral("copied on b"), b.scheduler.now()));
    ASSERT_TRUE(settleUntil({&a, &b}, [&] {
        return tabWithID(b, shared) && tabWithID(b, becomesFile) && hasClipboardText(b, QStringLiteral("copied on a"))
               && hasClipboardText(a, QStringLiteral("copied on b"));
    }));
    EXPECT_EQ(tabWithID(b, shared)->content, QStringLiteral("written on a"));

    // Saved to a file on a: from then on its text is a's own.
    a.alerts.savePanelAnswer = QDir(a.dir.path()).filePath(QStringLiteral("kept.txt"));
    ASSERT_TRUE(a.tabs().saveFileAs(*CloudSyncEngine::uuidFromRecordName(becomesFile)));
    // The private text is written only after the tab has become a file, so b can see it only if
    // file tabs are synced. The file opened below tests the other way a file tab comes about.
    a.tabs().updateContent(*CloudSyncEngine::uuidFromRecordName(becomesFile), QStringLiteral("private file text"));
    QString error;
    const QString otherFile = QDir(a.dir.path()).filePath(QStringLiteral("opened.txt"));
    writeFile(otherFile, "opened file text");
    a.tabs().openFile(QUrl::fromLocalFile(otherFile), &error);

    b.tabs().updateContent(*CloudSyncEngine::uuidFromRecordName(shared), QStringLiteral("edited on b"));
    ASSERT_TRUE(settleUntil({&a, &b}, [&] { return tabWithID(a, shared)->content == QStringLiteral("edited on b"); }));

    // The closing is made after the file edits, so once b has lost this tab, a file text wrongly
    // sent would have had time to arrive. Without that wait the checks below could pass too early.
    a.tabs().closeTab(*CloudSyncEngine::uuidFromRecordName(shared));
    ASSERT_TRUE(settleUntil({&a, &b}, [&] { return !tabWithID(b, shared); }));
    for (const TabData &tab : b.tabs().tabs()) {
        EXPECT_NE(tab.content, QStringLiteral("private file text"));
        EXPECT_NE(tab.content, QStringLiteral("opened file text"));
        EXPECT_FALSE(tab.isFileTab());
    }
    EXPECT_EQ(tabWithID(b, becomesFile)->content, QStringLiteral("to be saved as a file"))
        << "the server keeps the record it had; the file's text never goes out";

    // The entry is found by its text because the test never learned its ID; deletion goes by ID.
    QUuid copiedOnB;
    for (const ClipboardEntry &entry : a.clipboard().entries()) {
        if (entry.text == QStringLiteral("copied on b"))
            copiedOnB = entry.id;
    }
    a.clipboard().deleteEntry(copiedOnB);
    ASSERT_TRUE(settleUntil({&a, &b}, [&] { return !hasClipboardText(b, QStringLiteral("copied on b")); }));
    EXPECT_TRUE(hasClipboardText(b, QStringLiteral("copied on a")));
}

TEST_P(SyncBackendContract, EditsOnBothDevicesEndInOneVersion)
{
    StoreDevice a(harness->connect());
    StoreDevice b(harness->connect());
    a.sync().start();
    b.sync().start();
    const QString later = a.addScratchTab(QStringLiteral("base one"));
    const QString sameMoment = a.addScratchTab(QStringLiteral("base two"));
    ASSERT_TRUE(settleUntil({&a, &b}, [&] { return tabWithID(b, later) && tabWithID(b, sameMoment); }));
    const QUuid laterID = *CloudSyncEngine::uuidFromRecordName(later);
    const QUuid sameID = *CloudSyncEngine::uuidFromRecordName(sameMoment);

    // Both edit before either hears of the other. Both clocks stand at the same moment, so the
    // second tab gets two versions of the same date.
    b.scheduler.setNow(a.scheduler.now());
    // With both clocks at T, the sameID tab gets two edits dated T. The laterID tab gets a's edit
    // at T and, after the clock moves on, b's at T+3, so b's must win.
    a.tabs().updateContent(sameID, QStringLiteral("same moment, a"));
    b.tabs().updateContent(sameID, QStringLiteral("same moment, b"));
    a.tabs().updateContent(laterID, QStringLiteral("earlier, a"));
    b.scheduler.advance(Seconds(3));
    b.tabs().updateContent(laterID, QStringLiteral("later, b"));
    a.scheduler.setNow(b.scheduler.now());

    // For the tie either text may win, so the condition asks only that both devices hold the same
    // one. Only the other tab has a winner known beforehand.
    ASSERT_TRUE(settleUntil({&a, &b}, [&] {
        return tabWithID(a, later)->content == QStringLiteral("later, b")
               && tabWithID(a, sameMoment)->content == tabWithID(b, sameMoment)->content && contents(a) == contents(b);
    })) << "a: " << tabWithID(a, sameMoment)->content.toString().toStdString()
        << " b: " << tabWithID(b, sameMoment)->content.toString().toStdString();
    EXPECT_EQ(tabWithID(b, later)->content, QStringLiteral("later, b"));
    EXPECT_EQ(contents(a), contents(b));
}

// One device edits a tab while it is offline (it quits with the edit unsent), the other edits
// the same tab meanwhile. The later edit keeps the tab, as always; the other text is kept in a
// tab of its own, "<name> (conflict)", which syncs like any tab and exists once everywhere.
TEST_P(SyncBackendContract, EditsOfOneTabApartKeepBothTexts)
{
    // Running both orders shows that the date of the edit decides, not which device reaches the
    // server first: b always sends before a returns.
    for (const bool laterOnB : {true, false}) {
        SCOPED_TRACE(laterOnB ? "the online device edits later" : "the offline device edits later");
        // The account outlives a round: each round has its own tab.
        const QString title = laterOnB ? QStringLiteral("Online later") : QStringLiteral("Offline later");
        // The tab takes its name from the first line. The edits add to the second, so the name
        // stays the same and the conflict tab's name can be foretold.
        const QString base = title + QStringLiteral("\nshared line");
        const QString editA = base + QStringLiteral(" A-EDIT-2");
        const QString editB = base + QStringLiteral(" B-EDIT");
        // Gathers the texts of this round's conflict tabs. The filter is loose and the checks
        // inside are strict, so a tab with a differently formed conflict name fails the test
        // instead of being passed over. It also runs at each check of the waits below.
        const auto conflictTabs = [&](StoreDevice &device) {
            QStringList texts;
            for (const TabData &tab : device.tabs().tabs()) {
                if (tab.name.startsWith(title) && tab.name.contains(QStringLiteral("conflict"))) {
                    EXPECT_EQ(tab.name, title + QStringLiteral(" (conflict)"));
                    EXPECT_TRUE(tab.isScratchTab());
                    texts.append(tab.content);
                }
            }
            return texts;
        };
        StoreDevice a(harness->connect());
        StoreDevice b(harness->connect());
        a.sync().start();
        b.sync().start();
        const QString notes = a.addScratchTab(base);
        // Both devices must hold the base text first; the edits then start from a common version.
        ASSERT_TRUE(settleUntil({&a, &b}, [&] { return tabWithID(b, notes) && tabWithID(b, notes)->content == base; }));
        const QUuid id = *CloudSyncEngine::uuidFromRecordName(notes);

        // a edits and quits before it could send.
        const Timestamp edited = std::max(a.scheduler.now(), b.scheduler.now()).addingSeconds(10);
        // The edit lies 10 seconds past the later of the two clocks. With clocks at 100 and 103 it
        // is dated 113, and b's below 118 or 108: later or earlier than a's, but still after the
        // base.
        a.scheduler.setNow(edited);
        a.tabs().updateContent(id, editA);
        // The edit has to be in the saved session, as a's next launch has only what was stored.
        // The shutdown follows with no settling between, so the edit stays unsent.
        a.tabs().saveSession();
        a.shutDown();

        b.scheduler.setNow(edited.addingSeconds(laterOnB ? 5 : -5));
        b.tabs().updateContent(id, editB);
        // Only b is settled, since a is shut down. An empty pending list means b's edit is on the
        // server before a comes back, so a is the one to meet the conflict.
        ASSERT_TRUE(settleUntil({&b}, [&] { return b.sync().syncEngine()->state().pendingRecordChanges().empty(); }));

        a.launch(harness->connect());
        a.sync().start();
        const QString winner = laterOnB ? editB : editA;
        const QString loser = laterOnB ? editA : editB;
        ASSERT_TRUE(settleUntil({&a, &b}, [&] {
            return tabWithID(a, notes)->content == winner && tabWithID(b, notes)->content == winner
                   && conflictTabs(a).size() == 1 && conflictTabs(b).size() == 1;
        })) << "a: " << summary(a).toStdString() << "\nb: " << summary(b).toStdString();
        EXPECT_EQ(conflictTabs(a), QStringList{loser});
        EXPECT_EQ(conflictTabs(b), QStringList{loser});

        // Fetching again, and a device that joins later, find the one conflict tab.
        a.sync().fetchChanges();
        b.sync().fetchChanges();
        // c starts with neither the base nor either edit, so it can know the losing text only from
        // the conflict tab that was synced.
        StoreDevice c(harness->connect());
        c.sync().start();
        // c's own first tab reaches a and b too: wait until all three agree.
        ASSERT_TRUE(settleUntil({&a, &b, &c}, [&] {
            return conflictTabs(c).size() == 1 && tabWithID(c, notes) && contents(a) == contents(b)
                   && contents(b) == contents(c);
        }));
        EXPECT_EQ(contents(a), contents(b));
        // Counted again because the fetches above, or c's arrival, must not make a second copy.
        EXPECT_EQ(conflictTabs(a).size(), 1);
        EXPECT_EQ(conflictTabs(b).size(), 1);
        EXPECT_EQ(tabWithID(c, notes)->content, winner);
        EXPECT_EQ(conflictTabs(c), QStringList{loser});
    }
}

TEST_P(SyncBackendContract, HostileRecordsAreSkipped)
{
    const QString zone = CloudSyncEngine::zoneID();
    // Builds a well-formed record and lays the given fields over it, so each case is wrong in one
    // respect only and a skipped record can be put down to that. An empty inZone means the
    // engine's own zone.
    const auto tab = [&](const QString &name, std::map<QString, SyncFieldValue> changes,
                         const QString &type = QStringLiteral("ScratchTab"), const QString &inZone = QString()) {
        std::map<QString, SyncFieldValue> fields{{QStringLiteral("name"), QStringLiteral("hostile")},
                                                 {QStringLiteral("content"), QStringLiteral("hostile")},
                                                 {QStringLiteral("language"), QStringLiteral("plain")},
                                                 {QStringLiteral("languageLocked"), qint64(0)},
                                                 {QStringLiteral("lastModified"), Timestamp(800000000.0)}};
        for (auto &[key, value] : changes)
            fields[key] = value;
        return SyncRecord{{inZone.isEmpty() ? zone : inZone, name}, type, QString(), fields};
    };
    // The letters in the fixed part are upper case, so toLower() in the second case really gives
    // another name.
    const auto uuid = [](int n) { return QStringLiteral("4E0F0B1A-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); };
    struct Case
    {
        const char *label;
        SyncRecord record;
        // A record of ours by name, type and zone keeps its change tag even when its fields are
        // broken, so a later save of that id is not refused; nothing else leaves a trace.
        bool tagKept = false;
    };
    // A wrong name, type or zone leaves no tag; a good one with a broken field keeps it. The
    // length cases are one character past the limit, the shortest that must be refused.
    const Case cases[] = {
        {"a path for a name", tab(QStringLiteral("../../etc/passwd"), {})},
        {"a UUID in lower case", tab(uuid(1).toLower(), {})},
        {"a UUID in braces", tab(QLatin1Char('{') + uuid(2) + QLatin1Char('}'), {})},
        {"content as a number", tab(uuid(3), {{QStringLiteral("content"), qint64(7)}}), true},
        {"a date as text", tab(uuid(4), {{QStringLiteral("lastModified"), QStringLiteral("yesterday")}}), true},
        {"no name", [&] {
             // The tab helper can only set fields, so a missing one is erased afterwards.
             SyncRecord record = tab(uuid(5), {});
             record.fields.erase(QStringLiteral("name"));
             return record;
         }(), true},
        {"content past the limit",
         tab(uuid(6), {{QStringLiteral("content"), QString(CloudSyncEngine::kMaxTextLength + 1, QLatin1Char('x'))}}), true},
        {"a name past the limit",
         tab(uuid(7), {{QStringLiteral("name"), QString(CloudSyncEngine::kMaxNameLength + 1, QLatin1Char('n'))}}), true},
        {"a language past the limit",
         tab(uuid(8), {{QStringLiteral("language"), QString(CloudSyncEngine::kMaxLanguageLength + 1, QLatin1Char('l'))}}), true},
        {"a type nobody knows", tab(uuid(9), {}, QStringLiteral("Executable"))},
        {"another zone", tab(uuid(10), {}, QStringLiteral("ScratchTab"), QStringLiteral("Elsewhere"))},
        {"clipboard text as a date",
         SyncRecord{{zone, uuid(11)}, QStringLiteral("ClipboardEntry"), QString(),
                    {{QStringLiteral("text"), Timestamp(1.0)}, {QStringLiteral("timestamp"), Timestamp(1.0)}}}, true},
    };
    // These go straight into the store, as an ordinary save might refuse them before the device
    // could meet them.
    for (const Case &hostile : cases)
        harness->putRawRecord(hostile.record);
    // Written last, so when its tab appears the bad records written to the same zone before it
    // have come by as well. It also shows that they do not stop the good one.
    harness->putRawRecord(tab(uuid(99), {{QStringLiteral("content"), QStringLiteral("well formed")}}));

    StoreDevice device(harness->connect());
    // Counted before sync starts, because the device may already have a tab of its own; just the
    // well-formed record may add to it.
    const qsizetype tabsBefore = device.tabs().tabs().size();
    const qsizetype entriesBefore = device.clipboard().entries().size();
    device.sync().start();
    ASSERT_TRUE(settleUntil({&device}, [&] { return device.tabWithContent(QStringLiteral("well formed")); }));
    EXPECT_EQ(device.tabs().tabs().size(), tabsBefore + 1);
    EXPECT_EQ(device.clipboard().entries().size(), entriesBefore);
    for (const Case &hostile : cases) {
        SCOPED_TRACE(hostile.label);
        EXPECT_EQ(device.sync().recordMetadata().contains(hostile.record.id.recordName), hostile.tagKept);
    }
    EXPECT_TRUE(device.sync().recordMetadata().contains(uuid(99)));
}

} // namespace quillet::test
