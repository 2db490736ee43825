#pragma once

#include "editor/theme/EditorTheme.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillet {

// The view beside a Markdown tab's editor that shows its rendered page. The text services
// provide it; the editor area creates one through a factory when a tab's preview has a page.
class MarkdownPreviewView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Shows the page; relative links and images resolve against the base folder when given.
    // Called again whenever the preview may have changed; a view reloads only for a new page.
    virtual void showPage(const QString &html, const std::optional<QUrl> &baseURL, const EditorTheme &theme) = 0;
};

// Makes a preview view; none leaves the tab with its editor alone.
using MarkdownPreviewViewFactory = std::function<MarkdownPreviewView *()>;

} // namespace quillet
