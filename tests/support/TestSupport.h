#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QProcessEnvironment>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace quillet::test {

// A time limit for a wait, grown by the factor by which this build is slower (the sanitizer build
// runs everything a few times slower, and ctest gives its tests as much more time). Every wait
// below takes its limit through this; a passing wait returns at once whatever the limit.
std::chrono::milliseconds scaled(std::chrono::milliseconds limit);

// Runs the event loop until the condition holds or the (scaled) time-out passes; answers the
// condition. Generous by default: a loaded machine may take seconds.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(15));
// Waits until the process has ended, for at most the scaled limit; answers whether it has.
bool waitForFinished(QProcess &process, std::chrono::milliseconds limit = std::chrono::seconds(30));
// Whether the child process has ended, all its threads, whether its QProcess knows yet or not: it
// can be waited for (which this leaves to its QProcess), or has been already.
bool hasChildEnded(qint64 pid);
// Runs the event loop for a while, for checks that something does not happen.
void processEventsFor(std::chrono::milliseconds duration);

// Whether the icon, drawn at size by size, has solid pixels (at least half covered) and all of
// them in the colour.
bool isIconDrawnIn(const QIcon &icon, int size, const QColor &colour);

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &content);
// Makes the folders "data", "config", "home" and "run" (private, as a runtime folder must be)
// in the folder and points the environment's XDG folders (the cache at "cache") and HOME at them, for the real
// executable in a home of its own. Answers whether every folder was made.
bool makeTemporaryHome(const QString &folder, QProcessEnvironment &environment);

// The permission bits of a file or folder (0600, 0700, ...), or -1 when it does not exist.
int fileMode(const QString &path);

// Sets the file's modification time (in seconds from now: negative is in the past).
void setModifiedSecondsFromNow(const QString &path, int seconds);

// Paths that a text editor must refuse to read rather than hang on or fill its memory with,
// made in the folder, each with a word its refusal must give: a FIFO nobody writes to, the
// endless /dev/zero, a folder, and a sparse file just past the size limit (which takes no room
// on disk). Each label names the case.
struct HostilePath
{
    const char *label;
    QString path;
    QString reason;
};
QList<HostilePath> makeHostilePaths(const QString &folder, qint64 sizeLimit);

// What may stand at the path of one of Quillet's data files instead of the file it wrote, as
// users meet it: a folder, a file of mode 000 (after a chmod, or one the user cannot read),
// as root also another user's private file (after one `sudo`), a link to /dev/zero, a link to
// a file just over the size limit (sparse, so it takes no room on disk, and kept in `folder`),
// and a FIFO. `make` puts it at a path, `isAsMade` tells whether a path still holds it
// untouched, and `reason` is a word of what a refusal to read it says. Unreadable files are
// unreadable to root only where StrictPermissions is in force.
struct UnusableFile
{
    const char *label;
    std::function<void(const QString &path)> make;
    std::function<bool(const QString &path)> isAsMade;
    QString reason;
};
QList<UnusableFile> unusableFiles(const QString &folder, qint64 sizeLimit);
// Moves whatever is at the path, of any kind, to the path with the suffix, as a user moves a
// file away.
void moveAway(const QString &path, const QString &suffix = QStringLiteral(".moved"));

} // namespace quillet::test
