/*
 * Gives each write or deletion a number and, when there is a queue, puts it there; at its turn it
 * is dropped if its path has a newer number. write() and remove() both go through run(), so they
 * share one order and one numbering.
 */
#include "sync/CloudSyncFileWriter.h"

#include "platform/files/AtomicFile.h"
#include "platform/scheduling/SerialQueue.h"

#include <QFile>

namespace quillet {

CloudSyncFileWriter::CloudSyncFileWriter(SerialQueue *queue) : m_queue(queue) {}

void CloudSyncFileWriter::run(const QString &path, std::function<void()> work)
{
    if (!m_queue) {
        work();
        return;
    }
    quint64 request = 0;
    {
        QMutexLocker lock(&m_mutex);
        request = ++m_requests;
        m_latest.insert(path, request);
    }
    m_queue->async([this, path, request, work = std::move(work)] {
        {
            QMutexLocker lock(&m_mutex);
            // With writes 1 and 2 of one path waiting, the first finds 2 here and returns, so its
            // encode function is not called.
            if (m_latest.value(path) != request)
                return;
        }
        work();
    });
}

void CloudSyncFileWriter::write(const QString &path, std::function<QByteArray()> encode,
                                std::function<void(const QString &)> onError)
{
    run(path, [path, encode = std::move(encode), onError = std::move(onError)] {
        QString error;
        if (!AtomicFile::write(path, encode(), AtomicFile::Mode::Private, &error) && onError)
            onError(error);
    });
}

void CloudSyncFileWriter::remove(const QString &path)
{
    run(path, [path] { QFile::remove(path); });
}

void CloudSyncFileWriter::flush()
{
    if (m_queue)
        m_queue->sync([] {});
}

} // namespace quillet
