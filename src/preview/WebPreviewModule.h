#pragma once

#include <QString>
#include <QStringList>

namespace quillet {

class MarkdownPreviewView;

// The Markdown preview's web view lives in a module that the first preview loads. Linked into
// the executable, the web engine's library start routine would make an OpenGL context at every
// launch (about 75 ms) whether or not a preview is ever opened.
class WebPreviewModule final
{
public:
    static constexpr const char *kFileName = "quillet-webpreview.so";

    // Looks for the module in these folders, in order.
    explicit WebPreviewModule(QStringList folders);
    WebPreviewModule(const WebPreviewModule &) = delete;
    WebPreviewModule &operator=(const WebPreviewModule &) = delete;

    // Beside the executable (the build tree), then where installing puts it.
    static QStringList defaultFolders();
    static WebPreviewModule &shared();

    // A new preview view; when the module cannot be loaded, a view that says why.
    MarkdownPreviewView *makeView();

private:
    using Factory = MarkdownPreviewView *(*)();
    bool load();

    QStringList m_folders;
    Factory m_factory = nullptr;
    QString m_error;
    bool m_tried = false;
};

} // namespace quillet
