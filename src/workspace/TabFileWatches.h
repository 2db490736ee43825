#pragma once

#include "model/FileWatcher.h"

#include <QHash>
#include <QUrl>
#include <QUuid>

#include <functional>

namespace quillet {

class Scheduler;
class TabStore;

// The watches on the files of file tabs: each tab's watch follows the file the store names for
// it, and a file stays watched while any tab is on it. A change on disk is handed on with the
// store id of the tab whose watch saw it.
class TabFileWatches
{
public:
    using ChangeHandler = std::function<void(const QUuid &storeID)>;

    TabFileWatches(TabStore &tabStore, Scheduler &scheduler, ChangeHandler onChange);

    FileWatcher &watcher() { return m_watcher; }

    // Watches the tab's current file, if it has one; a watch it had on another file ends.
    void watch(const QUuid &storeID);
    // Ends the tab's watch; another tab on the same file keeps that file watched.
    void unwatch(const QUuid &storeID);
    void stopAll();

private:
    TabStore &m_tabStore;
    FileWatcher m_watcher;
    ChangeHandler m_onChange;
    // The file each tab's watch was started for.
    QHash<QUuid, QUrl> m_watchedFiles;
};

} // namespace quillet
