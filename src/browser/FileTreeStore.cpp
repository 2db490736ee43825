#include "browser/FileTreeStore.h"

#include "model/FileWatcher.h"
#include "platform/core/Strings.h"
#include "platform/desktop/Alerts.h"
#include "platform/files/FileBookmark.h"
#include "platform/preferences/UserDefaults.h"
#include "platform/scheduling/SerialQueue.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

FileTreeStore::FileTreeStore(UserDefaults &defaults, Scheduler &scheduler, Alerts &alerts, SerialQueue *listingQueue,
                             QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_scheduler(scheduler)
    , m_alerts(alerts)
    , m_ownQueue(listingQueue ? nullptr : std::make_unique<SerialQueue>(QStringLiteral("Quillet.FolderListing")))
    , m_listingQueue(listingQueue ? *listingQueue : *m_ownQueue)
{
    const QVariant expanded = m_defaults.object(QLatin1String(kExpandedFoldersKey));
    if (expanded.typeId() == QMetaType::QStringList) {
        const QStringList paths = expanded.toStringList();
        m_expandedPaths = QSet<QString>(paths.begin(), paths.end());
    }
}

FileTreeStore::~FileTreeStore()
{
    stopWatching();
}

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
    return listDirectory(QFile::encodeName(folderPath));
}

std::vector<std::unique_ptr<FileNode>> FileTreeStore::listDirectory(const QByteArray &folderPath)
{
    std::vector<std::unique_ptr<FileNode>> nodes;
    // Read by bytes rather than through QDir, which decodes every name and so loses (and cannot
    // find again) the files whose names are not UTF-8.
    const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return nodes;
    DIR *entries = ::fdopendir(folder);
    if (!entries) {
        ::close(folder);
        return nodes;
    }
    QByteArray prefix = folderPath;
    if (!prefix.endsWith('/'))
        prefix += '/';
    const QSet<QString> &hidden = hiddenNames();
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray bytes(entry->d_name);
        // Dot files are left out, and "." and ".." with them.
        if (bytes.startsWith('.'))
            continue;
        const QString name = QFile::decodeName(bytes);
        if (hidden.contains(name))
            continue;
        // Links count as what they point to; broken links, sockets, pipes and devices are left
        // out, as nothing in the sidebar could open them.
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type != DT_DIR && entry->d_type != DT_REG) {
            struct stat status;
            if (::fstatat(folder, entry->d_name, &status, 0) != 0)
                continue;
            if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode))
                continue;
            isDirectory = S_ISDIR(status.st_mode);
        }
        nodes.push_back(std::make_unique<FileNode>(FileNode::urlForLocalPath(prefix + bytes), name, isDirectory));
    }
    ::closedir(entries);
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
    // Names equal but for case go by their code points: every listing of a folder comes out in
    // the same order, which lets a new listing be applied as a difference.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.node->isDirectory != b.node->isDirectory)
            return a.node->isDirectory;
        if (const int order = a.key.compare(b.key); order != 0)
            return order < 0;
        return a.node->url.toEncoded() < b.node->url.toEncoded();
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
    stopWatching();
    if (!m_rootURL) {
        replaceTree(nullptr);
        return;
    }
    const QString path = m_rootURL->toLocalFile();
    auto root = std::make_unique<FileNode>(*m_rootURL, QFileInfo(path).fileName(), true);
    FileNode &listed = *root;
    replaceTree(std::move(root));
    listFolder(listed);
}

void FileTreeStore::replaceTree(std::unique_ptr<FileNode> root)
{
    ++m_generation;
    m_folders.clear();
    m_pendingListings.clear();
    m_listAgain.clear();
    if (root)
        m_folders.insert(root->url, root.get());
    // The old nodes live until the listener has let go of them: a view still holds them as its
    // rows until it is reset.
    const std::unique_ptr<FileNode> old = std::exchange(m_rootNode, std::move(root));
    notify();
}

void FileTreeStore::listFolder(FileNode &folder)
{
    if (!folder.isDirectory)
        return;
    const QUrl url = folder.url;
    m_folders.insert(url, &folder);
    // Watched before it is read, so that no change after the read goes unnoticed.
    if (!m_folderWatcher || !m_folderWatcher->isWatching(url))
        watchFolder(folder);
    if (m_pendingListings.contains(url)) {
        m_listAgain.insert(url);
        return;
    }
    m_pendingListings.insert(url);
    // Only a listing of the folder changes its entries, and one at a time: the rows it shows now
    // are the rows the difference will be applied to.
    QList<QByteArray> shown;
    shown.reserve(folder.childCount());
    for (const auto &node : *folder.children)
        shown.append(node->key);
    m_listingQueue.async([self = QPointer(this), url, generation = m_generation, shown = std::move(shown)] {
        auto changes = std::make_shared<std::vector<RowChange>>(difference(shown, listDirectory(FileNode::localPath(url))));
        // The guard is tested on the main thread only, where the store lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, url, generation, changes] {
                if (self)
                    self->applyListing(url, generation, std::move(*changes));
            },
            Qt::QueuedConnection);
    });
}

