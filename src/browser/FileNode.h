#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

// One file or folder of the sidebar's tree. A folder's children are listed on demand, off the
// main thread: until `listed` is set its list is empty, and a file has none at all. Two nodes for
// the same path are equal whatever their names or children, so a node built anew by a listing
// stands for the one it replaces.
//
// `url` holds the entry's real bytes: a name that is not valid UTF-8 is percent-encoded in it
// byte for byte, while `name` shows it decoded, with replacement marks where bytes are invalid.
struct FileNode
{
    FileNode(QUrl url, QString name, bool isDirectory);

    const QUrl url;
    const QString name;
    const bool isDirectory;
    // What tells two entries of one folder apart across listings: the encoded URL, marked for
    // a folder, so that a file that became a folder of the same name is another entry.
    const QByteArray key;
    std::optional<std::vector<std::unique_ptr<FileNode>>> children;
    // The folder that lists this node; null for the root. Set when the node is put into a list.
    FileNode *parent = nullptr;
    // A folder whose entries have been read at least once.
    bool listed = false;

    // The number of listed children, 0 for a file or a folder not listed yet.
    int childCount() const { return children ? int(children->size()) : 0; }
    // Replaces the children and makes this node their parent.
    void setChildren(std::vector<std::unique_ptr<FileNode>> nodes);
    // Puts the nodes in at `row`, in their order, and makes this node their parent.
    void insertChildren(int row, std::vector<std::unique_ptr<FileNode>> nodes);
    // Takes `count` children out from `row` on and hands them back.
    std::vector<std::unique_ptr<FileNode>> takeChildren(int row, int count);
    // The node's place among its parent's children, 0 for the root.
    int row() const { return m_row; }

    // The path's real bytes, as the system's calls take it.
    QByteArray localPath() const { return localPath(url); }
    static QByteArray localPath(const QUrl &url);
    // A file URL for a path given by its bytes, whether or not they are UTF-8.
    static QUrl urlForLocalPath(const QByteArray &path);

    bool operator==(const FileNode &other) const { return url == other.url; }

private:
    void renumberFrom(int row);

    int m_row = 0;
};

inline size_t qHash(const FileNode &node, size_t seed = 0) noexcept
{
    return qHash(node.url, seed);
}

} // namespace quillet
