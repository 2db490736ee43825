/*
 * Runs the sync engine against an in-memory server and checks when it calls the server, what it
 * keeps queued and what it tells its delegate. The state tests work on SyncEngineState alone. Most
 * others build a Fixture, queue a change, ask for a send or fetch and then wait for the outcome,
 * since backend calls run on a worker. The Fixture's clock is manual: a retry comes due only when
 * the test advances it. That something does not happen is checked by processing events for a short
 * real time and then counting calls or events.
 */
#include "support/SyncTestDevices.h"
#include "support/TestSupport.h"
#include "sync/InMemorySyncAccount.h"

#include <QSemaphore>

#include <utility>

namespace quillet::test {

namespace {

using Kind = SyncPendingRecordChange::Kind;
using Call = InMemorySyncBackend::Call;

const QString kZone = QStringLiteral("Zone");
const QString kUser = QStringLiteral("user");

// Zone and name together identify a record, so these ids differ from ids of the same name in
// another zone.
SyncRecordID rid(const char *name)
{
    return {kZone, QString::fromLatin1(name)};
}

// Sets no retryAfter, so the engine's own growing wait applies unless a test fills that field in.
SyncError transient(SyncError::Kind kind = SyncError::Kind::NetworkFailure)
{
    SyncError error;
    error.kind = kind;
    error.message = QStringLiteral("cable pulled");
    return error;
}

// What the server says when an administrator renamed the tables away: it passes only once they
// are back.
SyncError refusal()
{
    SyncError error;
    error.kind = SyncError::Kind::ServerRejectedRequest;
    error.message = QStringLiteral("The tables are missing.");
    return error;
}

// A bare engine on fake time over the in-memory server, whose backend the test can break.
struct Fixture
{
    // The device takes ownership of account and backend through the unique_ptrs; the raw pointers
    // stay behind so that a test can inject failures and count calls. The backend refers to both
    // server and account, so the account has to exist first.
    explicit Fixture(const QString &identity = kUser) : account(new InMemorySyncAccount(identity))
    {
        backend = new InMemorySyncBackend(server, *account);
        device = std::make_unique<EngineDevice>(
            SyncTestConnection{std::unique_ptr<SyncAccount>(account), std::unique_ptr<SyncBackend>(backend)},
            scheduler);
    }

    SyncEngine &engine() { return *device->engine; }
    RecordingDelegate &delegate() { return device->delegate; }
    void save(const char *name, const QString &text)
    {
        device->save(kZone, QString::fromLatin1(name), QStringLiteral("Note"), {{QStringLiteral("text"), text}});
    }
    // Reads the data of whoever is signed in at the moment. A missing record and a record without
    // text both give an empty string, so an empty result means that the text has not arrived.
    QString serverText(const char *name) const
    {
        const std::optional<SyncRecord> record = server.record(account->currentIdentity(), rid(name));
        return record && record->string(QStringLiteral("text")) ? *record->string(QStringLiteral("text")) : QString();
    }
    // Starts, makes the zone and waits until that is done.
    void startSynced()
    {
        // Record saves need their zone on the server, so the zone is made first. The assertion
        // returns from this helper only: a failure marks the test as failed, but the caller runs
        // on.
        engine().start();
        engine().addPendingZoneSave(kZone);
        engine().sendChanges();
        ASSERT_TRUE(device->settle());
    }

