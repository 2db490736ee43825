// Devices with their own tab stores syncing through a real PostgreSQL server that is stopped
// and started, and whose schema an administrator renames: no edit is ever dropped.
#include "postgres/PostgresTestCluster.h"
#include "platform/core/Strings.h"
#include "support/FaultySyncBackend.h"
#include "support/SyncTestDevices.h"
#include "support/TestSupport.h"
#include "sync/postgres/PostgresSyncAccount.h"
#include "sync/postgres/PostgresSyncBackend.h"

namespace quillet::test {

namespace {

class PostgresDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PostgresTestCluster::isAvailable())
            GTEST_SKIP() << PostgresTestCluster::kUnavailable;
    }

    // A device's connection as the role the service names, whose sends the test can count.
    SyncTestConnection connect(FaultySyncBackend **faulty = nullptr)
    {
        auto backend = std::make_unique<PostgresSyncBackend>();
        auto account = std::make_unique<PostgresSyncAccount>(*backend);
        auto wrapped = std::make_unique<FaultySyncBackend>(std::move(backend));
        if (faulty)
            *faulty = wrapped.get();
        return {std::move(account), std::move(wrapped)};
    }

    static const TabData *tabWithID(StoreDevice &device, const QString &recordName)
    {
        return device.tabs().tab(*CloudSyncEngine::uuidFromRecordName(recordName));
    }

    static bool hasPendingSave(StoreDevice &device, const QString &recordName)
    {
        const SyncEngine *engine = device.sync().syncEngine();
        if (!engine)
            return false;
        const std::vector<SyncPendingRecordChange> pending = engine->state().pendingRecordChanges();
        return std::any_of(pending.begin(), pending.end(), [&](const SyncPendingRecordChange &change) {
            return change.kind == SyncPendingRecordChange::Kind::Save && change.id.recordName == recordName;
        });
    }

    // The text of each scratch tab and clipboard text the device holds, by record name: what it
    // syncs.
    static QHash<QString, QString> syncedTexts(StoreDevice &device)
    {
        QHash<QString, QString> texts;
        for (const TabData &tab : device.tabs().tabs()) {
            if (tab.isScratchTab())
                texts.insert(CloudSyncEngine::recordName(tab.id), tab.content.toString());
        }
        for (const ClipboardEntry &entry : device.clipboard().entries()) {
            if (entry.isText() && entry.text)
                texts.insert(CloudSyncEngine::recordName(entry.id), *entry.text);
        }
        return texts;
    }

    // Whether the server holds every text the device syncs, as the device holds it.
    bool serverHoldsAllOf(StoreDevice &device, const QString &role)
    {
        const QHash<QString, QString> server = cluster.recordTexts(role);
        const QHash<QString, QString> local = syncedTexts(device);
        return std::all_of(local.keyValueBegin(), local.keyValueEnd(),
                           [&](const auto &text) { return server.value(text.first) == text.second; });
    }

    // Edits the tab; the edit is sent, or refused, by the next send.
    void edit(StoreDevice &device, const QString &recordName, const QString &text, FaultySyncBackend &faulty)
    {
        const int sends = faulty.sendCalls();
        device.tabs().updateContent(*CloudSyncEngine::uuidFromRecordName(recordName), text);
        ASSERT_TRUE(waitUntil([&] {
            device.tick();
            return faulty.sendCalls() > sends;
        }));
    }

    // Quits as the application does, with the stores saved, and starts again over the same folder.
    void restart(StoreDevice &device, FaultySyncBackend **faulty)
    {
        device.tabs().saveSession();
        device.clipboard().saveNow();
        device.shutDown();
        device.launch(connect(faulty));
        device.sync().start();
    }

    PostgresTestCluster cluster;
};

