#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

// One file or folder of the sidebar's tree. A folder's children are listed on demand: an empty
// list means "not listed yet" (or listed and empty, which is listed again when asked), and a
// file has none at all. Two nodes for the same path are equal whatever their names or children,
// so a node built anew by a reload stands for the one it replaces.
struct FileNode
{
    FileNode(QUrl url, QString name, bool isDirectory);

    const QUrl url;
    const QString name;
    const bool isDirectory;
    std::optional<std::vector<std::unique_ptr<FileNode>>> children;
    // The folder that lists this node; null for the root. Set when the node is put into a list.
    FileNode *parent = nullptr;

    // The number of listed children, 0 for a file or a folder not listed yet.
    int childCount() const { return children ? int(children->size()) : 0; }
    // Replaces the children and makes this node their parent.
    void setChildren(std::vector<std::unique_ptr<FileNode>> nodes);
    // The node's place among its parent's children, 0 for the root.
    int row() const { return m_row; }

    bool operator==(const FileNode &other) const { return url == other.url; }

private:
    int m_row = 0;
};

inline size_t qHash(const FileNode &node, size_t seed = 0) noexcept
{
    return qHash(node.url, seed);
}

} // namespace quillet
