#include "browser/FileNode.h"

#include <QFile>

#include <iterator>

namespace quillet {

FileNode::FileNode(QUrl url, QString name, bool isDirectory)
    : url(std::move(url))
    , name(std::move(name))
    , isDirectory(isDirectory)
    , key(this->url.toEncoded() + (isDirectory ? "/" : ""))
{
    if (isDirectory)
        children.emplace();
}

void FileNode::setChildren(std::vector<std::unique_ptr<FileNode>> nodes)
{
    children = std::move(nodes);
    for (auto &node : *children)
        node->parent = this;
    renumberFrom(0);
}

void FileNode::insertChildren(int row, std::vector<std::unique_ptr<FileNode>> nodes)
{
    if (!children)
        children.emplace();
    for (auto &node : nodes)
        node->parent = this;
    children->insert(children->begin() + row, std::make_move_iterator(nodes.begin()),
                     std::make_move_iterator(nodes.end()));
    renumberFrom(row);
}

std::vector<std::unique_ptr<FileNode>> FileNode::takeChildren(int row, int count)
{
    std::vector<std::unique_ptr<FileNode>> taken;
    if (!children || count <= 0)
        return taken;
    const auto first = children->begin() + row;
    taken.assign(std::make_move_iterator(first), std::make_move_iterator(first + count));
    children->erase(first, first + count);
    for (auto &node : taken)
        node->parent = nullptr;
    renumberFrom(row);
    return taken;
}

void FileNode::renumberFrom(int row)
{
    for (size_t i = size_t(row); i < children->size(); ++i)
        (*children)[i]->m_row = int(i);
}

QByteArray FileNode::localPath(const QUrl &url)
{
    // The encoded form keeps bytes that are not UTF-8 as they are; toLocalFile() would replace them.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QUrl FileNode::urlForLocalPath(const QByteArray &path)
{
    const QString decoded = QFile::decodeName(path);
    if (QFile::encodeName(decoded) == path)
        return QUrl::fromLocalFile(decoded);
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    url.setPath(QString::fromLatin1(path.toPercentEncoding("/")), QUrl::TolerantMode);
    return url;
}

} // namespace quillet
