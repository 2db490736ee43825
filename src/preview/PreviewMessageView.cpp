/*
 * Shows a fixed message, which can be selected with the mouse, in place of a page and takes only
 * its colours from the theme.
 */
#include "preview/PreviewMessageView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillet {

PreviewMessageView::PreviewMessageView(const QString &message, QWidget *parent)
    : MarkdownPreviewView(parent), m_label(new QLabel(message, this))
{
    m_label->setObjectName(QStringLiteral("previewMessage"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(m_label);
    // A child widget does not paint its background by itself; without this the Window colour set
    // in showPage would not show.
    setAutoFillBackground(true);
}

QString PreviewMessageView::message() const
{
    return m_label->text();
}

void PreviewMessageView::showPage(const QString &, const std::optional<QUrl> &, const EditorTheme &theme)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, theme.background);
    colours.setColor(QPalette::WindowText, theme.foreground);
    setPalette(colours);
}

} // namespace quillet
