#include "sync/SyncEngine.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/scheduling/SerialQueue.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QTimer>

namespace quillet {

namespace {

// A send goes on while changes keep coming back (conflicts resolved for the local side, edits
// made during the send), but not forever: what is left goes with the next send.
constexpr int kMaxSendRounds = 10;

} // namespace

// What the worker's answers and the backend's pushes find the engine through: cleared at stop,
// so nothing that arrives later reaches the engine or its delegate. Read on the main thread only.
struct SyncEngine::Link
{
    QPointer<SyncEngine> engine;
};

SyncEngine::SyncEngine(Configuration configuration)
    : m_backend(configuration.backend)
    , m_account(configuration.account)
    , m_worker(configuration.worker)
    , m_scheduler(configuration.scheduler)
    , m_delegate(configuration.delegate)
    , m_automaticallySync(configuration.automaticallySync)
    , m_sendDebounce(configuration.scheduler, configuration.sendDelay, configuration.sendMaxWait)
    , m_state(configuration.state.value_or(SyncEngineState()))
    , m_link(std::make_shared<Link>())
{
}

SyncEngine::~SyncEngine()
{
    stop();
}

template <typename Result>
void SyncEngine::onWorker(std::function<Result()> work, std::function<void(Result)> done)
{
    m_busy = true;
    m_worker.async([work = std::move(work), done = std::move(done), link = m_link]() {
        auto result = std::make_shared<Result>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done, result, link]() {
                if (!link->engine)
                    return;
                link->engine->m_busy = false;
                done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

void SyncEngine::start()
{
    requireMainThread("SyncEngine::start");
    if (m_running || !m_link)
        return;
    m_running = true;
    m_link->engine = this;
    const auto wake = [link = m_link](void (*action)(SyncEngine &)) {
        return [link, action]() {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [link, action]() {
                    if (link->engine)
                        action(*link->engine);
                },
                Qt::QueuedConnection);
        };
    };
    // Listening starts before the first fetch, so a change made in between is not missed.
    m_worker.async([&backend = m_backend, &account = m_account,
                    onPush = wake([](SyncEngine &engine) { engine.fetchChanges(); }),
                    onAccount = wake([](SyncEngine &engine) {
                        engine.m_needAccountCheck = true;
                        engine.pump();
                    })]() {
        backend.setRemoteChangeHandler(onPush);
        account.setChangeHandler(onAccount);
    });
    m_needAccountCheck = true;
    m_needFetch = true;
    m_needSend = m_state.hasPendingChanges();
    pump();
}

void SyncEngine::stop()
{
    if (!m_running)
        return;
    m_running = false;
    // A stopped engine is not started again: its owner makes a new one.
    m_link->engine = nullptr;
    m_link.reset();
    m_sendDebounce.cancel();
    if (m_retry) {
        m_retry->cancel();
        m_retry.reset();
    }
    m_events.clear();
    m_worker.async([&backend = m_backend, &account = m_account]() {
        backend.setRemoteChangeHandler(nullptr);
        account.setChangeHandler(nullptr);
    });
}

void SyncEngine::addPendingRecordChanges(const std::vector<SyncPendingRecordChange> &changes)
{
    if (changes.empty())
        return;
    // Typing into a tab whose save is already queued changes nothing worth writing down.
    if (m_state.addPendingRecordChanges(changes))
        stateChanged();
    if (m_automaticallySync && m_running)
        m_sendDebounce.schedule([this] { sendChanges(); });
}

void SyncEngine::removePendingRecordChanges(const std::vector<SyncPendingRecordChange> &changes)
{
    m_state.removePendingRecordChanges(changes);
    stateChanged();
}

void SyncEngine::addPendingZoneSave(const QString &zoneName)
{
    m_state.addPendingZoneSave(zoneName);
    stateChanged();
    if (m_automaticallySync && m_running)
        m_sendDebounce.schedule([this] { sendChanges(); });
}

void SyncEngine::resetChangeTokens()
{
    // A fetch under way must not set the token it got before the reset.
    m_fetchedDatabaseToken.reset();
    m_state.resetChangeTokens();
    stateChanged();
}

void SyncEngine::fetchChanges()
{
    m_needFetch = true;
    pump();
}

void SyncEngine::sendChanges()
{
    m_sendDebounce.cancel();
    m_needSend = true;
    pump();
}

void SyncEngine::pump()
{
    if (!m_running || m_busy || m_retry)
        return;
    if (m_needAccountCheck) {
        checkAccount();
        return;
    }
    if (!m_signedIn)
        return;
    const bool send = m_needSend && m_state.hasPendingChanges();
    if (!send)
        m_needSend = false;
    // Fetches and sends take turns, so a stream of pushes cannot hold local changes back.
    if (m_needFetch && !(send && m_sendsTurn)) {
        m_sendsTurn = true;
        beginFetch();
    } else if (send) {
        m_sendsTurn = false;
        beginSend();
    }
}

void SyncEngine::checkAccount()
{
    m_needAccountCheck = false;
    onWorker<SyncResult<QString>>([&account = m_account]() { return account.identity(); },
                                  [this](SyncResult<QString> answer) { accountAnswered(answer); });
}

void SyncEngine::accountAnswered(const SyncResult<QString> &answer)
{
    if (!answer.ok()) {
        m_needAccountCheck = answer.error().isTransient();
        failed(AccountStep, answer.error());
        pump();
        return;
    }
    const QString identity = answer.value();
    const std::optional<QString> previous = m_state.accountIdentity;
    const QString before = previous.value_or(QString());
    std::optional<SyncEvents::AccountChange::Type> change;
    if (identity.isEmpty()) {
        if (!before.isEmpty())
            change = SyncEvents::AccountChange::Type::SignOut;
    } else if (before.isEmpty()) {
        change = SyncEvents::AccountChange::Type::SignIn;
    } else if (before != identity) {
        change = SyncEvents::AccountChange::Type::SwitchAccounts;
    }
    // Tokens and pending changes belong to the account they were made with, and so do the
    // failures of its calls.
    if (change && *change != SyncEvents::AccountChange::Type::SignIn) {
        m_fetchedDatabaseToken.reset();
        m_state.reset();
        m_failingSteps = 0;
    }
    m_state.accountIdentity = identity;
    m_signedIn = !identity.isEmpty();
    stateChanged();
    if (change)
        deliver(SyncEvents::AccountChange{*change, before, identity});
    if (!m_running)
        return;
    Q_EMIT accountChecked(m_signedIn);
    if (m_signedIn) {
        m_needFetch = true;
        m_needSend = true;
    } else {
        // Nobody to sync for: nothing is tried until someone signs in.
        m_failingSteps = 0;
    }
    succeeded(AccountStep);
    pump();
}

void SyncEngine::beginFetch()
{
    m_needFetch = false;
    deliver(SyncEvents::WillFetchChanges{});
    if (!m_running)
        return;
    const SyncChangeToken token = m_state.databaseToken;
    onWorker<SyncResult<SyncDatabaseChanges>>(
        [&backend = m_backend, token]() { return backend.fetchDatabaseChanges(token); },
        [this, token](SyncResult<SyncDatabaseChanges> answer) {
            if (!answer.ok()) {
                if (answer.error().kind == SyncError::Kind::ChangeTokenExpired && !token.isEmpty()) {
                    // The server no longer has the state this device synced with: everything is
                    // fetched again, and the delegate sends what may exist here only.
                    m_fetchedDatabaseToken.reset();
                    m_state.resetChangeTokens();
                    stateChanged();
                    deliver(SyncEvents::ServerStateLost{});
                    if (!m_running)
                        return;
                    beginFetch();
                    return;
                }
                m_needFetch = true;
                failed(FetchStep, answer.error());
                pump();
                return;
            }
            // Moved out of the result: GCC 12 takes a reference into the std::variant for one that
            // may be uninitialized (a false -Wmaybe-uninitialized).
            const SyncDatabaseChanges changes = std::move(answer.value());
            if (!changes.deletedZones.empty()) {
                for (const QString &zone : changes.deletedZones)
                    m_state.zoneTokens.erase(zone);
                stateChanged();
            }
            // The token moves on only once every zone it lists has been fetched and merged: a
            // zone fetch that fails leaves it where it was, so the next fetch lists the zone again.
            m_fetchedDatabaseToken = changes.token;
            if (!changes.modifiedZones.empty() || !changes.deletedZones.empty())
                deliver(SyncEvents::FetchedDatabaseChanges{changes.modifiedZones, changes.deletedZones});
            if (!m_running)
                return;
            std::vector<QString> zones;
            for (const auto &[zone, zoneToken] : m_state.zoneTokens)
                zones.push_back(zone);
            for (const QString &zone : changes.modifiedZones) {
                if (!m_state.zoneTokens.contains(zone))
                    zones.push_back(zone);
            }
            fetchZones(std::move(zones));
        });
}

void SyncEngine::fetchZones(std::vector<QString> zones)
{
    if (zones.empty()) {
        finishFetch();
        return;
    }
    const QString zone = zones.front();
    const auto found = m_state.zoneTokens.find(zone);
    const SyncChangeToken token = found == m_state.zoneTokens.end() ? SyncChangeToken() : found->second;
    onWorker<SyncResult<SyncZoneChanges>>(
        [&backend = m_backend, zone, token]() { return backend.fetchZoneChanges(zone, token, kFetchLimit); },
        [this, zones, token](SyncResult<SyncZoneChanges> answer) mutable {
            const QString zone = zones.front();
            if (!answer.ok()) {
                const SyncError &error = answer.error();
                if (error.kind == SyncError::Kind::ZoneNotFound
                    || (error.kind == SyncError::Kind::ChangeTokenExpired && !token.isEmpty())) {
                    // A zone deleted since is forgotten; a zone the token no longer fits is fetched again whole.
                    m_state.zoneTokens.erase(zone);
                    stateChanged();
                    if (error.kind == SyncError::Kind::ZoneNotFound)
                        zones.erase(zones.begin());
                    fetchZones(std::move(zones));
                    return;
                }
                m_needFetch = true;
                failed(FetchStep, error);
                pump();
                return;
            }
            SyncZoneChanges &changes = answer.value();
            const auto known = m_state.zoneTokens.find(zone);
            const bool moved = known == m_state.zoneTokens.end() || known->second != changes.token;
            m_state.zoneTokens[zone] = changes.token;
            if (!changes.modifications.empty() || !changes.deletions.empty())
                deliver(SyncEvents::FetchedRecordZoneChanges{std::move(changes.modifications),
                                                             std::move(changes.deletions)});
            if (moved)
                stateChanged();
            if (!m_running)
                return;
            if (!changes.moreComing)
                zones.erase(zones.begin());
            fetchZones(std::move(zones));
        });
}

void SyncEngine::finishFetch()
{
    // An idle fetch (every poll) leaves the token as it was and writes nothing.
    if (m_fetchedDatabaseToken && *m_fetchedDatabaseToken != m_state.databaseToken) {
        m_state.databaseToken = *m_fetchedDatabaseToken;
        stateChanged();
    }
    m_fetchedDatabaseToken.reset();
    deliver(SyncEvents::DidFetchChanges{});
    if (!m_running)
        return;
    succeeded(FetchStep);
    pump();
}

void SyncEngine::beginSend()
{
    m_needSend = false;
    deliver(SyncEvents::WillSendChanges{});
    if (!m_running)
        return;
    sendZones();
}

void SyncEngine::sendZones()
{
    const std::vector<QString> zones = m_state.pendingZoneSaves();
    if (zones.empty()) {
        sendRecords(0);
        return;
    }
    using ZoneResults = std::vector<std::pair<QString, SyncStatus>>;
    onWorker<ZoneResults>(
        [&backend = m_backend, zones]() {
            ZoneResults results;
            for (const QString &zone : zones)
                results.emplace_back(zone, backend.saveZone(zone));
            return results;
        },
        [this](ZoneResults results) {
            SyncEvents::SentDatabaseChanges event;
            std::optional<SyncError> failure;
            for (const auto &[zone, status] : results) {
                if (status.ok()) {
                    m_state.removePendingZoneSave(zone);
                    event.savedZones.push_back(zone);
                    continue;
                }
                failure = status.error();
                if (!status.error().isTransient()) {
                    m_state.removePendingZoneSave(zone);
                    event.failedZoneSaves.emplace_back(zone, status.error());
                }
            }
            stateChanged();
            deliver(std::move(event));
            if (!m_running)
                return;
            // Records would only meet the missing zone: they wait for the next try.
            if (failure) {
                m_needSend = true;
                failed(SendStep, *failure);
                pump();
                return;
            }
            sendRecords(0);
        });
}

void SyncEngine::sendRecords(int round)
{
    const std::vector<SyncPendingRecordChange> pending = m_state.nextPendingRecordChanges(kSendBatchSize, kDeletionBatchSize);
    if (pending.empty()) {
        finishSend(true);
        return;
    }
    if (round >= kMaxSendRounds) {
        finishSend(false);
        return;
    }

    // The revision of each change offered now: a change added again during the send stays.
    QHash<SyncRecordID, quint64> saveRevisions;
    QHash<SyncRecordID, quint64> deleteRevisions;
    std::vector<SyncRecordID> saveIDs;
    std::vector<SyncRecordDeletion> deletions;
    for (const SyncPendingRecordChange &change : pending) {
        if (change.kind == SyncPendingRecordChange::Kind::Save) {
            saveRevisions.insert(change.id, m_state.revision(change));
            saveIDs.push_back(change.id);
        } else {
            deleteRevisions.insert(change.id, m_state.revision(change));
            deletions.push_back({change.id, m_delegate.changeTagForDeletion(change.id)});
        }
    }
    std::vector<SyncRecord> built = m_delegate.nextRecordZoneChangeBatch(saveIDs, *this);
    if (!m_running)
        return;
    std::vector<SyncRecord> records;
    QSet<SyncRecordID> sent;
    for (SyncRecord &record : built) {
        if (saveRevisions.contains(record.id) && !sent.contains(record.id)) {
            sent.insert(record.id);
            records.push_back(std::move(record));
        }
    }
    for (const auto &[id, revision] : saveRevisions.asKeyValueRange()) {
        if (!sent.contains(id))
            m_state.removePendingRecordChange({SyncPendingRecordChange::Kind::Save, id}, revision);
    }
    if (records.empty() && deletions.empty()) {
        stateChanged();
        sendRecords(round + 1);
        return;
    }

    onWorker<SyncResult<SyncModifyResult>>(
        [&backend = m_backend, records, deletions]() { return backend.modifyRecords(records, deletions); },
        [this, round, saveRevisions, deleteRevisions](SyncResult<SyncModifyResult> answer) {
            const auto done = [this](SyncPendingRecordChange::Kind kind, const SyncRecordID &id,
                                     const QHash<SyncRecordID, quint64> &revisions) {
                const auto found = revisions.constFind(id);
                if (found != revisions.constEnd())
                    m_state.removePendingRecordChange({kind, id}, *found);
            };
            // Nothing is known to have reached the server: every change stays as it is, for
            // the next try, whatever the reason.
            if (!answer.ok()) {
                m_needSend = true;
                failed(SendStep, answer.error());
                pump();
                return;
            }
            SyncModifyResult result = std::move(answer.value());
            // A change leaves the queue once the server took it, or once it answered about the
            // record (a newer version, none, no zone), which the delegate then settles. Any other
            // refusal keeps it queued: it goes once the server takes it.
            std::optional<SyncError> kept;
            for (const SyncRecord &record : result.savedRecords)
                done(SyncPendingRecordChange::Kind::Save, record.id, saveRevisions);
            for (const auto &failure : result.failedSaves) {
                if (failure.error.isAboutTheRecord())
                    done(SyncPendingRecordChange::Kind::Save, failure.record.id, saveRevisions);
                else
                    kept = failure.error;
            }
            for (const SyncRecordID &id : result.deletedRecordIDs)
                done(SyncPendingRecordChange::Kind::Delete, id, deleteRevisions);
            for (const auto &failure : result.failedDeletions) {
                if (failure.error.isAboutTheRecord())
                    done(SyncPendingRecordChange::Kind::Delete, failure.id, deleteRevisions);
                else
                    kept = failure.error;
            }
            stateChanged();
            deliver(SyncEvents::SentRecordZoneChanges{std::move(result.savedRecords), std::move(result.failedSaves),
                                                      std::move(result.deletedRecordIDs),
                                                      std::move(result.failedDeletions)});
            if (!m_running)
                return;
            if (kept) {
                m_needSend = true;
                failed(SendStep, *kept);
                pump();
                return;
            }
            continueSend(round + 1);
        });
}

void SyncEngine::continueSend(int round)
{
    // The next batch is made after the event loop has had its turn: taking in the answer to a
    // batch of thousands of deletions and making the next one would hold the window up twice
    // as long. A timer, not a posted call: posted calls run back to back, ahead of timers and
    // painting. The engine stays busy meanwhile, so nothing else starts in between.
    m_busy = true;
    QTimer::singleShot(kYield, Qt::PreciseTimer, this, [this, round] {
        m_busy = false;
        if (m_running)
            sendRecords(round);
    });
}

void SyncEngine::finishSend(bool sentEverything)
{
    deliver(SyncEvents::DidSendChanges{});
    if (!m_running)
        return;
    succeeded(SendStep);
    if (!sentEverything && m_automaticallySync)
        m_sendDebounce.schedule([this] { sendChanges(); });
    pump();
}

void SyncEngine::failed(Step step, const SyncError &error)
{
    qCInfo(lcCloudSync, "Sync call failed: code=%d %s", error.code(), qPrintable(error.logText()));
    if (error.kind == SyncError::Kind::NotAuthenticated)
        m_needAccountCheck = true;
    m_failingSteps |= step;
    // Every failed call waits before the next try: one that says nothing about the network
    // (a server refusing a statement) would otherwise be asked again at once, forever.
    if (m_running) {
        const Seconds delay = error.retryAfter.value_or(m_retryDelay);
        m_retryDelay = std::min(m_retryDelay * 2, kLastRetryDelay);
        m_retry = m_scheduler.after(delay, this, [this] {
            m_retry.reset();
            pump();
        });
    }
    Q_EMIT syncFailed(error);
}

void SyncEngine::succeeded(Step step)
{
    m_failingSteps &= quint8(~step);
    if (m_failingSteps != 0)
        return;
    m_retryDelay = kFirstRetryDelay;
    Q_EMIT syncSucceeded();
}

void SyncEngine::deliver(SyncEvent event)
{
    m_events.push_back(std::move(event));
    if (m_delivering)
        return;
    m_delivering = true;
    const QPointer<SyncEngine> self(this);
    while (self && m_running && !m_events.empty()) {
        SyncEvent next = std::move(m_events.front());
        m_events.pop_front();
        m_delegate.handleEvent(next, *this);
    }
    if (self)
        m_delivering = false;
}

void SyncEngine::stateChanged()
{
    // Many changes in one turn of the event loop make one update. The update carries a copy of
    // the state, which the delegate encodes on its file queue: a large state (a trimmed history's
    // thousands of deletions, or a long history sent whole) takes the main thread milliseconds to
    // copy and far longer to encode. Its changes make one update a moment later, which is still
    // sooner than the session holding the texts is saved.
    if (m_stateUpdateQueued || !m_running)
        return;
    m_stateUpdateQueued = true;
    const bool large = m_state.pendingRecordChangeCount() >= kLargeState;
    QTimer::singleShot(large ? kLargeStateDelay : std::chrono::milliseconds(0), Qt::PreciseTimer, this,
        [this] {
            m_stateUpdateQueued = false;
            if (m_running)
                deliver(SyncEvents::StateUpdate{
                    std::make_shared<const SyncEngineState::Snapshot>(m_state.snapshot())});
        });
}

} // namespace quillet
