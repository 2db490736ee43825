/*
 * Keeps a file watcher in step with the tabs by recording, per store id, the URL last handed to
 * it. Starting a watch first ends one the tab had on a different URL, and ending a watch looks for
 * another recorded tab to take the file over before stopping it. Changes reach the handler with
 * the store id captured when the watch was started.
 */
#include "workspace/TabFileWatches.h"

#include "model/TabStore.h"

#include <optional>
#include <utility>

namespace quillet {

TabFileWatches::TabFileWatches(TabStore &tabStore, Scheduler &scheduler, ChangeHandler onChange)
    : m_tabStore(tabStore)
    , m_watcher(scheduler)
    , m_onChange(std::move(onChange))
{
}

void TabFileWatches::watch(const QUuid &storeID)
{
    const TabData *tab = m_tabStore.tab(storeID);
    if (!tab || !tab->fileURL)
        return;
    const QUrl url = *tab->fileURL;
    if (const auto watched = m_watchedFiles.constFind(storeID); watched != m_watchedFiles.cend() && *watched != url)
        unwatch(storeID);
    m_watchedFiles.insert(storeID, url);
    m_watcher.watch(url, [onChange = m_onChange, storeID] { onChange(storeID); });
}

void TabFileWatches::unwatch(const QUuid &storeID)
{
    // Taking the entry out first keeps the search below from finding the tab that is leaving.
    const std::optional<QUrl> url = m_watchedFiles.contains(storeID) ? std::optional(m_watchedFiles.take(storeID)) : std::nullopt;
    if (!url)
        return;
    // Another tab saved to the same file keeps the watch.
    for (auto it = m_watchedFiles.cbegin(); it != m_watchedFiles.cend(); ++it) {
        if (it.value() == *url) {
            watch(it.key());
            return;
        }
    }
    m_watcher.stop(*url);
}

void TabFileWatches::stopAll()
{
    m_watcher.stopAll();
}

} // namespace quillet
