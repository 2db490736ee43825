#pragma once

#include "browser/FileNode.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class Alerts;
class FileWatcher;
class Scheduler;
class SerialQueue;
class UserDefaults;

// The folder that the sidebar shows, the root, with its first level listed. Deeper folders are
// listed when the outline asks. The root is remembered across launches as a bookmark and comes
// back only when the sidebar asks for it; the folders the user expanded are remembered too.
//
// Folders are read and sorted on the listing queue, never on the main thread; a listing that
// arrives is applied to the tree in place, as rows removed and inserted, so what the user has
// expanded, selected or scrolled to stays. Every listed folder is watched: an entry appearing,
// vanishing or being renamed in it lists that folder alone again, 0.2 s after the last change.
// Main thread only, apart from the static listing functions.
class FileTreeStore final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kRootBookmarkKey = "fileBrowserRootBookmark";
    static constexpr const char *kExpandedFoldersKey = "fileBrowserExpandedFolders";

    // Without a listing queue the store makes one of its own.
    FileTreeStore(UserDefaults &defaults, Scheduler &scheduler, Alerts &alerts, SerialQueue *listingQueue = nullptr,
                  QObject *parent = nullptr);
    ~FileTreeStore() override;

    // Names that are never listed, files and folders alike, at every depth. Hidden files (names
    // beginning with a dot) are left out besides these.
    static const QSet<QString> &hiddenNames();
    // One level of a folder: folders first, then files, each by name as the user's language
    // orders them, ignoring case. A folder that cannot be listed gives an empty list. Names that
    // are not valid UTF-8 are listed too (see FileNode). Safe on any thread.
    static std::vector<std::unique_ptr<FileNode>> listDirectory(const QString &folderPath);
    static std::vector<std::unique_ptr<FileNode>> listDirectory(const QByteArray &folderPath);
    static void sortNodes(std::vector<std::unique_ptr<FileNode>> &nodes);

    const std::optional<QUrl> &rootURL() const { return m_rootURL; }
    FileNode *rootNode() const { return m_rootNode.get(); }

    // Asks the user for a folder and makes it the root; a cancelled panel changes nothing.
    void openFolder();
    // Makes the folder the root and remembers it for the next launch.
    void setRoot(const QUrl &folderURL);
    // Reopens the remembered folder, when there is one and it can still be read.
    void restoreRoot();
    // Forgets the root and the remembered folder.
    void closeFolder();
    // Rebuilds the tree from disk; every folder below the root is unlisted again.
    void reloadTree();

    // Reads the folder's entries on the listing queue and applies them when they arrive. A folder
    // already being read is not read twice.
    void listFolder(FileNode &folder);
    bool isListing(const FileNode &folder) const { return m_pendingListings.contains(folder.url); }
    // Whether any folder is being read.
    bool hasPendingListings() const { return !m_pendingListings.isEmpty(); }

    // The folders that the user left expanded, by absolute path, across reloads and launches.
    const QSet<QString> &expandedPaths() const { return m_expandedPaths; }
    void setExpanded(const QString &folderPath, bool expanded);

    // Called when the root is replaced (set, reloaded or closed); the last one set is the only
    // listener.
    std::function<void()> onTreeChanged;

    // Told before and after every change in place, with the folder and its rows first to last.
    struct RowListener
    {
        std::function<void(FileNode &folder, int first, int last)> aboutToInsert;
        std::function<void()> inserted;
        std::function<void(FileNode &folder, int first, int last)> aboutToRemove;
        std::function<void()> removed;
    };
    RowListener rowListener;

private:
    void stopWatching();
    void replaceTree(std::unique_ptr<FileNode> root);
    void notify();
    // Rows to take out (nodes empty) or put in at `first`, in the order they are applied.
    struct RowChange
    {
        int first = 0;
        int last = 0;
        std::vector<std::unique_ptr<FileNode>> nodes;
    };
    static std::vector<RowChange> difference(const QList<QByteArray> &shown, std::vector<std::unique_ptr<FileNode>> listed);
    void applyListing(const QUrl &folderURL, quint64 generation, std::vector<RowChange> changes);
    void insertRows(FileNode &folder, int row, std::vector<std::unique_ptr<FileNode>> nodes);
    void removeRows(FileNode &folder, int first, int last);
    void forget(const FileNode &node);
    void watchFolder(FileNode &folder);

    UserDefaults &m_defaults;
    Scheduler &m_scheduler;
    Alerts &m_alerts;
    std::optional<QUrl> m_rootURL;
    std::unique_ptr<FileNode> m_rootNode;
    std::unique_ptr<SerialQueue> m_ownQueue;
    SerialQueue &m_listingQueue;
    std::unique_ptr<FileWatcher> m_folderWatcher;
    // Every folder of the tree that was listed or is being listed, by URL.
    QHash<QUrl, FileNode *> m_folders;
    QSet<QUrl> m_pendingListings;
    // Folders that changed while being read: read again once that listing is applied.
    QSet<QUrl> m_listAgain;
    // Bumped with every new tree, so that listings for an older one are dropped.
    quint64 m_generation = 0;
    QSet<QString> m_expandedPaths;
};

} // namespace quillet
