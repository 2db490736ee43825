#include "sync/CloudSyncFileWriter.h"

#include "platform/files/AtomicFile.h"
#include "platform/scheduling/SerialQueue.h"

#include <QFile>

namespace quillet {

CloudSyncFileWriter::CloudSyncFileWriter(SerialQueue *queue) : m_queue(queue) {}

void CloudSyncFileWriter::run(std::function<void()> work)
{
    if (m_queue)
        m_queue->async(std::move(work));
    else
        work();
}

void CloudSyncFileWriter::write(const QString &path, std::function<QByteArray()> encode,
                                std::function<void(const QString &)> onError)
{
    run([path, encode = std::move(encode), onError = std::move(onError)] {
        QString error;
        if (!AtomicFile::write(path, encode(), AtomicFile::Mode::Private, &error) && onError)
            onError(error);
    });
}

void CloudSyncFileWriter::remove(const QString &path)
{
    run([path] { QFile::remove(path); });
}

void CloudSyncFileWriter::flush()
{
    if (m_queue)
        m_queue->sync([] {});
}

} // namespace quillet
