#pragma once

#include "platform/core/DeliberateLeak.h"
#include "platform/core/GivenUpWork.h"
#include "platform/core/MainThread.h"
#include "platform/scheduling/SerialQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace quillet {

// A serial background queue whose work has a time limit, for engines that cannot be stopped
// from outside: JavaScriptCore ends a script at its watchdog only between script steps, never
// inside one native call (a regular expression run over a long line), and offers nothing else.
//
// Work runs on the queue's thread with that thread's State, made there by the factory. Work that
// runs past the limit is given up: its thread is left to finish it and end its State on its own,
// and is never waited for, also not when the queue ends (so quitting never waits for it); the
// work queued behind it moves, in order, to a new thread with a new State. Owned and used on
// the main thread.
template<typename State>
class TimedQueue final
{
public:
    using Factory = std::function<std::unique_ptr<State>()>;
    // Runs on the queue with its State and answers what to run on the main thread afterwards.
    using Work = std::function<std::function<void()>(State &)>;

    // The first thread may be a queue and State of the caller's, which it keeps; the threads
    // after a given-up one are the queue's own, labelled `label`. `replaced` runs on the main
    // thread whenever a new thread takes over, before the work moved to it.
    TimedQueue(QString label, std::chrono::milliseconds limit, Factory factory, SerialQueue *firstQueue = nullptr,
               State *firstState = nullptr, std::function<void()> replaced = {})
        : m_label(std::move(label))
        , m_limit(limit)
        , m_factory(std::move(factory))
        , m_replaced(std::move(replaced))
        , m_lane(std::make_shared<Lane>())
    {
        m_lane->factory = m_factory;
        if (firstQueue) {
            m_lane->queue = firstQueue;
            m_lane->state = firstState;
        } else {
            m_lane->queue = new SerialQueue(m_label);
            m_lane->ownsQueue = true;
        }
        m_watch.setInterval(std::min<std::chrono::milliseconds>(m_limit / 4, std::chrono::milliseconds(250)));
        QObject::connect(&m_watch, &QTimer::timeout, &m_watch, [this] { watch(); });
    }
    TimedQueue(const TimedQueue &) = delete;
    TimedQueue &operator=(const TimedQueue &) = delete;

    // Never waits for work under way; the work still waiting is dropped, and the main thread
    // hears `gaveUp` of each.
    ~TimedQueue()
    {
        bool busy = false;
        {
            const QMutexLocker locker(&m_lane->mutex);
            m_lane->givenUp = true;
            busy = m_lane->running != 0;
        }
        for (auto &[id, job] : m_jobs) {
            Q_UNUSED(id);
            if (job.gaveUp && QCoreApplication::instance())
                QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job.gaveUp), Qt::QueuedConnection);
        }
        leave(m_lane, !busy);
    }

    std::chrono::milliseconds limit() const { return m_limit; }

    void async(Work work, std::function<void()> gaveUp)
    {
        const quint64 id = ++m_lastJob;
        m_jobs.emplace(id, Job{work, std::move(gaveUp)});
        submit(id, std::move(work));
        if (!m_watch.isActive())
            m_watch.start();
    }

private:
    struct Job
    {
        Work work;
        std::function<void()> gaveUp;
    };
    struct Lane
    {
        SerialQueue *queue = nullptr;
        bool ownsQueue = false;
        State *state = nullptr; // the caller's, or ownedState
        std::unique_ptr<State> ownedState;
        Factory factory;
        QMutex mutex;
        bool givenUp = false;
        quint64 running = 0;
        QElapsedTimer since;
    };

    void submit(quint64 id, Work work)
    {
        const std::weak_ptr<bool> alive = m_alive;
        m_lane->queue->async([this, alive, lane = m_lane, id, work = std::move(work)] {
            {
                const QMutexLocker locker(&lane->mutex);
                if (lane->givenUp)
                    return;
                lane->running = id;
                lane->since.start();
            }
            if (!lane->state) {
                lane->ownedState = lane->factory();
                lane->state = lane->ownedState.get();
            }
            std::function<void()> answer = work(*lane->state);
            // Under the lock, so that a queue giving this thread up or ending meanwhile either
            // sees the work running or knows its answer is on its way to the main thread.
            const QMutexLocker locker(&lane->mutex);
            lane->running = 0;
            if (lane->givenUp)
                return;
            runOnMainThread([this, alive, id, answer = std::move(answer)] {
                if (alive.expired() || m_jobs.erase(id) == 0)
                    return;
                if (answer)
                    answer();
                if (m_jobs.empty())
                    m_watch.stop();
            });
        });
    }

    void watch()
    {
        quint64 stuck = 0;
        {
            const QMutexLocker locker(&m_lane->mutex);
            if (m_lane->running == 0 || !m_lane->since.hasExpired(m_limit.count()))
                return;
            stuck = m_lane->running;
            m_lane->givenUp = true;
        }
        leave(m_lane, false);
        m_lane = std::make_shared<Lane>();
        m_lane->factory = m_factory;
        m_lane->queue = new SerialQueue(m_label);
        m_lane->ownsQueue = true;
        if (m_replaced)
            m_replaced();
        if (auto job = m_jobs.extract(stuck); !job.empty() && job.mapped().gaveUp)
            job.mapped().gaveUp();
        for (const auto &[id, job] : m_jobs)
            submit(id, job.work);
        if (m_jobs.empty())
            m_watch.stop();
    }

    // Lets a thread go: an idle one ends here; a busy one ends its State after the work under
    // way, and its queue is never ended.
    static void leave(const std::shared_ptr<Lane> &lane, bool idle)
    {
        if (idle) {
            lane->queue->sync([lane] { lane->ownedState.reset(); });
            if (lane->ownsQueue)
                delete lane->queue;
            return;
        }
        GivenUpWork::began();
        lane->queue->async([lane] {
            lane->ownedState.reset();
            GivenUpWork::ended();
        });
        if (lane->ownsQueue)
            leakDeliberately(std::unique_ptr<SerialQueue>(lane->queue));
    }

    QString m_label;
    std::chrono::milliseconds m_limit;
    Factory m_factory;
    std::function<void()> m_replaced;
    std::shared_ptr<Lane> m_lane;
    std::map<quint64, Job> m_jobs;
    quint64 m_lastJob = 0;
    QTimer m_watch;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillet
