#include "browser/FileTreeStore.h"

#include "model/FileWatcher.h"
#include "platform/Alerts.h"
#include "platform/FileBookmark.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace quillet {

FileTreeStore::FileTreeStore(UserDefaults &defaults, Scheduler &scheduler, Alerts &alerts, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_scheduler(scheduler)
    , m_alerts(alerts)
{
    const QVariant expanded = m_defaults.object(QLatin1String(kExpandedFoldersKey));
    if (expanded.typeId() == QMetaType::QStringList) {
        const QStringList paths = expanded.toStringList();
        m_expandedPaths = QSet<QString>(paths.begin(), paths.end());
    }
}

FileTreeStore::~FileTreeStore() = default;

const QSet<QString> &FileTreeStore::hiddenNames()
{
    static const QSet<QString> names{
        QStringLiteral(".git"),        QStringLiteral(".svn"),   QStringLiteral(".hg"),
        QStringLiteral("node_modules"), QStringLiteral(".DS_Store"), QStringLiteral("__pycache__"),
        QStringLiteral(".build"),      QStringLiteral(".swiftpm"), QStringLiteral("Pods"),
        QStringLiteral("DerivedData")};
    return names;
}

std::vector<std::unique_ptr<FileNode>> FileTreeStore::listDirectory(const QString &folderPath)
{
    std::vector<std::unique_ptr<FileNode>> nodes;
    // Without QDir::Hidden the listing leaves out dot files; without QDir::System it leaves out
    // sockets, pipes and devices, which nothing in the sidebar could open anyway.
    const QFileInfoList entries =
        QDir(folderPath).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    nodes.reserve(size_t(entries.size()));
    const QSet<QString> &hidden = hiddenNames();
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (hidden.contains(name))
            continue;
        nodes.push_back(std::make_unique<FileNode>(QUrl::fromLocalFile(entry.absoluteFilePath()), name, entry.isDir()));
    }
    sortNodes(nodes);
    return nodes;
}

void FileTreeStore::sortNodes(std::vector<std::unique_ptr<FileNode>> &nodes)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // One key per name: comparing keys is far cheaper than collating names on every comparison
    // of a large folder's sort.
    struct Keyed
    {
        std::unique_ptr<FileNode> node;
        QCollatorSortKey key;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(nodes.size());
    for (auto &node : nodes) {
        // Folded first: collators of the C locale (a session without LANG) do not ignore case.
        QCollatorSortKey key = collator.sortKey(node->name.toCaseFolded());
        keyed.push_back({std::move(node), std::move(key)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.node->isDirectory != b.node->isDirectory)
            return a.node->isDirectory;
        return a.key.compare(b.key) < 0;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        nodes[i] = std::move(keyed[i].node);
}

void FileTreeStore::openFolder()
{
    Alerts::OpenPanel panel;
    panel.canChooseDirectories = true;
    panel.canChooseFiles = false;
    panel.allowsMultipleSelection = false;
    panel.message = Strings::text("file_browser.open_folder_message");
    panel.prompt = Strings::text("file_browser.open_folder_prompt");
    const QStringList chosen = m_alerts.runOpenPanel(panel);
    if (!chosen.isEmpty())
        setRoot(QUrl::fromLocalFile(chosen.first()));
}

void FileTreeStore::setRoot(const QUrl &folderURL)
{
    stopWatching();
    if (const auto bookmark = FileBookmark::create(QFileInfo(folderURL.toLocalFile()).absoluteFilePath()))
        m_defaults.setData(QLatin1String(kRootBookmarkKey), *bookmark);
    m_rootURL = folderURL;
    reloadTree();
    startWatchingRoot();
}

void FileTreeStore::restoreRoot()
{
    const auto bookmark = m_defaults.dataForKey(QLatin1String(kRootBookmarkKey));
    if (!bookmark)
        return;
    const auto resolved = FileBookmark::resolve(*bookmark);
    if (!resolved)
        return;
    if (resolved->isStale) {
        if (const auto fresh = FileBookmark::create(resolved->path))
            m_defaults.setData(QLatin1String(kRootBookmarkKey), *fresh);
    }
    // A folder that can no longer be read is left alone; the next restore tries again.
    const QFileInfo folder(resolved->path);
    if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable())
        return;
    stopWatching();
    m_rootURL = QUrl::fromLocalFile(resolved->path);
    reloadTree();
    startWatchingRoot();
}

void FileTreeStore::closeFolder()
{
    stopWatching();
    m_rootURL.reset();
    m_defaults.removeObject(QLatin1String(kRootBookmarkKey));
    replaceTree(nullptr);
}

void FileTreeStore::reloadTree()
{
    if (!m_rootURL) {
        replaceTree(nullptr);
        return;
    }
    const QString path = m_rootURL->toLocalFile();
    auto root = std::make_unique<FileNode>(*m_rootURL, QFileInfo(path).fileName(), true);
    root->setChildren(listDirectory(path));
    replaceTree(std::move(root));
}

void FileTreeStore::replaceTree(std::unique_ptr<FileNode> root)
{
    // The old nodes live until the listener has let go of them: a view still holds them as its
    // rows until it is reset.
    const std::unique_ptr<FileNode> old = std::exchange(m_rootNode, std::move(root));
    notify();
}

void FileTreeStore::setExpanded(const QString &folderPath, bool expanded)
{
    const bool changed = expanded ? !m_expandedPaths.contains(folderPath) : m_expandedPaths.remove(folderPath);
    if (!changed)
        return;
    if (expanded)
        m_expandedPaths.insert(folderPath);
    QStringList paths(m_expandedPaths.begin(), m_expandedPaths.end());
    paths.sort();
    m_defaults.setObject(QLatin1String(kExpandedFoldersKey), paths);
}

void FileTreeStore::startWatchingRoot()
{
    if (!m_rootURL)
        return;
    m_folderWatcher = std::make_unique<FileWatcher>(m_scheduler);
    m_folderWatcher->watch(*m_rootURL, [self = QPointer(this)] {
        if (self)
            self->reloadTree();
    });
}

void FileTreeStore::stopWatching()
{
    if (m_folderWatcher)
        m_folderWatcher->stopAll();
    m_folderWatcher.reset();
}

void FileTreeStore::notify()
{
    if (onTreeChanged)
        onTreeChanged();
}

} // namespace quillet
