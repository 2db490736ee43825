#pragma once

#include "browser/FileNode.h"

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
class UserDefaults;

// The folder that the sidebar shows, the root, with its first level listed. Deeper folders are
// listed when the outline asks. The root is remembered across launches as a bookmark and comes
// back only when the sidebar asks for it; the folders the user expanded are remembered too.
// Only the root folder itself is watched: an entry appearing or vanishing in it rebuilds the
// tree, 0.2 s after the last change. Main thread only.
class FileTreeStore final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kRootBookmarkKey = "fileBrowserRootBookmark";
    static constexpr const char *kExpandedFoldersKey = "fileBrowserExpandedFolders";

    FileTreeStore(UserDefaults &defaults, Scheduler &scheduler, Alerts &alerts, QObject *parent = nullptr);
    ~FileTreeStore() override;

    // Names that are never listed, files and folders alike, at every depth. Hidden files (names
    // beginning with a dot) are left out besides these.
    static const QSet<QString> &hiddenNames();
    // One level of a folder: folders first, then files, each by name as the user's language
    // orders them, ignoring case. A folder that cannot be listed gives an empty list.
    static std::vector<std::unique_ptr<FileNode>> listDirectory(const QString &folderPath);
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

    // The folders that the user left expanded, by absolute path, across reloads and launches.
    const QSet<QString> &expandedPaths() const { return m_expandedPaths; }
    void setExpanded(const QString &folderPath, bool expanded);

    // Called after every change of the tree; the last one set is the only listener.
    std::function<void()> onTreeChanged;

private:
    void startWatchingRoot();
    void stopWatching();
    void replaceTree(std::unique_ptr<FileNode> root);
    void notify();

    UserDefaults &m_defaults;
    Scheduler &m_scheduler;
    Alerts &m_alerts;
    std::optional<QUrl> m_rootURL;
    std::unique_ptr<FileNode> m_rootNode;
    std::unique_ptr<FileWatcher> m_folderWatcher;
    QSet<QString> m_expandedPaths;
};

} // namespace quillet
