// Two devices with their own stores through the backend under test, when one of them loses its
// connection, deletes while away, or meets a record that no working device could have written.
#include "SyncBackendContract.h"

#include "support/FaultySyncBackend.h"
#include "support/SyncTestDevices.h"
#include "support/TestSupport.h"

namespace quillet::test {

namespace {

const TabData *tabWithID(StoreDevice &device, const QString &recordName)
{
    return device.tabs().tab(*CloudSyncEngine::uuidFromRecordName(recordName));
}

// A connection whose faults the test sets.
struct FaultyConnection
{
    explicit FaultyConnection(SyncTestConnection plain)
    {
        auto wrapped = std::make_unique<FaultySyncBackend>(std::move(plain.backend));
        backend = wrapped.get();
        connection = {std::move(plain.account), std::move(wrapped)};
    }

    FaultySyncBackend *backend = nullptr;
    SyncTestConnection connection;
};

} // namespace

TEST_P(SyncBackendContract, ADeviceWhoseFirstZoneFetchFailsCatchesUpWithEveryTab)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restarted after the failure" : "in the same run");
        StoreDevice a(harness->connect());
        a.sync().start();
        QStringList written;
        for (int i = 1; i <= 4; ++i)
            written.append(a.addScratchTab(QStringLiteral("tab %1 of a").arg(i)));
        ASSERT_TRUE(settleUntil({&a}, [&] { return a.sync().recordMetadata().size() >= 4; }));

        // b joins with a tab of its own; its first fetch of the zone breaks off, or, when b is
        // restarted, every fetch of the zone until then.
        FaultyConnection faulty(harness->connect());
        faulty.backend->failNextZoneFetches(restart ? 1'000'000 : 1);
        StoreDevice b(std::move(faulty.connection));
        const QString own = b.addScratchTab(QStringLiteral("b's own"));
        b.sync().start();
        ASSERT_TRUE(waitUntil([&] {
            b.tick();
            return faulty.backend->failedCalls() >= 1 && b.sync().recordMetadata().contains(own);
        })) << "b keeps sending its own tab";
        if (restart) {
            b.shutDown();
            b.launch(harness->connect());
            b.sync().start();
        }
        EXPECT_TRUE(settleUntil({&a, &b}, [&] {
            return std::all_of(written.begin(), written.end(), [&](const QString &name) { return tabWithID(b, name); })
                   && tabWithID(a, own);
        }));
        for (int i = 0; i < written.size(); ++i) {
            const TabData *tab = tabWithID(b, written[i]);
            EXPECT_TRUE(tab && tab->content == QStringLiteral("tab %1 of a").arg(i + 1)) << i;
        }
    }
}

TEST_P(SyncBackendContract, ATabDeletedAwayComesBackWhenAnotherDeviceEditedItSince)
{
    struct Case
    {
        const char *label;
        bool switchedOff; // else the network is down while sync runs
    };
    for (const Case &c : {Case{"sync switched off", true}, Case{"network down", false}}) {
        SCOPED_TRACE(c.label);
        FaultyConnection faulty(harness->connect());
        StoreDevice a(std::move(faulty.connection));
        StoreDevice b(harness->connect());
        a.sync().start();
        b.sync().start();
        const QString edited = a.addScratchTab(QStringLiteral("written on a"));
        const QString untouched = a.addScratchTab(QStringLiteral("closed on a, left alone on b"));
        ASSERT_TRUE(settleUntil({&a, &b}, [&] { return tabWithID(b, edited) && tabWithID(b, untouched); }));
        ASSERT_TRUE(settleUntil({&a, &b}, [&] { return a.sync().recordMetadata().size() >= 2; }));

        // a deletes both while away; b edits one of them meanwhile.
        if (c.switchedOff)
            a.sync().stop();
        else
            faulty.backend->setOffline(true);
        a.tabs().closeTab(*CloudSyncEngine::uuidFromRecordName(edited));
        a.tabs().closeTab(*CloudSyncEngine::uuidFromRecordName(untouched));
        a.tick(Seconds(5));
        b.scheduler.advance(Seconds(10));
        b.tabs().updateContent(*CloudSyncEngine::uuidFromRecordName(edited), QStringLiteral("edited on b"));
        ASSERT_TRUE(settleUntil({&b}, [&] { return true; }));

        if (c.switchedOff)
            a.sync().start();
        else
            faulty.backend->setOffline(false);
        EXPECT_TRUE(settleUntil({&a, &b}, [&] {
            return tabWithID(a, edited) && tabWithID(a, edited)->content == QStringLiteral("edited on b")
                   && !tabWithID(b, untouched) && a.sync().deletionJournal().isEmpty();
        }));
        ASSERT_NE(tabWithID(b, edited), nullptr) << "the edit made on b is not destroyed";
        EXPECT_EQ(tabWithID(b, edited)->content, QStringLiteral("edited on b"));
        EXPECT_EQ(tabWithID(a, untouched), nullptr);
    }
}

TEST_P(SyncBackendContract, ADateFarAheadOfTheClockNeitherReplacesATabNorWinsAConflict)
{
    StoreDevice a(harness->connect());
    a.sync().start();
    const QString tab = a.addScratchTab(QStringLiteral("a's text"));
    ASSERT_TRUE(settleUntil({&a}, [&] { return a.sync().recordMetadata().contains(tab); }));
    const auto handMade = [&](const QString &name, const QString &content) {
        return SyncRecord{{CloudSyncEngine::zoneID(), name},
                          QStringLiteral("ScratchTab"),
                          QString(),
                          {{QStringLiteral("name"), QStringLiteral("hand-made")},
                           {QStringLiteral("content"), content},
                           {QStringLiteral("language"), QStringLiteral("plain")},
                           {QStringLiteral("lastModified"), Timestamp(1e300)}}};
    };
    // Written straight into the server: over a's tab, and a tab of its own.
    harness->putRawRecord(handMade(tab, QStringLiteral("hand-made over a's tab")));
    const QString newName = QStringLiteral("4E0F0B1A-0000-4000-8000-000000000077");
    harness->putRawRecord(handMade(newName, QStringLiteral("hand-made tab")));

    // a edits before it has heard of the record: its save meets the hand-made version.
    a.tick(Seconds(3));
    a.tabs().updateContent(*CloudSyncEngine::uuidFromRecordName(tab), QStringLiteral("a's edit"));
    a.sync().fetchChanges();
    ASSERT_TRUE(settleUntil({&a}, [&] { return a.isIdle(); }));
    EXPECT_EQ(tabWithID(a, tab)->content, QStringLiteral("a's edit"));
    EXPECT_EQ(tabWithID(a, newName), nullptr);

    // What the server holds now, as a new device sees it.
    StoreDevice b(harness->connect());
    b.sync().start();
    ASSERT_TRUE(settleUntil({&a, &b}, [&] { return tabWithID(b, tab); }));
    EXPECT_EQ(tabWithID(b, tab)->content, QStringLiteral("a's edit"));
    EXPECT_EQ(tabWithID(b, newName), nullptr);
}

} // namespace quillet::test
