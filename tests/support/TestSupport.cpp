/*
 * Waits, pixel checks and file fixtures shared by the tests. waitUntil and waitForFinished pass
 * their limits through scaled(), while processEventsFor runs for the plain duration and
 * hasChildEnded looks once without blocking. makeHostilePaths returns paths that already stand on
 * disk; unusableFiles returns closures that put a case at a path the test picks and later tell
 * whether it still stands there. Most fixture steps that fail end the process through qFatal, so
 * that a test does not go on with a half-made set-up.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet::test {

std::chrono::milliseconds scaled(std::chrono::milliseconds limit)
{
    return limit * QUILLET_TEST_TIME_FACTOR;
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const qint64 limit = scaled(timeout).count();
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so it gets at least one try even with a limit of
    // zero, and one more after the last sleep.
    while (!condition()) {
        if (timer.elapsed() > limit)
            return false;
        // This handles pending events for up to 10 ms but returns early when there are none; the
        // sleep below keeps an idle wait from taking a whole core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool waitForFinished(QProcess &process, std::chrono::milliseconds limit)
{
    // Blocks the calling thread instead of running its event loop, so the test's own timers stand
    // still meanwhile; waitUntil keeps them going.
    return process.waitForFinished(static_cast<int>(scaled(limit).count()));
}

bool hasChildEnded(qint64 pid)
{
    // With WNOHANG, waitid also returns 0 when the child is still running, and then si_pid stays
    // 0. The zeroed struct makes that case differ from a real pid below.
    siginfo_t info{};
    // WNOWAIT leaves the ended child waitable, so QProcess can still collect its exit status.
    // ECHILD means there is no such child to wait for, as after it has been collected.
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid_t(pid);
}

void processEventsFor(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

bool isIconDrawnIn(const QIcon &icon, int size, const QColor &colour)
{
    // The pixmap may be smaller than asked for, or larger on a high-density screen, so the loops
    // go by the image's own width and height.
    const QImage image = icon.pixmap(size, size).toImage();
    int solid = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Half-covered pixels count too; their stored colour is a little off the colour.
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 128)
                continue;
            ++solid;
            // Each channel may be off by 3: for a red of 200, 197 to 203 pass and 204 fails the
            // whole icon.
            if (std::abs(pixel.red() - colour.red()) > 3 || std::abs(pixel.green() - colour.green()) > 3
                || std::abs(pixel.blue() - colour.blue()) > 3)
                return false;
        }
    }
    // An empty or fully transparent image has no wrong pixel either; the count keeps it from
    // passing.
    return solid > 0;
}

// A file that cannot be opened gives an empty array, the same answer as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

bool makeTemporaryHome(const QString &folder, QProcessEnvironment &environment)
{
    const QDir home(folder);
    for (const char *name : {"data", "config", "home", "run"}) {
        if (!home.mkpath(QString::fromLatin1(name)))
            return false;
    }
    // mkpath follows the umask, which often lets others in; the three owner bits make the mode
    // 0700. The environment is first touched after this, so a false answer above leaves it as it
    // came.
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
    return true;
}

int fileMode(const QString &path)
{
    struct stat info {};
    // stat follows links, so a link answers with its target's mode. The mask drops the file type
    // and keeps the set-id and sticky bits: 0100600 becomes 0600.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

void setModifiedSecondsFromNow(const QString &path, int seconds)
{
    QFile file(path);
    // ReadWrite does not truncate, so the content stays; a missing file is created. setFileTime
    // needs the file open.
    if (!file.open(QIODevice::ReadWrite)
        || !file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime))
        qFatal("the modification time of %s could not be set", qPrintable(path));
}

QList<HostilePath> makeHostilePaths(const QString &folder, qint64 sizeLimit)
{
    const QDir dir(folder);
    dir.mkpath(QStringLiteral("."));
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    // mkfifo fails on a path that exists, so a second call with the same folder ends the process.
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        qFatal("mkfifo %s failed", qPrintable(fifo));
    const QString folderPath = dir.filePath(QStringLiteral("folder.txt"));
    dir.mkpath(folderPath);
    const QString huge = dir.filePath(QStringLiteral("huge.txt"));
    {
        QFile file(huge);
        // Growing the file by resize writes no data, which keeps it sparse. A limit of 1000 gives
        // 1001 bytes, the smallest size past it.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(sizeLimit + 1))
            qFatal("the sparse file %s could not be made", qPrintable(huge));
    }
    return {
        {"fifo", fifo, QStringLiteral("not a regular file")},
        {"device", QStringLiteral("/dev/zero"), QStringLiteral("not a regular file")},
        {"folder", folderPath, QStringLiteral("folder")},
        {"huge sparse file", huge, QStringLiteral("too large")},
    };
}

namespace {

// Looks at the path itself rather than at a link's target. On failure the mode is 0, which matches
// no file type, so the S_IS checks built on this answer false.
struct stat linkStatus(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        info.st_mode = 0;
    return info;
}

const QByteArray kPrivateContent = "[\"written by another run\"]";

void makeParent(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
}

void makePrivateFile(const QString &path, mode_t mode)
{
    // The content goes in before the chmod, since mode 0 would stop an ordinary user from opening
    // the file to write it.
    makeParent(path);
    writeFile(path, kPrivateContent);
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        qFatal("chmod %s failed", qPrintable(path));
}

// Compares the size, 26 bytes, instead of the content, because a file of mode 000 cannot be read
// back by an ordinary user.
bool isPrivateFile(const QString &path, mode_t mode, uid_t owner)
{
    const struct stat info = linkStatus(path);
    return S_ISREG(info.st_mode) && (info.st_mode & 07777) == mode && info.st_uid == owner
           && info.st_size == kPrivateContent.size();
}

bool isLinkTo(const QString &path, const QString &target)
{
    // symLinkTarget answers with an absolute path, so the target must be given as one to compare
    // equal.
    return S_ISLNK(linkStatus(path).st_mode) && QFile::symLinkTarget(path) == target;
}

} // namespace

QList<UnusableFile> unusableFiles(const QString &folder, qint64 sizeLimit)
{
    QDir().mkpath(folder);
    // Both the link case and its check use this one file, so the folder must outlive the returned
    // cases.
    const QString large = QDir(folder).filePath(QStringLiteral("large"));
    {
        QFile file(large);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(sizeLimit + 1))
            qFatal("the sparse file %s could not be made", qPrintable(large));
    }
    const auto link = [](const QString &target) {
        // The target is captured by value because the closure runs after this function has
        // returned.
        return [target](const QString &path) {
            makeParent(path);
            if (!QFile::link(target, path))
                qFatal("the link %s could not be made", qPrintable(path));
        };
    };
    QList<UnusableFile> cases = {
        {"folder",
         [](const QString &path) {
             QDir().mkpath(path);
             writeFile(path + QStringLiteral("/inside"), "kept");
         },
         [](const QString &path) { return QFileInfo(path).isDir() && readFile(path + QStringLiteral("/inside")) == "kept"; },
         QStringLiteral("folder")},
        {"mode 000", [](const QString &path) { makePrivateFile(path, 0); },
         [](const QString &path) { return isPrivateFile(path, 0, ::geteuid()); }, QStringLiteral("Permission denied")},
        {"link to /dev/zero", link(QStringLiteral("/dev/zero")),
         [](const QString &path) { return isLinkTo(path, QStringLiteral("/dev/zero")); },
         QStringLiteral("not a regular file")},
        {"link to a file over the limit", link(large),
         [large, sizeLimit](const QString &path) {
             // Nothing written into it: it is as sparse as it was made.
             const struct stat info = linkStatus(large);
             // st_blocks counts units of 512 bytes, so under 1 MiB means fewer than 2048 blocks,
             // whatever the apparent size.
             return isLinkTo(path, large) && info.st_size == sizeLimit + 1 && info.st_blocks * 512 < 1024 * 1024;
         },
         QStringLiteral("larger")},
        {"FIFO",
         [](const QString &path) {
             makeParent(path);
             if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
                 qFatal("mkfifo %s failed", qPrintable(path));
         },
         [](const QString &path) { return S_ISFIFO(linkStatus(path).st_mode); }, QStringLiteral("not a regular file")},
    };
    // Only root can give a file to another user.
    const struct passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() == 0 && nobody) {
        // The ids are copied out now: getpwnam's result lies in static storage that a later lookup
        // may overwrite before the closures run.
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        cases.append({"another user's private file",
                      [uid, gid](const QString &path) {
                          makePrivateFile(path, 0600);
                          if (::chown(QFile::encodeName(path).constData(), uid, gid) != 0)
                              qFatal("chown %s failed", qPrintable(path));
                      },
                      [uid](const QString &path) { return isPrivateFile(path, 0600, uid); },
                      QStringLiteral("Permission denied")});
    }
    return cases;
}

void moveAway(const QString &path, const QString &suffix)
{
    // rename acts on the entry itself: a link moves as a link and a FIFO is not opened. A file
    // already at the new name is replaced.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(path + suffix).constData()) != 0)
        qFatal("%s could not be moved away", qPrintable(path));
}

} // namespace quillet::test
