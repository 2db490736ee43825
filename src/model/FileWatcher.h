#pragma once

#include "platform/scheduling/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QUrl>

#include <functional>

class QSocketNotifier;

namespace quillet {

// Tells its owner that a watched file or folder changed on disk: written, deleted, renamed or
// unmounted. Callbacks come on the main thread, 0.2 s after the last event for that URL, so a
// burst of writes gives one call.
//
// A file is watched by its path, not only by the file object the path named when the watch
// began: when another program saves by writing a new file and renaming it over the old one,
// or deletes and re-creates it, the watch moves to the new file and reports the change. A folder
// deleted and made again is watched again the same way.
// A watch of a path that does not exist is skipped silently.
class FileWatcher final : public QObject
{
    Q_OBJECT

public:
    static constexpr Seconds kDebounce{0.2};

    explicit FileWatcher(Scheduler &scheduler = Scheduler::main(), QObject *parent = nullptr);
    ~FileWatcher() override;

    // Replaces any earlier watch of the same URL. URLs are keys as given: two spellings of one
    // path are two watches, and both are told about changes.
    void watch(const QUrl &url, std::function<void()> onChange);
    // Ends the watch and drops its pending callback. Unknown URLs are ignored.
    void stop(const QUrl &url);
    void stopAll();

    bool isWatching(const QUrl &url) const { return m_watches.contains(url); }
    QList<QUrl> watchedURLs() const { return m_watches.keys(); }

private:
    struct Watch
    {
        QString path;
        QString directoryPath; // the parent folder, watched for the name coming back
        QString fileName;
        bool isDirectory = false;
        int objectWatch = -1;   // the file or folder itself
        int directoryWatch = -1; // its parent folder
        std::function<void()> onChange;
        WorkItemPtr pending;
    };

    void readEvents();
    void handleEvent(int wd, quint32 mask, const QString &name);
    void scheduleCallback(const QUrl &url);
    void rearm(Watch &watch);
    int addKernelWatch(const QString &path);
    void releaseKernelWatch(int wd);

    Scheduler &m_scheduler;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<QUrl, Watch> m_watches;
    // One kernel watch serves every URL whose path names the same file or folder.
    QHash<int, int> m_kernelWatchUsers;
};

} // namespace quillet
