#pragma once

#include <QString>
#include <QThread>

#include <QList>
#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace quillet {

// A serial background queue: one thread of its own runs the submitted work one item at a time,
// in the order of submission. Objects that must stay on one thread (a script context) are
// created by work running on the queue and used only there.
class SerialQueue final
{
public:
    explicit SerialQueue(const QString &label);
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;
    // Runs the work already submitted, then ends the thread.
    ~SerialQueue();

    QString label() const { return m_label; }

    // Queues the work and returns at once.
    void async(std::function<void()> work);
    // Runs the work on the queue after everything submitted before, and waits for it. Called
    // from the queue itself, it runs the work at once instead of waiting for itself.
    void sync(const std::function<void()> &work);

    // Whether the caller runs on this queue's thread.
    bool isCurrent() const;

    // Keeps the work queued with async() from starting until release(), which starts it in
    // order; sync() work still runs at once. For work that must not compete with the first frame
    // of the application for the processor. Ending the queue releases it.
    void hold();
    void release();

    // The application is quitting: work queued with async() and not yet started is dropped, also
    // work queued from now on; the work under way goes on.
    void stop();
    // Whether the queue's thread is running work queued with async() now; from any thread.
    bool isBusy() const { return m_busy.load(); }

    // The editor's queue for syntax highlighting, "Quillet.SyntaxHighlight". It is never torn
    // down: work submitted while the application quits still runs.
    static SerialQueue &syntaxHighlight();

private:
    // The work as the queue's thread runs it: skipped once the queue is stopped.
    std::function<void()> guarded(std::function<void()> work);

    QString m_label;
    QThread m_thread;
    std::unique_ptr<QObject> m_worker;
    QMutex m_holdMutex;
    bool m_held = false;
    QList<std::function<void()>> m_heldWork;
    std::atomic<bool> m_stopped = false;
    std::atomic<bool> m_busy = false;
};

} // namespace quillet