// Devices a and b share a tab. With the server stopped, a edits it and quits before it could
// send, and b closes it. The server comes back and takes b's deletion; then a starts again, its
// unsent save read back from disk, and first fetches that deletion: the edit must win.
TEST_F(PostgresDevicesTest, anEditMadeOfflineWinsOverADeletionThatReachedTheServerFirst)
{
    StoreDevice a(connect());
    StoreDevice b(connect());
    a.sync().start();
    b.sync().start();
    const QString shared = a.addScratchTab(QStringLiteral("Notes\nshared line"));
    ASSERT_TRUE(settleUntil({&a, &b}, [&] {
        return tabWithID(b, shared) && a.sync().recordMetadata().contains(shared) && b.sync().recordMetadata().contains(shared);
    }));
    const QUuid id = *CloudSyncEngine::uuidFromRecordName(shared);
    const QString edit = QStringLiteral("Notes\nshared line, and a line typed on a while the server was down");

    PostgresTestCluster::stopServer();
    a.scheduler.advance(Seconds(10));
    a.tabs().updateContent(id, edit);
    ASSERT_TRUE(waitUntil([&] {
        a.tick();
        return a.sync().syncEngine()->isWaitingToRetry() && hasPendingSave(a, shared);
    }));
    a.tabs().saveSession();
    a.shutDown();
    b.tabs().closeTab(id);
    PostgresTestCluster::startServer();
    ASSERT_TRUE(settleUntil({&b}, [&] {
        return !cluster.recordTexts(cluster.owner()).contains(shared) && b.sync().deletionJournal().isEmpty();
    })) << "b's deletion reaches the server first";

    a.launch(connect());
    a.sync().start();
    EXPECT_TRUE(settleUntil({&a, &b}, [&] {
        return tabWithID(a, shared) && tabWithID(b, shared) && tabWithID(b, shared)->content == edit
               && cluster.recordTexts(cluster.owner()).value(shared) == edit;
    }));
    ASSERT_NE(tabWithID(a, shared), nullptr) << "a keeps its edit";
    EXPECT_EQ(tabWithID(a, shared)->content, edit);
}

// The administrator renames the role's schema while Quillet runs, and restores it later. An edit
// made meanwhile is refused by the server; it waits, also across a restart of Quillet, the sync
// line says why in a sentence, and it goes once the schema is back.
TEST_F(PostgresDevicesTest, anEditTheServerRefusesWaitsAcrossARestartAndGoesOnceTheSchemaIsBack)
{
    // Set up as the README tells administrators: the role may not make schemas of its own.
    const QString role = cluster.makeRole(false);
    const QString schema = PostgresTestCluster::schemaOf(role);
    cluster.admin(QStringLiteral("CREATE SCHEMA %1 AUTHORIZATION %2").arg(schema, role).toUtf8().constData());
    cluster.useRole(role);
    FaultySyncBackend *faulty = nullptr;
    StoreDevice a(connect(&faulty));
    a.sync().start();
    const QString notes = a.addScratchTab(QStringLiteral("Notes\nfirst line"));
    ASSERT_TRUE(settleUntil({&a}, [&] { return cluster.recordTexts(role).contains(notes); }));
    const QString edit = QStringLiteral("Notes\nfirst line\ntyped while the schema was away");

    cluster.admin(QStringLiteral("ALTER SCHEMA %1 RENAME TO %1_away").arg(schema).toUtf8().constData());
    const int sends = faulty->sendCalls();
    a.tabs().updateContent(*CloudSyncEngine::uuidFromRecordName(notes), edit);
    ASSERT_TRUE(waitUntil([&] {
        a.tick();
        return faulty->sendCalls() > sends && a.sync().syncEngine()->isWaitingToRetry();
    }));
    EXPECT_TRUE(hasPendingSave(a, notes)) << "the refused save stays queued";
    EXPECT_EQ(a.sync().status().lastError().toStdString(), Strings::text("sync.error.tables_missing").toStdString());
    // Tried again after a wait, and refused again.
    ASSERT_TRUE(waitUntil([&] {
        a.tick();
        return faulty->sendCalls() > sends + 1 && a.sync().syncEngine()->isWaitingToRetry();
    }));
    EXPECT_TRUE(hasPendingSave(a, notes));

    a.shutDown();
    a.launch(connect());
    a.sync().start();
    // Without its schema the role cannot even sign in now; the save still waits.
    ASSERT_TRUE(waitUntil([&] {
        a.tick();
        return !a.sync().status().lastError().isEmpty() && a.sync().syncEngine()->isWaitingToRetry();
    }));
    EXPECT_TRUE(hasPendingSave(a, notes));
    EXPECT_NE(cluster.recordTexts(role).value(notes), edit);

    cluster.admin(QStringLiteral("ALTER SCHEMA %1_away RENAME TO %1").arg(schema).toUtf8().constData());
    EXPECT_TRUE(settleUntil({&a}, [&] { return cluster.recordTexts(role).value(notes) == edit && !hasPendingSave(a, notes); }));
    EXPECT_TRUE(a.sync().status().lastError().isEmpty());
}