std::vector<FileTreeStore::RowChange> FileTreeStore::difference(const QList<QByteArray> &shown,
                                                                std::vector<std::unique_ptr<FileNode>> listed)
{
    std::vector<RowChange> changes;
    // Entries gone, in runs from the end, so that the rows before each run keep their numbers.
    QSet<QByteArray> fresh;
    fresh.reserve(qsizetype(listed.size()));
    for (const auto &node : listed)
        fresh.insert(node->key);
    QList<QByteArray> kept;
    kept.reserve(shown.size());
    for (qsizetype row = shown.size() - 1; row >= 0; --row) {
        if (fresh.contains(shown[row])) {
            kept.prepend(shown[row]);
            continue;
        }
        const qsizetype last = row;
        while (row > 0 && !fresh.contains(shown[row - 1]))
            --row;
        changes.push_back({int(row), int(last), {}});
    }

    // Then the new entries, in runs at their places among the kept ones. Listings come out in
    // one order, so the kept entries are in the listing's order; should they not be (the
    // collation changed), everything is put in anew.
    const QSet<QByteArray> keptSet(kept.begin(), kept.end());
    qsizetype matched = 0;
    for (const auto &node : listed) {
        if (!keptSet.contains(node->key))
            continue;
        if (matched >= kept.size() || kept[matched] != node->key)
            break;
        ++matched;
    }
    if (matched != kept.size()) {
        changes.clear();
        if (!shown.isEmpty())
            changes.push_back({0, int(shown.size()) - 1, {}});
        if (!listed.empty())
            changes.push_back({0, int(listed.size()) - 1, std::move(listed)});
        return changes;
    }
    int row = 0;
    size_t next = 0;
    while (next < listed.size()) {
        if (keptSet.contains(listed[next]->key)) {
            ++row;
            ++next;
            continue;
        }
        std::vector<std::unique_ptr<FileNode>> run;
        while (next < listed.size() && !keptSet.contains(listed[next]->key))
            run.push_back(std::move(listed[next++]));
        const int count = int(run.size());
        changes.push_back({row, row + count - 1, std::move(run)});
        row += count;
    }
    return changes;
}

void FileTreeStore::applyListing(const QUrl &folderURL, quint64 generation, std::vector<RowChange> changes)
{
    if (generation != m_generation)
        return;
    m_pendingListings.remove(folderURL);
    FileNode *folder = m_folders.value(folderURL);
    if (!folder)
        return; // gone from the tree meanwhile
    folder->listed = true;
    for (RowChange &change : changes) {
        if (change.nodes.empty())
            removeRows(*folder, change.first, change.last);
        else
            insertRows(*folder, change.first, std::move(change.nodes));
    }
    if (m_listAgain.remove(folderURL))
        listFolder(*folder);
}

void FileTreeStore::insertRows(FileNode &folder, int row, std::vector<std::unique_ptr<FileNode>> nodes)
{
    if (nodes.empty())
        return;
    const int last = row + int(nodes.size()) - 1;
    if (rowListener.aboutToInsert)
        rowListener.aboutToInsert(folder, row, last);
    folder.insertChildren(row, std::move(nodes));
    if (rowListener.inserted)
        rowListener.inserted();
}

void FileTreeStore::removeRows(FileNode &folder, int first, int last)
{
    if (rowListener.aboutToRemove)
        rowListener.aboutToRemove(folder, first, last);
    // The nodes live until the listener is told, as its rows still point at them until then.
    const auto taken = folder.takeChildren(first, last - first + 1);
    for (const auto &node : taken)
        forget(*node);
    if (rowListener.removed)
        rowListener.removed();
}

void FileTreeStore::forget(const FileNode &node)
{
    if (!node.isDirectory)
        return;
    if (m_folders.remove(node.url) && m_folderWatcher)
        m_folderWatcher->stop(node.url);
    m_pendingListings.remove(node.url);
    m_listAgain.remove(node.url);
    for (const auto &child : *node.children)
        forget(*child);
}

void FileTreeStore::watchFolder(FileNode &folder)
{
    if (!m_folderWatcher)
        m_folderWatcher = std::make_unique<FileWatcher>(m_scheduler);
    m_folderWatcher->watch(folder.url, [self = QPointer(this), url = folder.url, generation = m_generation] {
        if (!self || generation != self->m_generation)
            return;
        if (FileNode *changed = self->m_folders.value(url))
            self->listFolder(*changed);
    });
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
