#include "browser/FileNode.h"

namespace quillet {

FileNode::FileNode(QUrl url, QString name, bool isDirectory)
    : url(std::move(url))
    , name(std::move(name))
    , isDirectory(isDirectory)
{
    if (isDirectory)
        children.emplace();
}

void FileNode::setChildren(std::vector<std::unique_ptr<FileNode>> nodes)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i]->parent = this;
        nodes[i]->m_row = int(i);
    }
    children = std::move(nodes);
}

} // namespace quillet