// The administrator renames the role's schema while Quillet runs, the user types, and Quillet is
// started again: it makes the schema anew, and since its change tokens name a server state the new
// schema lacks, it sends every tab and clipboard text it holds there, not only the edit, and says
// so once. Another device then finds them all. When the old schema is renamed back later, what
// was sent to the new one in between goes there too: no edit is lost.
TEST_F(PostgresDevicesTest, aSchemaMadeAnewGetsEveryTabAndTextAndOneRestoredLaterLosesNoEdit)
{
    const QString role = cluster.makeRole();
    const QString schema = PostgresTestCluster::schemaOf(role);
    cluster.useRole(role);
    FaultySyncBackend *faulty = nullptr;
    StoreDevice a(connect(&faulty));
    a.sync().start();
    QStringList tabs;
    for (int i = 1; i <= 5; ++i)
        tabs.append(a.addScratchTab(QStringLiteral("Tab %1\nfirst line").arg(i)));
    for (const char *copied : {"copied first", "copied second"})
        a.clipboard().addEntry(ClipboardEntry::makeText(QString::fromLatin1(copied), a.scheduler.now()));
    ASSERT_TRUE(settleUntil({&a}, [&] { return serverHoldsAllOf(a, role); }));
    ASSERT_GE(syncedTexts(a).size(), 7);

    cluster.admin(QStringLiteral("ALTER SCHEMA %1 RENAME TO %1_old").arg(schema).toUtf8().constData());
    edit(a, tabs[0], QStringLiteral("Tab 1\nfirst line\ntyped while the schema was away"), *faulty);
    restart(a, &faulty);
    EXPECT_TRUE(settleUntil({&a}, [&] { return serverHoldsAllOf(a, role); }))
        << "the new schema holds " << cluster.recordTexts(role).size() << " of the " << syncedTexts(a).size() << " texts";
    EXPECT_TRUE(a.sync().status().serverCopyMadeAnew());

    StoreDevice b(connect());
    b.sync().start();
    ASSERT_TRUE(settleUntil({&a, &b}, [&] { return syncedTexts(b).size() >= syncedTexts(a).size(); }));
    for (const auto &[name, text] : syncedTexts(a).asKeyValueRange())
        EXPECT_EQ(syncedTexts(b).value(name).toStdString(), text.toStdString()) << "device b lacks " << name.toStdString();
    EXPECT_FALSE(b.sync().status().serverCopyMadeAnew()) << "b found the server as it had left it: nothing was lost";

    // Said once: started again, a finds the server as it left it.
    restart(a, &faulty);
    ASSERT_TRUE(settleUntil({&a}, [&] { return a.sync().status().isSignedIn(); }));
    EXPECT_FALSE(a.sync().status().serverCopyMadeAnew());

    // a keeps sending to the new schema; then the old one is renamed back in its place.
    b.shutDown();
    edit(a, tabs[1], QStringLiteral("Tab 2\nfirst line\nsent to the new schema"), *faulty);
    ASSERT_TRUE(settleUntil({&a}, [&] { return serverHoldsAllOf(a, role); }));
    cluster.admin(QStringLiteral("ALTER SCHEMA %1 RENAME TO %1_new").arg(schema).toUtf8().constData());
    cluster.admin(QStringLiteral("ALTER SCHEMA %1_old RENAME TO %1").arg(schema).toUtf8().constData());
    edit(a, tabs[2], QStringLiteral("Tab 3\nfirst line\nsent once the old schema was back"), *faulty);
    a.sync().fetchChanges();
    EXPECT_TRUE(settleUntil({&a}, [&] { return serverHoldsAllOf(a, role); }))
        << "the restored schema holds " << cluster.recordTexts(role).size() << " texts";
    const QHash<QString, QString> restored = cluster.recordTexts(role);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(restored.value(tabs[i]).toStdString(), syncedTexts(a).value(tabs[i]).toStdString()) << "tab " << i + 1;

    // a hears at once of changes made in the schema put back, as it did before.
    StoreDevice c(connect(), a.scheduler.now().addingSeconds(60));
    c.sync().start();
    ASSERT_TRUE(settleUntil({&c}, [&] { return tabWithID(c, tabs[3]) != nullptr; }));
    const QString typedOnC = QStringLiteral("Tab 4\nfirst line\ntyped on c");
    c.tabs().updateContent(*CloudSyncEngine::uuidFromRecordName(tabs[3]), typedOnC);
    EXPECT_TRUE(waitUntil([&] {
        c.tick();
        const TabData *tab = tabWithID(a, tabs[3]);
        return tab && tab->content.toString() == typedOnC;
    })) << "without its clock moving, a can only hear of it through a notice";
}

