#include "browser/FileTreeModel.h"

#include "browser/FileNode.h"
#include "browser/FileTreeStore.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QStyle>

namespace quillet {

namespace {

Q_LOGGING_CATEGORY(lcFileBrowser, "FileBrowser", QtWarningMsg)

// The themed icon, or the style's own where the desktop has no icon theme.
QIcon themedIcon(const QString &name, const QString &generic, QStyle::StandardPixmap fallback)
{
    if (QIcon icon = QIcon::fromTheme(name); !icon.isNull())
        return icon;
    if (QIcon icon = QIcon::fromTheme(generic); !icon.isNull())
        return icon;
    return QApplication::style()->standardIcon(fallback);
}

} // namespace

FileTreeModel::FileTreeModel(FileTreeStore &store, QObject *parent)
    : QAbstractItemModel(parent)
    , m_store(store)
{
    m_store.rowListener = {
        [this](FileNode &folder, int first, int last) { beginInsertRows(indexOf(folder), first, last); },
        [this] { endInsertRows(); },
        [this](FileNode &folder, int first, int last) { beginRemoveRows(indexOf(folder), first, last); },
        [this] { endRemoveRows(); },
    };
}

FileTreeModel::~FileTreeModel()
{
    m_store.rowListener = {};
}

QModelIndex FileTreeModel::indexOf(FileNode &folder) const
{
    if (&folder == m_store.rootNode())
        return {};
    return createIndex(folder.row(), 0, &folder);
}

FileNode *FileTreeModel::node(const QModelIndex &index)
{
    return index.isValid() ? static_cast<FileNode *>(index.internalPointer()) : nullptr;
}

FileNode *FileTreeModel::nodeOrRoot(const QModelIndex &index) const
{
    return index.isValid() ? node(index) : m_store.rootNode();
}

void FileTreeModel::reload()
{
    beginResetModel();
    endResetModel();
}

void FileTreeModel::setForeground(const QColor &colour)
{
    m_foreground = colour;
    if (const int rows = rowCount(); rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows - 1, 0), {Qt::ForegroundRole});
}

QModelIndex FileTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const FileNode *folder = nodeOrRoot(parent);
    if (column != 0 || !folder || row < 0 || row >= folder->childCount())
        return {};
    return createIndex(row, 0, (*folder->children)[size_t(row)].get());
}

QModelIndex FileTreeModel::parent(const QModelIndex &child) const
{
    const FileNode *item = node(child);
    if (!item || !item->parent || item->parent == m_store.rootNode())
        return {};
    return createIndex(item->parent->row(), 0, item->parent);
}

int FileTreeModel::rowCount(const QModelIndex &parent) const
{
    const FileNode *folder = nodeOrRoot(parent);
    return folder ? folder->childCount() : 0;
}

int FileTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool FileTreeModel::hasChildren(const QModelIndex &parent) const
{
    // Every folder shows an expander, an empty one too: its entries are not known until listed.
    if (!parent.isValid())
        return rowCount() > 0;
    const FileNode *item = node(parent);
    return item && item->isDirectory;
}

bool FileTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const FileNode *item = node(parent);
    return item && item->isDirectory && !item->listed && !m_store.isListing(*item);
}

void FileTreeModel::fetchMore(const QModelIndex &parent)
{
    FileNode *item = node(parent);
    if (!item || !item->isDirectory)
        return;
    // The rows come in later, when the listing queue has read the folder.
    qCDebug(lcFileBrowser, "Listing %s", qUtf8Printable(item->name));
    m_store.listFolder(*item);
}

QVariant FileTreeModel::data(const QModelIndex &index, int role) const
{
    const FileNode *item = node(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return item->name;
    case Qt::ToolTipRole:
        return item->url.toLocalFile();
    case Qt::DecorationRole:
        return iconFor(*item);
    case Qt::ForegroundRole:
        return m_foreground.isValid() ? QVariant(m_foreground) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags FileTreeModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QIcon FileTreeModel::iconFor(const FileNode &node) const
{
    // By the name only: reading every visible file's first bytes would slow scrolling down.
    static const QMimeDatabase database;
    const QMimeType type = node.isDirectory ? database.mimeTypeForName(QStringLiteral("inode/directory"))
                                            : database.mimeTypeForFile(node.name, QMimeDatabase::MatchExtension);
    const QString key = type.name();
    if (const auto it = m_iconsByType.constFind(key); it != m_iconsByType.constEnd())
        return *it;
    const QIcon icon = node.isDirectory
        ? themedIcon(QStringLiteral("folder"), QStringLiteral("folder"), QStyle::SP_DirIcon)
        : themedIcon(type.iconName(), type.genericIconName(), QStyle::SP_FileIcon);
    m_iconsByType.insert(key, icon);
    return icon;
}

} // namespace quillet