    InMemorySyncServer server;
    ManualScheduler scheduler;
    // Both are owned by the device and valid only while it lives.
    InMemorySyncAccount *account;
    InMemorySyncBackend *backend;
    // Declared last so that it is destroyed first: the engine and its backend use the server and
    // the scheduler until they are gone.
    std::unique_ptr<EngineDevice> device;
};

} // namespace

TEST(SyncEngineStateTest, TheLatestWishForARecordWins)
{
    struct Case
    {
        const char *label;
        std::vector<SyncPendingRecordChange> added;
        std::vector<SyncPendingRecordChange> expected;
    };
    // Position matters as well as content. Adding save a, save b, save a leaves a in front,
    // because the repeated save changes nothing. Adding delete a, save b, save a drops the
    // deletion and appends the new save, which gives b, a.
    const Case cases[] = {
        {"the same save twice", {{Kind::Save, rid("a")}, {Kind::Save, rid("a")}}, {{Kind::Save, rid("a")}}},
        {"a save keeps its first place",
         {{Kind::Save, rid("a")}, {Kind::Save, rid("b")}, {Kind::Save, rid("a")}},
         {{Kind::Save, rid("a")}, {Kind::Save, rid("b")}}},
        {"a deletion replaces a save", {{Kind::Save, rid("a")}, {Kind::Delete, rid("a")}}, {{Kind::Delete, rid("a")}}},
        {"a save replaces a deletion, at the end",
         {{Kind::Delete, rid("a")}, {Kind::Save, rid("b")}, {Kind::Save, rid("a")}},
         {{Kind::Save, rid("b")}, {Kind::Save, rid("a")}}},
        {"same name in another zone is another record",
         {{Kind::Save, rid("a")}, {Kind::Delete, {QStringLiteral("Other"), QStringLiteral("a")}}},
         {{Kind::Save, rid("a")}, {Kind::Delete, {QStringLiteral("Other"), QStringLiteral("a")}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SyncEngineState state;
        // One call for each change, so that every change meets the queue its predecessors left.
        for (const SyncPendingRecordChange &change : c.added)
            state.addPendingRecordChanges({change});
        EXPECT_EQ(state.pendingRecordChanges(), c.expected);
        // The order of the queue has to survive a restart too, so the restored state is held
        // against the same list.
        const std::optional<SyncEngineState> restored = SyncEngineState::fromSerialized(state.serialized());
        ASSERT_TRUE(restored.has_value());
        EXPECT_EQ(restored->pendingRecordChanges(), c.expected);
    }
}

TEST(SyncEngineStateTest, SerializationKeepsTokensAccountAndZonesAndRefusesOthers)
{
    SyncEngineState state;
    state.accountIdentity = QStringLiteral("someone");
    // The length is given because the first byte is zero and would otherwise end the string: 0x00,
    // 0xff, a space and five letters make 8. Such bytes are not valid UTF-8, so a token cannot be
    // stored as plain text.
    state.databaseToken = QByteArray("\x00\xff token", 8);
    state.zoneTokens[kZone] = "zone token";
    state.addPendingZoneSave(kZone);
    const std::optional<SyncEngineState> restored = SyncEngineState::fromSerialized(state.serialized());
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->accountIdentity, state.accountIdentity);
    EXPECT_EQ(restored->databaseToken, state.databaseToken);
    EXPECT_EQ(restored->zoneTokens, state.zoneTokens);
    EXPECT_EQ(restored->pendingZoneSaves(), state.pendingZoneSaves());

    // Refused as a whole, never read in part: empty input, an array at the top level, a token that
    // is a number, and a pending change of an unknown kind.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("[]"), QByteArray("{\"databaseToken\":1}"),
                                    QByteArray("{\"databaseToken\":\"\",\"zoneTokens\":{},\"pendingRecordChanges\":"
                                               "[{\"kind\":\"explode\",\"zone\":\"Z\",\"name\":\"n\"}],"
                                               "\"pendingZoneSaves\":[]}")}) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_FALSE(SyncEngineState::fromSerialized(bytes).has_value());
    }
}

// A broken connection passes by itself; a refusal of the server passes once its administrator
// mends what it refuses for. No change is dropped because of either.
TEST(SyncEngineTest, FailuresAreRetriedWithGrowingWaitsAndNothingIsLost)
{
    for (const SyncError &failure : {transient(), refusal()}) {
        SCOPED_TRACE(failure.message.toStdString());
        Fixture f;
        f.startSynced();
        // Three failures, so the fourth attempt is the one that goes through.
        f.backend->failNext(Call::ModifyRecords, failure, 3);
        // Setting up may already have sent records, so attempts are counted from here.
        const int before = f.backend->callCount(Call::ModifyRecords);
        f.save("a", QStringLiteral("kept"));
        f.engine().sendChanges();

        // Each attempt comes only when its wait is over: 1 s, then 2 s, then 4 s.
        const std::pair<double, int> timeline[] = {{0.0, 1}, {0.9, 1}, {0.2, 2}, {1.9, 2}, {0.2, 3}, {3.9, 3}, {0.2, 4}};
        // Each pair holds the seconds to advance and the attempts made in total by then. The clock
        // reads 0.9 with one attempt and 1.1 with two; the 2 s wait runs from there, so 3.0 still
        // shows two and 3.2 three; after 4 s more, 7.1 shows three and 7.3 four.
        for (const auto &[advance, attempts] : timeline) {
            f.scheduler.advance(Seconds(advance));
            // The init capture gives the lambda a copy of its own, as C++17 does not let a lambda
            // capture a structured binding. The test is for "at least", so that a surplus attempt
            // fails the exact comparison below instead of running into the timeout.
            const auto made = [&, attempts = attempts] { return f.backend->callCount(Call::ModifyRecords) - before >= attempts; };
            ASSERT_TRUE(waitUntil(made));
            // Give an early attempt the chance to show.
            processEventsFor(std::chrono::milliseconds(30));
            EXPECT_EQ(f.backend->callCount(Call::ModifyRecords) - before, attempts) << "after " << advance << " s more";
        }
        ASSERT_TRUE(f.device->settle());
        EXPECT_EQ(f.serverText("a"), QStringLiteral("kept"));
    }
}

