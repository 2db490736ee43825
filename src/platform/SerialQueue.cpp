#include "platform/SerialQueue.h"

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
    // Quitting through the queue lets the work queued before it run first.
    QMetaObject::invokeMethod(m_worker.get(), [this] { m_thread.quit(); }, Qt::QueuedConnection);
    m_thread.wait();
}

void SerialQueue::async(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_worker.get(), std::move(work), Qt::QueuedConnection);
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
