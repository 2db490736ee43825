/*
 * Paints an empty page in the theme's background through the palette, skipping the work when the
 * theme is unchanged, and merely records whether its tab is selected.
 */
#include "editor/ClipboardTabView.h"

namespace quillet {

ClipboardTabView::ClipboardTabView(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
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
}

void ClipboardTabView::setSelected(bool selected)
{
    m_isSelected = selected;
}

} // namespace quillet
