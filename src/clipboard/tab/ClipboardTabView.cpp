#include "clipboard/tab/ClipboardTabView.h"

#include "clipboard/tab/ClipboardContentView.h"

#include <QVBoxLayout>

namespace quillet {

ClipboardTabView::ClipboardTabView(ClipboardContentView *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    setAutoFillBackground(true);
    if (!content)
        return;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setFocusProxy(content);
}

void ClipboardTabView::setTheme(const EditorTheme &theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, theme.background);
    colours.setColor(QPalette::WindowText, theme.foreground);
    setPalette(colours);
    if (m_content)
        m_content->setTheme(theme.background, theme.isDark);
}

void ClipboardTabView::setSelected(bool selected)
{
    // Only a record: the keyboard comes when the user selects the tab ("clipboardTabSelected",
    // which the view follows), not when the editor area is drawn with the tab selected, which
    // also happens at launch and when another pane is the one the user works in.
    m_isSelected = selected;
}

} // namespace quillet
