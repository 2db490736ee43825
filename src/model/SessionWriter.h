#pragma once

#include "model/SessionData.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <optional>

namespace quillet {

class SerialQueue;

// Writes the session file, on a background queue when it is given one: encoding and writing
// megabytes of text takes longer than a frame, and typing must not stall for it.
//
// Only one write touches the file at a time. A write that waits on the queue is replaced by a
// newer one, so a slow disk never builds a backlog, and writes land in the order they were
// asked for. writeNow() is for quitting: it waits for a write in progress, drops the waiting
// one and writes on the caller's thread, so nothing older lands after it.
class SessionWriter final : public QObject
{
    Q_OBJECT

public:
    // Without a queue, writeLater() writes at once on the caller's thread.
    SessionWriter(QString path, SerialQueue *queue, QObject *parent = nullptr);
    // Drops a waiting write and waits for the one in progress.
    ~SessionWriter() override;

    QString path() const { return m_path; }

    // finished() tells the outcome on this object's thread, unless a newer write overtook it.
    void writeLater(SessionData session);
    bool writeNow(const SessionData &session, QString *error = nullptr);
    // Returns once the writes asked for so far have landed.
    void waitForIdle();

Q_SIGNALS:
    void finished(bool ok, const QString &error);

private:
    void drain();
    // Writes unless a newer write has been asked for since `generation` was handed out.
    std::optional<bool> writeIfCurrent(const SessionData &session, quint64 generation, QString *error);
    void report(quint64 generation, bool ok, const QString &error);

    QString m_path;
    SerialQueue *m_queue;

    // Guards the waiting write and the generations.
    QMutex m_stateMutex;
    std::optional<SessionData> m_waiting;
    quint64 m_waitingGeneration = 0;
    bool m_drainQueued = false;
    // Raised for every write asked for; a write older than the newest one written is skipped.
    quint64 m_lastGeneration = 0;
    quint64 m_writtenGeneration = 0;

    // Held across each write of the file, so two threads never write it at once.
    QMutex m_fileMutex;

    // Main thread only: the newest outcome told, so a late answer cannot replace a newer one.
    quint64 m_reportedGeneration = 0;
};

} // namespace quillet