TEST(SyncEngineTest, ARecordTheServerRefusesStaysQueuedWhileTheOthersGo)
{
    Fixture f;
    f.startSynced();
    // Only the save of this one record is refused; the call that carries it succeeds for the
    // others.
    f.backend->failNextSave(QStringLiteral("a"), refusal());
    f.save("a", QStringLiteral("waits"));
    f.save("b", QStringLiteral("goes"));
    f.engine().sendChanges();
    ASSERT_TRUE(waitUntil([&] { return f.engine().isWaitingToRetry(); }));
    EXPECT_EQ(f.serverText("b"), QStringLiteral("goes"));
    EXPECT_TRUE(f.serverText("a").isEmpty());
    // What was accepted has left the queue and what was refused is still in it, so the retry
    // carries "a" alone.
    EXPECT_EQ(f.engine().state().pendingRecordChanges(), (std::vector<SyncPendingRecordChange>{{Kind::Save, rid("a")}}));

    f.scheduler.advance(SyncEngine::kFirstRetryDelay);
    ASSERT_TRUE(f.device->settle());
    EXPECT_EQ(f.serverText("a"), QStringLiteral("waits"));
}

// A fetch that works while sends keep being refused neither ends the growing wait nor tells
// that sync works again.
TEST(SyncEngineTest, AFailureStandsUntilACallOfItsKindGoesThrough)
{
    Fixture f;
    f.startSynced();
    int recovered = 0;
    QObject::connect(&f.engine(), &SyncEngine::syncSucceeded, &f.engine(), [&] { ++recovered; });
    // The sends at 0 s, 1 s and after a further 2 s fail; the fourth, 4 s later, passes.
    f.backend->failNext(Call::ModifyRecords, refusal(), 3);
    const int before = f.backend->callCount(Call::ModifyRecords);
    f.save("a", QStringLiteral("waits"));
    f.engine().sendChanges();
    ASSERT_TRUE(waitUntil([&] { return f.engine().isWaitingToRetry(); }));
    // A push between the tries: the fetch goes first and works; the send waits 2 s, not 1 s.
    f.engine().fetchChanges();
    f.scheduler.advance(SyncEngine::kFirstRetryDelay);
    ASSERT_TRUE(waitUntil([&] { return f.backend->callCount(Call::ModifyRecords) - before == 2 && f.engine().isWaitingToRetry(); }));
    f.engine().fetchChanges();
    // Had the fetch that worked set the wait back to 1 s, a third send would show within these 1.9
    // s.
    f.scheduler.advance(Seconds(1.9));
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(f.backend->callCount(Call::ModifyRecords) - before, 2);
    EXPECT_EQ(recovered, 0);

    // 2.1 s after the second failure, the third send is due. It fails as well and starts a wait of
    // 4 s, which the 4.1 s below outlast.
    f.scheduler.advance(Seconds(0.2));
    ASSERT_TRUE(waitUntil([&] { return f.backend->callCount(Call::ModifyRecords) - before == 3 && f.engine().isWaitingToRetry(); }));
    f.scheduler.advance(Seconds(4.1));
    ASSERT_TRUE(f.device->settle());
    EXPECT_EQ(f.serverText("a"), QStringLiteral("waits"));
    // How often success is told is left open; what counts is that it was not told before the send
    // went through.
    EXPECT_GT(recovered, 0);
}