// The administrator renames the role's schema away, the user types, and Quillet, started again,
// makes the schema anew; later the new schema is renamed away and the old one back, and the user
// types again. The old schema's version of the tab is only an earlier text of this computer's own,
// which no other computer changed: the edit replaces it, and no "(conflict)" tab is made anywhere.
// Also when Quillet was started again in between. A text that another computer saved in the old
// schema meanwhile is a concurrent edit: it is kept in a tab of its own.
TEST_F(PostgresDevicesTest, anEarlierTextOfItsOwnInASchemaRenamedBackIsNoConflict)
{
    struct Case
    {
        const char *what;
        bool editedElsewhere;
        bool restartedBetween;
    };
    const Case cases[] = {
        {"edited on this computer only", false, false},
        {"edited on this computer only, Quillet started again before the old schema came back", false, true},
        {"edited on another computer meanwhile", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString role = cluster.makeRole();
        const QString schema = PostgresTestCluster::schemaOf(role);
        const auto rename = [&](const QString &from, const QString &to) {
            const QString statement = QStringLiteral("ALTER SCHEMA %1%2 RENAME TO %1%3").arg(schema, from, to);
            cluster.admin(statement.toUtf8().constData());
        };
        cluster.useRole(role);
        FaultySyncBackend *faulty = nullptr;
        StoreDevice a(connect(&faulty));
        a.sync().start();
        const QString base = QStringLiteral("X1 base");
        const QString tab = a.addScratchTab(base);
        ASSERT_TRUE(settleUntil({&a}, [&] { return cluster.recordTexts(role).value(tab) == base; }));
        std::optional<StoreDevice> b;
        if (c.editedElsewhere) {
            b.emplace(connect(), a.scheduler.now());
            b->sync().start();
            ASSERT_TRUE(settleUntil({&a, &*b}, [&] { return tabWithID(*b, tab) != nullptr; }));
            b->shutDown();
        }

        rename(QString(), QStringLiteral("_old"));
        edit(a, tab, QStringLiteral("X1 base +e1"), *faulty);
        restart(a, &faulty);
        ASSERT_TRUE(settleUntil({&a}, [&] { return serverHoldsAllOf(a, role); }));
        ASSERT_TRUE(a.sync().status().serverCopyMadeAnew());
        if (c.restartedBetween) {
            restart(a, &faulty);
            ASSERT_TRUE(settleUntil({&a}, [&] { return a.sync().status().isSignedIn(); }));
        }

        rename(QString(), QStringLiteral("_new"));
        rename(QStringLiteral("_old"), QString());
        const QString typedElsewhere = QStringLiteral("X1 base +b");
        if (b) {
            b->launch(connect());
            b->sync().start();
            ASSERT_TRUE(settleUntil({&*b}, [&] { return tabWithID(*b, tab) != nullptr; }));
            b->tabs().updateContent(*CloudSyncEngine::uuidFromRecordName(tab), typedElsewhere);
            ASSERT_TRUE(settleUntil({&*b}, [&] { return cluster.recordTexts(role).value(tab) == typedElsewhere; }));
        }
        // Sent at once, before any fetch could tell a of the schema put back.
        const QString typed = QStringLiteral("X1 base +e1 +e2");
        a.tabs().updateContent(*CloudSyncEngine::uuidFromRecordName(tab), typed);
        a.sync().syncEngine()->sendChanges();
        ASSERT_TRUE(waitUntil([&] { return a.isIdle(); }));
        a.sync().fetchChanges();
        ASSERT_TRUE(settleUntil({&a}, [&] { return serverHoldsAllOf(a, role); }));

        const QString conflictMark = Strings::format("tab.conflict_name", QString());
        QStringList conflictTexts;
        for (const TabData &each : a.tabs().tabs()) {
            if (each.name.endsWith(conflictMark))
                conflictTexts.append(each.content.toString());
        }
        ASSERT_NE(tabWithID(a, tab), nullptr);
        const QStringList onServer = cluster.recordTexts(role).values();
        if (c.editedElsewhere) {
            // One of the two texts keeps the tab, the other is kept beside it, here and on the server.
            EXPECT_EQ(conflictTexts.size(), 1) << conflictTexts.join(u'|').toStdString();
            EXPECT_TRUE(a.tabWithContent(typed) && a.tabWithContent(typedElsewhere));
            EXPECT_TRUE(onServer.contains(typed) && onServer.contains(typedElsewhere));
        } else {
            EXPECT_TRUE(conflictTexts.isEmpty()) << conflictTexts.join(u'|').toStdString();
            EXPECT_EQ(tabWithID(a, tab)->content, typed);
            EXPECT_EQ(onServer.count(base) + onServer.count(QStringLiteral("X1 base +e1")), 0)
                << onServer.join(u'|').toStdString();
        }
    }
}

} // namespace

} // namespace quillet::test
