#include "model/SessionWriter.h"

#include "model/SessionFile.h"
#include "platform/scheduling/SerialQueue.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace quillet {

SessionWriter::SessionWriter(QString path, SerialQueue *queue, QObject *parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_queue(queue)
{
}

SessionWriter::~SessionWriter()
{
    {
        QMutexLocker lock(&m_stateMutex);
        m_waiting.reset();
    }
    // The queue may still hold a drain of this writer: let it pass before the writer goes.
    if (m_queue)
        m_queue->sync([] {});
}

void SessionWriter::writeLater(SessionData session)
{
    if (!m_queue) {
        QString error;
        const bool ok = writeNow(session, &error);
        Q_EMIT finished(ok, error);
        return;
    }
    QMutexLocker lock(&m_stateMutex);
    m_waiting = std::move(session);
    m_waitingGeneration = ++m_lastGeneration;
    if (m_drainQueued)
        return;
    m_drainQueued = true;
    m_queue->async([this] { drain(); });
}

bool SessionWriter::writeNow(const SessionData &session, QString *error)
{
    quint64 generation;
    {
        QMutexLocker lock(&m_stateMutex);
        m_waiting.reset();
        generation = ++m_lastGeneration;
    }
    QString message;
    // Writes are asked for on one thread, so none can have overtaken this one: it is never skipped.
    const bool ok = writeIfCurrent(session, generation, &message).value_or(true);
    m_reportedGeneration = std::max(m_reportedGeneration, generation);
    if (error)
        *error = message;
    return ok;
}

void SessionWriter::waitForIdle()
{
    if (m_queue)
        m_queue->sync([] {});
}

void SessionWriter::drain()
{
    std::optional<SessionData> session;
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_stateMutex);
        m_drainQueued = false;
        session = std::exchange(m_waiting, std::nullopt);
        generation = m_waitingGeneration;
    }
    if (!session)
        return;
    QString error;
    const std::optional<bool> ok = writeIfCurrent(*session, generation, &error);
    if (!ok)
        return;
    QMetaObject::invokeMethod(
        this, [this, generation, ok = *ok, error] { report(generation, ok, error); }, Qt::QueuedConnection);
}

std::optional<bool> SessionWriter::writeIfCurrent(const SessionData &session, quint64 generation, QString *error)
{
    QMutexLocker fileLock(&m_fileMutex);
    {
        QMutexLocker lock(&m_stateMutex);
        if (generation < m_writtenGeneration)
            return std::nullopt;
        m_writtenGeneration = generation;
    }
    // A session that the file already holds is not written again: quitting right after the last
    // write would otherwise write megabytes again. The file itself is compared, not a copy of
    // the last session: a copy would share its texts with the store's, and the next keystroke
    // would then copy a whole text. Both the comparison and the write encode the session a
    // piece at a time, so neither holds the encoded session or the file whole.
    const SessionFile file(m_path);
    if (file.holds(session))
        return true;
    return file.write(session, error);
}

void SessionWriter::report(quint64 generation, bool ok, const QString &error)
{
    if (generation < m_reportedGeneration)
        return;
    m_reportedGeneration = generation;
    Q_EMIT finished(ok, error);
}

} // namespace quillet
