#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

namespace quillet {

class SerialQueue;

// The one writer of the sync files. Writes and deletions run in the order they were asked for,
// on the queue when there is one, so a write asked for earlier never lands after a later one or
// after a deletion. A write or deletion of a file that a later one replaces before its turn
// comes is skipped: only the latest content of a file matters, and a long fetch asks for a
// write of the same large files many times a second. Files are written atomically, readable by
// the user only.
class CloudSyncFileWriter final
{
public:
    // nullptr writes on the calling thread, at once.
    explicit CloudSyncFileWriter(SerialQueue *queue);
    CloudSyncFileWriter(const CloudSyncFileWriter &) = delete;
    CloudSyncFileWriter &operator=(const CloudSyncFileWriter &) = delete;

    // The bytes are made on the queue, from what the caller captured, so the caller does not
    // wait for the encoding. A failure is reported to onError on the queue, when given.
    void write(const QString &path, std::function<QByteArray()> encode,
               std::function<void(const QString &error)> onError = nullptr);
    void remove(const QString &path);
    // Returns once everything asked for so far is done.
    void flush();

private:
    // Runs the work unless a later write or deletion of the same file was asked for meanwhile.
    void run(const QString &path, std::function<void()> work);

    SerialQueue *m_queue;
    // The number of the latest request for each file; guarded by the mutex, since the queue
    // reads it.
    QMutex m_mutex;
    QHash<QString, quint64> m_latest;
    quint64 m_requests = 0;
};

} // namespace quillet
