#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QIcon>

namespace quillet {

struct FileNode;
class FileTreeStore;

// The store's tree as rows for a tree view. Folders show an expander before they are listed;
// expanding one has the store list it (fetchMore), once; its rows, and every later change of
// them, come in as rows inserted and removed. reload() follows a new root.
class FileTreeModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit FileTreeModel(FileTreeStore &store, QObject *parent = nullptr);
    ~FileTreeModel() override;

    // The node a row stands for; null for an invalid index.
    static FileNode *node(const QModelIndex &index);

    void reload();
    void setForeground(const QColor &colour);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    FileNode *nodeOrRoot(const QModelIndex &index) const;
    QModelIndex indexOf(FileNode &folder) const;
    QIcon iconFor(const FileNode &node) const;

    FileTreeStore &m_store;
    QColor m_foreground;
    mutable QHash<QString, QIcon> m_iconsByType;
};

} // namespace quillet
