#include "model/FileWatcher.h"

#include "platform/core/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace quillet {

namespace {

// One mask for every kernel watch: a folder can be watched for itself and as the parent of a
// watched file at once, and the kernel keeps a single mask per watched object.
constexpr quint32 kWatchMask = IN_MODIFY | IN_MOVE_SELF | IN_DELETE_SELF | IN_CREATE | IN_DELETE
    | IN_MOVED_FROM | IN_MOVED_TO;

constexpr quint32 kEntryChanged = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr quint32 kObjectGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

} // namespace

FileWatcher::FileWatcher(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        qCWarning(lcDiagnostics, "[FileWatcher] File change events are unavailable: %s", strerror(errno));
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FileWatcher::readEvents);
}

FileWatcher::~FileWatcher()
{
    stopAll();
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileWatcher::addKernelWatch(const QString &path)
{
    if (m_fd < 0)
        return -1;
    const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), kWatchMask);
    if (wd >= 0)
        ++m_kernelWatchUsers[wd];
    return wd;
}

void FileWatcher::releaseKernelWatch(int wd)
{
    if (wd < 0)
        return;
    auto it = m_kernelWatchUsers.find(wd);
    if (it == m_kernelWatchUsers.end())
        return;
    if (--it.value() > 0)
        return;
    m_kernelWatchUsers.erase(it);
    ::inotify_rm_watch(m_fd, wd);
}

void FileWatcher::watch(const QUrl &url, std::function<void()> onChange)
{
    stop(url);
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return;
    Watch watch;
    watch.path = path;
    watch.objectWatch = addKernelWatch(path);
    if (watch.objectWatch < 0)
        return; // missing or unreadable: nothing to watch, and no callback will come
    const QFileInfo info(path);
    watch.isDirectory = info.isDir();
    // The parent folder too, for a file or folder deleted and made again under the same name.
    watch.directoryPath = info.absolutePath();
    watch.fileName = info.fileName();
    if (!watch.fileName.isEmpty())
        watch.directoryWatch = addKernelWatch(watch.directoryPath);
    watch.onChange = std::move(onChange);
    m_watches.insert(url, std::move(watch));
}

void FileWatcher::stop(const QUrl &url)
{
    auto it = m_watches.find(url);
    if (it == m_watches.end())
        return;
    if (it->pending)
        it->pending->cancel();
    releaseKernelWatch(it->objectWatch);
    releaseKernelWatch(it->directoryWatch);
    m_watches.erase(it);
}

void FileWatcher::stopAll()
{
    const QList<QUrl> urls = m_watches.keys();
    for (const QUrl &url : urls)
        stop(url);
}

void FileWatcher::readEvents()
{
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            return; // EAGAIN: drained
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: tell every owner, they compare contents themselves.
                for (const QUrl &url : m_watches.keys())
                    scheduleCallback(url);
            } else {
                handleEvent(event->wd, event->mask, name);
            }
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void FileWatcher::handleEvent(int wd, quint32 mask, const QString &name)
{
    if (mask & IN_IGNORED)
        m_kernelWatchUsers.remove(wd); // the kernel dropped it: never remove it again

    const QList<QUrl> urls = m_watches.keys();
    for (const QUrl &url : urls) {
        auto it = m_watches.find(url);
        if (it == m_watches.end())
            continue;
        Watch &watch = *it;
        bool changed = false;

        if (watch.objectWatch == wd) {
            if (name.isEmpty()) {
                const quint32 relevant = watch.isDirectory ? kObjectGone : (IN_MODIFY | kObjectGone);
                changed = mask & relevant;
                if (mask & kObjectGone) {
                    if (mask & IN_IGNORED)
                        watch.objectWatch = -1;
                    rearm(watch);
                }
            } else if (watch.isDirectory) {
                changed = mask & kEntryChanged;
            }
        }
        if (watch.directoryWatch == wd && name == watch.fileName) {
            if (mask & (IN_CREATE | IN_MOVED_TO)) {
                rearm(watch);
                changed = true;
            } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
                changed = true;
            }
        }
        if (watch.directoryWatch == wd && name.isEmpty() && (mask & IN_IGNORED))
            watch.directoryWatch = -1;

        if (changed)
            scheduleCallback(url);
    }
}

void FileWatcher::rearm(Watch &watch)
{
    // Follow the path: whatever file now stands there is the one to watch. The kernel hands
    // back the same descriptor when it is still the same file.
    const int wd = addKernelWatch(watch.path);
    releaseKernelWatch(watch.objectWatch);
    watch.objectWatch = wd;
}

void FileWatcher::scheduleCallback(const QUrl &url)
{
    auto it = m_watches.find(url);
    if (it == m_watches.end())
        return;
    if (it->pending)
        it->pending->cancel();
    it->pending = m_scheduler.after(kDebounce, this, [onChange = it->onChange] { onChange(); });
}

} // namespace quillet
