#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>
#include <optional>

namespace quillet::bench {

// User and system CPU seconds of a process, from /proc/<pid>/stat; -1 when it cannot be read.
inline double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces: the fields start after its closing parenthesis.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// Resident memory (VmRSS) of a process in MB, from /proc/<pid>/status; 0 when it cannot be read.
inline double residentMegabytes(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// This process's environment with the data, cache, configuration, runtime and home folders of a
// quillet to launch moved into the temporary folder, made private to the user.
inline QProcessEnvironment privateQuilletEnvironment(const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"data", "config", "home", "run"}) {
        QDir(home.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(home.filePath(QString::fromLatin1(folder)), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
    return environment;
}

// Whether the process has ended; one that has just ended is noticed here. With no event loop
// running, QProcess learns of an end only while waiting for it.
inline bool hasEnded(QProcess &process)
{
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(0);
    return process.state() == QProcess::NotRunning;
}

// "it ended with status 3", "it ended on signal 9": how a process that is no longer running ended.
inline QString howItEnded(const QProcess &process)
{
    // The exit code of a process ended by a signal is the signal's number.
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("it ended on signal %1").arg(process.exitCode());
    return QStringLiteral("it ended with status %1").arg(process.exitCode());
}

// What a process used while it idled: its processor time over the wall time waited.
struct IdleCpu
{
    // In percent of one core; none when the process ended before the wait was over.
    std::optional<double> percentOfOneCore;
    double seconds = 0; // the wall time waited
    // How the process ended, when it did ("it ended on signal 9"); empty while it runs.
    QString ended;
};

// Waits `duration` while the process idles and measures what it used meanwhile. A process that
// ends before the wait is over, or had ended before it began, gives no figure, only how it ended:
// gone, it would read as idle, its processor time stopped where it ended.
inline IdleCpu idleCpu(QProcess &process, std::chrono::milliseconds duration)
{
    IdleCpu idle;
    const qint64 pid = process.processId();
    const double before = processCpuSeconds(pid);
    QElapsedTimer wall;
    wall.start();
    // Waiting on the process rather than sleeping notices at once that it ended.
    for (qint64 left = duration.count(); left > 0 && !hasEnded(process); left = duration.count() - wall.elapsed())
        process.waitForFinished(int(left));
    idle.seconds = double(wall.nsecsElapsed()) / 1e9;
    const double after = processCpuSeconds(pid);
    // Looked at after the reading: one that ended just before it gives none either.
    if (hasEnded(process)) {
        idle.ended = howItEnded(process);
        return idle;
    }
    idle.percentOfOneCore = 100.0 * (after - before) / idle.seconds;
    return idle;
}

} // namespace quillet::bench