TEST(SyncEngineTest, ARateLimitWaitsAsLongAsTheServerAsks)
{
    Fixture f;
    f.startSynced();
    SyncError limited = transient(SyncError::Kind::RequestRateLimited);
    // Takes the place of the usual first wait of 1 s. At 29 s nothing may have been sent; at
    // exactly 30 s the send is due.
    limited.retryAfter = Seconds(30);
    f.backend->failNext(Call::ModifyRecords, limited);
    f.save("a", QStringLiteral("later"));
    f.engine().sendChanges();
    ASSERT_TRUE(waitUntil([&] { return f.engine().isWaitingToRetry(); }));
    f.scheduler.advance(Seconds(29));
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(f.serverText("a").isEmpty());
    f.scheduler.advance(Seconds(1));
    ASSERT_TRUE(waitUntil([&] { return f.serverText("a") == QStringLiteral("later"); }));
}

TEST(SyncEngineTest, ARefusalThatWillNotPassIsNotAskedAgainAtOnce)
{
    SyncError refused;
    refused.kind = SyncError::Kind::InternalError;
    refused.message = QStringLiteral("permission denied for table");
    struct Case
    {
        const char *label;
        Call call;
        int callsAfterTheWait; // a refused zone save is dropped: only a new one is sent
    };
    for (const Case &c : {Case{"fetch", Call::FetchDatabaseChanges, 2}, Case{"zone save", Call::SaveZone, 1}}) {
        SCOPED_TRACE(c.label);
        Fixture f;
        // More failures than the test can use up, so no call of this kind gets through.
        f.backend->failNext(c.call, refused, 1000);
        f.engine().start();
        f.engine().addPendingZoneSave(kZone);
        f.engine().sendChanges();
        // Waiting for the first call would end too early to notice a second one. A fixed stretch
        // of real time, with the fake clock standing still, lets a retry without a wait show
        // itself.
        processEventsFor(std::chrono::milliseconds(300));
        EXPECT_EQ(f.backend->callCount(c.call), 1);
        f.scheduler.advance(SyncEngine::kFirstRetryDelay);
        processEventsFor(std::chrono::milliseconds(100));
        // The fetch is tried again once the first wait is over, which makes 2 calls. The refused
        // zone save has left the queue, so its count stays at 1.
        EXPECT_EQ(f.backend->callCount(c.call), c.callsAfterTheWait);
    }
}

// Holds the backend's next send of records on the sync worker until released.
class HeldSend
{
public:
    // Create it before the send is asked for and after the Fixture, so that it is destroyed first
    // and frees the worker before the device is torn down.
    explicit HeldSend(Fixture &f)
        : m_f(f)
    {
        // Runs on the worker inside the backend call: it reports that the send has arrived, then
        // blocks until release() gives the permit.
        m_f.backend->setCallHook([this](Call call) {
            if (call == Call::ModifyRecords) {
                m_entered.release();
                m_release.acquire();
            }
        });
    }

    // A test that fails half-way must not leave the worker waiting.
    ~HeldSend() { release(); }

    // Polls instead of blocking this thread. A success uses up the permit, so one held send can be
    // reported only once.
    bool waitUntilUnderWay() { return waitUntil([this] { return m_entered.tryAcquire(); }); }

    // Lets the held send go on; later sends are not held.
    void release()
    {
        // The destructor calls this again after a test has done so; the second call must not touch
        // the hook or add a permit.
        if (std::exchange(m_released, true))
            return;
        // The hook goes before the worker is freed. The other way round, the worker could reach
        // its next send with the hook still set and wait for a permit that nobody gives.
        m_f.backend->setCallHook(nullptr);
        m_release.release();
    }

private:
    Fixture &m_f;
    bool m_released = false;
    // Both start at zero: m_entered counts sends that have reached the hook, m_release holds the
    // permit to leave it.
    QSemaphore m_entered;
    QSemaphore m_release;
};

TEST(SyncEngineTest, AChangeMadeDuringItsOwnSendIsSentAgain)
{
    Fixture f;
    f.startSynced();
    HeldSend held(f);
    f.save("a", QStringLiteral("first"));
    f.engine().sendChanges();
    ASSERT_TRUE(held.waitUntilUnderWay());
    // While "first" is on its way, the user types on.
    f.save("a", QStringLiteral("second"));
    // The answer for "first" comes back while a newer save of the same record is queued. If that
    // answer cleared the queue entry, "second" would never reach the server.
    held.release();
    ASSERT_TRUE(f.device->settle());
    EXPECT_EQ(f.serverText("a"), QStringLiteral("second"));
}

