#pragma once

#include "platform/scheduling/Debouncer.h"
#include "platform/scheduling/Scheduler.h"
#include "sync/SyncAccount.h"
#include "sync/SyncBackend.h"
#include "sync/SyncEngineDelegate.h"
#include "sync/SyncEngineState.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>

namespace quillet {

class SerialQueue;

// Keeps a set of record zones in step with a backend: queues record and zone changes and
// sends them shortly after they come, fetches changes on demand and when the server pushes,
// follows the account, and retries transient failures with a growing wait.
//
// The engine lives on the main thread; every backend and account call runs on the worker
// queue, so the main thread never waits on the network. Events reach the delegate on the main
// thread, one at a time, and never after stop().
class SyncEngine final : public QObject
{
    Q_OBJECT

public:
    struct Configuration
    {
        SyncBackend &backend;
        SyncAccount &account;
        SerialQueue &worker;
        Scheduler &scheduler;
        SyncEngineDelegate &delegate;
        // The state the delegate saved; none starts afresh (every record is fetched again).
        std::optional<SyncEngineState> state;
        // Sends pending changes by itself, sendDelay after the latest change and at the latest
        // sendMaxWait after the first.
        bool automaticallySync = true;
        Seconds sendDelay = Seconds(0.5);
        Seconds sendMaxWait = Seconds(2.0);
    };

    // Waits after a failed call: doubling from the first to the last.
    static constexpr Seconds kFirstRetryDelay = Seconds(1.0);
    static constexpr Seconds kLastRetryDelay = Seconds(300.0);
    // Records asked of the backend per fetch call, and saves and deletions sent per call: a
    // deletion carries no values, and a history trimmed to its limit deletes many thousands.
    static constexpr int kFetchLimit = 200;
    static constexpr std::size_t kSendBatchSize = 200;
    static constexpr std::size_t kDeletionBatchSize = 5'000;
    // The pause between the batches of one send, in which the event loop runs.
    static constexpr std::chrono::milliseconds kYield{1};
    // A state with this many pending changes is written at most this often.
    static constexpr std::size_t kLargeState = 5'000;
    static constexpr std::chrono::milliseconds kLargeStateDelay{250};

    explicit SyncEngine(Configuration configuration);
    ~SyncEngine() override;

    // Begins: asks the account, fetches, then sends what is pending.
    void start();
    // Ends for good: no event is delivered afterwards and no result of work still running on
    // the worker is looked at.
    void stop();
    bool isRunning() const { return m_running; }

    const SyncEngineState &state() const { return m_state; }
    void addPendingRecordChanges(const std::vector<SyncPendingRecordChange> &changes);
    void removePendingRecordChanges(const std::vector<SyncPendingRecordChange> &changes);
    void addPendingZoneSave(const QString &zoneName);
    // Forgets where fetches left off, so the next fetch brings every record again.
    void resetChangeTokens();

    void fetchChanges();
    void sendChanges();

    // Nothing under way and nothing it could do now: all sent and fetched, or nobody signed in
    // (a retry may be waiting).
    bool isIdle() const
    {
        return !m_busy && !m_needAccountCheck && !m_delivering
               && (!m_signedIn || (!m_needFetch && !m_state.hasPendingChanges()));
    }
    bool isWaitingToRetry() const { return m_retry != nullptr; }

    // Whether the account was signed in when last asked; false before the first answer.
    bool isSignedIn() const { return m_signedIn; }

Q_SIGNALS:
    // The account was asked: signed in or not.
    void accountChecked(bool signedIn);
    // A call failed, or the server refused a change; every failure is tried again after a wait,
    // and no change is dropped because of one.
    void syncFailed(const quillet::SyncError &error);
    // Sync works again: every kind of call that failed (asking the account, fetching, sending)
    // has gone through since, or nobody is signed in any more and nothing is tried.
    void syncSucceeded();

private:
    struct Link;
    struct SendRound;

    template <typename Result>
    void onWorker(std::function<Result()> work, std::function<void(Result)> done);

    void pump();
    void checkAccount();
    void accountAnswered(const SyncResult<QString> &answer);
    void beginFetch();
    void fetchZones(std::vector<QString> zones);
    void finishFetch();
    void beginSend();
    void sendZones();
    void sendRecords(int round);
    void continueSend(int round);
    void finishSend(bool sentEverything);
    // What a call was for: a failure stands until a call of the same kind goes through.
    enum Step : quint8 { AccountStep = 1, FetchStep = 2, SendStep = 4 };
    void failed(Step step, const SyncError &error);
    void succeeded(Step step);

    void deliver(SyncEvent event);
    void stateChanged();

    SyncBackend &m_backend;
    SyncAccount &m_account;
    SerialQueue &m_worker;
    Scheduler &m_scheduler;
    SyncEngineDelegate &m_delegate;
    bool m_automaticallySync;
    Debouncer m_sendDebounce;
    SyncEngineState m_state;
    std::shared_ptr<Link> m_link;

    bool m_running = false;
    bool m_signedIn = false;
    bool m_busy = false;
    bool m_needAccountCheck = false;
    bool m_needFetch = false;
    bool m_needSend = false;
    bool m_sendsTurn = false;
    // The database token of the fetch under way, kept until its zones are fetched.
    std::optional<SyncChangeToken> m_fetchedDatabaseToken;
    WorkItemPtr m_retry;
    // The wait grows while any kind of call keeps failing: a fetch that works does not make
    // a refused send be asked again at once.
    Seconds m_retryDelay = kFirstRetryDelay;
    quint8 m_failingSteps = 0;

    std::deque<SyncEvent> m_events;
    bool m_delivering = false;
    bool m_stateUpdateQueued = false;
};

} // namespace quillet
