#include "platform/scheduling/SerialQueue.h"

#include <QMetaObject>
#include <QObject>

namespace quillet {

SerialQueue::SerialQueue(const QString &label) : m_label(label), m_worker(std::make_unique<QObject>())
{
    // The thread's name shows in debuggers and in /proc (cut to 15 characters there).
    m_thread.setObjectName(label);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

SerialQueue::~SerialQueue()
{
    release();
    // Quitting through the queue lets the work queued before it run first.
    QMetaObject::invokeMethod(m_worker.get(), [this] { m_thread.quit(); }, Qt::QueuedConnection);
    m_thread.wait();
}

void SerialQueue::async(std::function<void()> work)
{
    {
        const QMutexLocker locker(&m_holdMutex);
        if (m_held) {
            m_heldWork.append(std::move(work));
            return;
        }
    }
    QMetaObject::invokeMethod(m_worker.get(), guarded(std::move(work)), Qt::QueuedConnection);
}

std::function<void()> SerialQueue::guarded(std::function<void()> work)
{
    return [this, work = std::move(work)] {
        // Busy before the test: stop() either finds the queue busy or this work skipped.
        m_busy.store(true);
        if (!m_stopped.load())
            work();
        m_busy.store(false);
    };
}

void SerialQueue::stop()
{
    m_stopped.store(true);
}

void SerialQueue::hold()
{
    const QMutexLocker locker(&m_holdMutex);
    m_held = true;
}

void SerialQueue::release()
{
    const QMutexLocker locker(&m_holdMutex);
    m_held = false;
    // Under the lock, so that work queued meanwhile from another thread keeps its place.
    for (std::function<void()> &work : m_heldWork)
        QMetaObject::invokeMethod(m_worker.get(), guarded(std::move(work)), Qt::QueuedConnection);
    m_heldWork.clear();
}

void SerialQueue::sync(const std::function<void()> &work)
{
    if (isCurrent()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(m_worker.get(), work, Qt::BlockingQueuedConnection);
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == &m_thread;
}

SerialQueue &SerialQueue::syntaxHighlight()
{
    static SerialQueue *queue = new SerialQueue(QStringLiteral("Quillet.SyntaxHighlight"));
    return *queue;
}

} // namespace quillet