TEST(SyncEngineTest, NothingReachesTheDelegateAfterStop)
{
    Fixture f;
    f.startSynced();
    HeldSend held(f);
    f.save("a", QStringLiteral("on its way"));
    f.engine().sendChanges();
    ASSERT_TRUE(held.waitUntilUnderWay());
    f.engine().stop();
    // Counted after stop() has returned, so whatever the engine tells while stopping is not held
    // against it.
    const std::size_t events = f.delegate().events.size();
    const int fetches = f.backend->callCount(Call::FetchDatabaseChanges);
    held.release();
    // Another device's change would push: nobody may answer it now.
    f.server.putRawRecord(kUser, SyncRecord{rid("b"), QStringLiteral("Note"), QString(), {}});
    // Long enough for retry waits of the length seen in these tests to run out; a timer that
    // survived stop() would show up as a fetch or an event.
    f.scheduler.advance(Seconds(600));
    processEventsFor(std::chrono::milliseconds(200));
    EXPECT_EQ(f.delegate().events.size(), events);
    EXPECT_EQ(f.backend->callCount(Call::FetchDatabaseChanges), fetches);
    EXPECT_FALSE(f.backend->isListening());
}

TEST(SyncEngineTest, AccountChangesAreToldAndResetWhatBelongedToTheOldAccount)
{
    using Type = SyncEvents::AccountChange::Type;
    struct Case
    {
        const char *label;
        QString before;
        QString after;
        // Without a value, the delegate must hear of no account change at all.
        std::optional<Type> expected;
        // Changes made while nobody was signed in go to the account that signs in. On a sign-out
        // or a switch they belonged to the old account and must not reach another one.
        bool keepsPending;
    };
    const Case cases[] = {
        {"sign in", QString(), kUser, Type::SignIn, true},
        {"sign out", kUser, QString(), Type::SignOut, false},
        {"switch", kUser, QStringLiteral("someone else"), Type::SwitchAccounts, false},
        {"same account again", kUser, kUser, std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f(c.before);
        f.engine().start();
        // The first sign-in has to be over before events are counted, or it would be taken for the
        // change under test.
        ASSERT_TRUE(waitUntil([&] { return f.engine().state().accountIdentity == c.before && f.engine().isIdle(); }));
        // A change that cannot go out yet, and a token from the fetch.
        f.backend->failNext(Call::ModifyRecords, transient(), 100);
        // With its sends failing, the change is still queued when the identity changes, so an
        // empty queue afterwards can only mean that the engine dropped it.
        f.save("a", QStringLiteral("pending"));
        const std::size_t seen = f.delegate().events.size();
        f.account->setIdentity(c.after);
        // For the same account this holds at once, so the 50 ms that follow are what gives a wrong
        // event time to arrive.
        ASSERT_TRUE(waitUntil([&] { return f.engine().state().accountIdentity == c.after; }));
        processEventsFor(std::chrono::milliseconds(50));
        std::optional<SyncEvents::AccountChange> told;
        for (std::size_t i = seen; i < f.delegate().events.size(); ++i) {
            if (const auto *change = std::get_if<SyncEvents::AccountChange>(&f.delegate().events[i]))
                told = *change;
        }
        EXPECT_EQ(told.has_value(), c.expected.has_value());
        // The comparison above does not end the test when it fails, so both optionals are checked
        // before they are read.
        if (told && c.expected) {
            EXPECT_EQ(told->type, *c.expected);
        }
        EXPECT_EQ(f.engine().state().hasPendingChanges(), c.keepsPending);
        EXPECT_EQ(f.engine().isSignedIn(), !c.after.isEmpty());
    }
}

TEST(SyncEngineTest, NobodySignedInMeansNoCallsToTheServer)
{
    // Braces are needed here: with parentheses, the line would declare a function.
    Fixture f{QString()};
    f.engine().start();
    f.save("a", QStringLiteral("waits"));
    f.engine().sendChanges();
    f.engine().fetchChanges();
    processEventsFor(std::chrono::milliseconds(200));
    EXPECT_EQ(f.backend->callCount(Call::ModifyRecords), 0);
    EXPECT_EQ(f.backend->callCount(Call::FetchDatabaseChanges), 0);

    // Nothing asks for a send after the sign-in: the engine has to take up the change that was
    // queued before it by itself.
    f.account->setIdentity(kUser);
    f.engine().addPendingZoneSave(kZone);
    ASSERT_TRUE(waitUntil([&] { return f.serverText("a") == QStringLiteral("waits"); }));
}

TEST(SyncEngineTest, AZoneWhoseFetchFailedIsListedAgainUntilItIsFetched)
{
    Fixture f;
    f.startSynced();
    for (const char *name : {"a", "b", "c", "d"})
        f.save(name, QString::fromLatin1(name));
    f.engine().sendChanges();
    ASSERT_TRUE(f.device->settle());

    // A new device whose first fetch of the zone breaks off; then it is restarted.
    auto *account = new InMemorySyncAccount(kUser);
    auto *backend = new InMemorySyncBackend(f.server, *account);
    backend->failNext(Call::FetchZoneChanges, transient());
    auto other = std::make_unique<EngineDevice>(
        SyncTestConnection{std::unique_ptr<SyncAccount>(account), std::unique_ptr<SyncBackend>(backend)}, f.scheduler);
    other->engine->start();
    ASSERT_TRUE(waitUntil([&] { return other->engine->isWaitingToRetry(); }));
    processEventsFor(std::chrono::milliseconds(50)); // the state update comes a turn later
    // Taken from what the delegate stored, as an app would find it after a restart, and read
    // before the device that holds it is destroyed.
    const std::optional<SyncEngineState> saved = SyncEngineState::fromSerialized(other->delegate.state);
    ASSERT_TRUE(saved.has_value());
    // The first engine must be gone, or its retry on the shared scheduler could fetch the zone
    // beside the restarted one. Its account and backend go with it, so both pointers are set anew.
    other.reset();

    account = new InMemorySyncAccount(kUser);
    backend = new InMemorySyncBackend(f.server, *account);
    other = std::make_unique<EngineDevice>(
        SyncTestConnection{std::unique_ptr<SyncAccount>(account), std::unique_ptr<SyncBackend>(backend)}, f.scheduler,
        saved);
    other->engine->start();
    ASSERT_TRUE(other->settle());
    // Had the saved state counted the zone as dealt with after the broken fetch, the restarted
    // engine would not be told of it and would receive nothing.
    EXPECT_EQ(other->delegate.received.size(), 4u);
}

// A database token the server cannot place means that it lost the state the device synced with:
// the delegate hears of it once. A zone token it cannot place only means that the zone was made
// again. Either way what the server holds is fetched again from the beginning.
TEST(SyncEngineTest, ADatabaseTokenTheServerCannotPlaceIsToldAndEverythingIsFetchedAgain)
{
    struct Case
    {
        const char *label;
        Call call;
        int told;
    };
    const Case cases[] = {{"database token", Call::FetchDatabaseChanges, 1}, {"zone token", Call::FetchZoneChanges, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        f.startSynced();
        f.save("a", QStringLiteral("on the server"));
        f.engine().sendChanges();
        ASSERT_TRUE(f.device->settle());
        // Fetches once more after the save, so that the device is up to date and holds a token
        // that the server can then refuse.
        f.engine().fetchChanges();
        ASSERT_TRUE(f.device->settle());
        ASSERT_FALSE(f.engine().state().databaseToken.isEmpty());
        // Nothing changes on the server from here on, so "a" can arrive again only through a fetch
        // from the beginning.
        f.delegate().received.clear();

        f.backend->failNext(c.call, transient(SyncError::Kind::ChangeTokenExpired));
        f.engine().fetchChanges();
        ASSERT_TRUE(f.device->settle());
        EXPECT_EQ(f.delegate().count<SyncEvents::ServerStateLost>(), c.told);
        EXPECT_EQ(f.delegate().received.count(rid("a")), 1u);
        EXPECT_FALSE(f.engine().state().databaseToken.isEmpty());
    }
}

// A state of many pending changes takes long to encode: the update hands the delegate a copy,
// which it encodes where it writes the file, on a thread of its own, while the engine goes on
// changing its state. The copy encodes the state of the moment of the update.
TEST(SyncEngineTest, AStateUpdateIsEncodedElsewhereAsTheStateWasWhenItCame)
{
    Fixture f;
    f.startSynced();
    // Searches from the newest event back. The pointer leads into the delegate's own list, which
    // grows with each event, so the result is copied before the engine goes on.
    const auto lastUpdate = [&]() -> const SyncEvents::StateUpdate * {
        for (auto event = f.delegate().events.rbegin(); event != f.delegate().events.rend(); ++event) {
            if (const auto *update = std::get_if<SyncEvents::StateUpdate>(&*event))
                return update;
        }
        return nullptr;
    };
    const int before = f.delegate().count<SyncEvents::StateUpdate>();
    // The loop never returns to the event loop, so one update can cover all thousand changes.
    for (int i = 0; i < 1000; ++i)
        f.engine().addPendingRecordChanges({{Kind::Save, {kZone, QStringLiteral("note %1").arg(i)}}});
    ASSERT_TRUE(waitUntil([&] { return f.delegate().count<SyncEvents::StateUpdate>() > before; }));
    const SyncEvents::StateUpdate update = *lastUpdate();
    const QByteArray delivered = f.delegate().state;

    // The deletion replaces the queued save of "note 1", "later" adds one and "note 2" goes, so
    // the live queue again holds 1000 changes. The count alone could not tell it from the copy;
    // the comparison of the bytes does.
    f.engine().addPendingRecordChanges({{Kind::Delete, rid("note 1")}, {Kind::Save, rid("later")}});
    f.engine().removePendingRecordChanges({{Kind::Save, rid("note 2")}});
    SerialQueue files(QStringLiteral("Test.SyncFiles"));
    QByteArray encoded;
    // Encodes on the other queue and waits for it, so encoded can be read here without a lock.
    files.sync([&] { encoded = update.state->serialized(); });
    EXPECT_EQ(encoded, delivered);
    const std::optional<SyncEngineState> read = SyncEngineState::fromSerialized(encoded);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->pendingRecordChangeCount(), 1000u);
    EXPECT_NE(f.engine().state().serialized(), encoded);
}

TEST(SyncEngineTest, EventsAreDeliveredOneAtATime)
{
    // A delegate that changes the engine from inside its handling, as the real one does.
    class Reentrant final : public SyncEngineDelegate
    {
    public:
        void handleEvent(const SyncEvent &event, SyncEngine &engine) override
        {
            // An event delivered from inside this call, say because of the changes made below,
            // would raise depth to 2, and deepest would keep that.
            ++depth;
            deepest = std::max(deepest, depth);
            // Each finished send queues one more record, so sending x0 leads to x1 and so on,
            // until made reaches 5.
            if (std::holds_alternative<SyncEvents::SentRecordZoneChanges>(event))
                engine.addPendingRecordChanges({{Kind::Save, {kZone, QStringLiteral("x%1").arg(++made)}}});
            if (std::holds_alternative<SyncEvents::FetchedRecordZoneChanges>(event))
                engine.resetChangeTokens();
            --depth;
        }
        std::vector<SyncRecord> nextRecordZoneChangeBatch(const std::vector<SyncRecordID> &ids, SyncEngine &) override
        {
            std::vector<SyncRecord> records;
            for (const SyncRecordID &id : ids) {
                // Ends the chain: once made is 5, x5 is queued but gets no record, so nothing more
                // is sent and the engine can become idle.
                if (made < 5)
                    records.push_back({id, QStringLiteral("Note"), QString(), {}});
            }
            return records;
        }
        int depth = 0;
        int deepest = 0;
        int made = 0;
    };
    InMemorySyncServer server;
    InMemorySyncAccount account(kUser);
    InMemorySyncBackend backend(server, account);
    SerialQueue worker(QStringLiteral("Quillet.TestSync"));
    Reentrant delegate;
    // Built without EngineDevice in order to use its own delegate, and on the real clock. What the
    // engine refers to is declared before it and so outlives it.
    SyncEngine engine({backend, account, worker, Scheduler::main(), delegate, std::nullopt});
    engine.start();
    engine.addPendingZoneSave(kZone);
    engine.addPendingRecordChanges({{Kind::Save, {kZone, QStringLiteral("x0")}}});
    ASSERT_TRUE(waitUntil([&] { return delegate.made >= 5 && engine.isIdle(); }));
    EXPECT_EQ(delegate.deepest, 1);
    engine.stop();
}

} // namespace quillet::test
