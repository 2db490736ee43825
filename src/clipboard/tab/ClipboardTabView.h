#pragma once

#include "editor/theme/EditorTheme.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quillet {

class ClipboardContentView;

// The content of the clipboard tab: the clipboard history's view in the editor's colours.
// The tab takes the keyboard (its search field) when the user selects it, and only then:
// drawing the editor area again while it is selected leaves the focus where the user put it,
// in this pane or another, and keeps the keyboard selection among the cards. Without a
// history view it shows an empty page.
class ClipboardTabView : public QWidget
{
    Q_OBJECT

public:
    // Takes the view as its child.
    explicit ClipboardTabView(ClipboardContentView *content = nullptr, QWidget *parent = nullptr);

    ClipboardContentView *contentView() const { return m_content; }
    EditorTheme theme() const { return m_theme; }
    // Called whenever the editor's theme may have changed; the view restyles when it did.
    void setTheme(const EditorTheme &theme);
    bool isSelected() const { return m_isSelected; }
    // Whether the tab is the selected tab of its pane.
    void setSelected(bool selected);

private:
    ClipboardContentView *m_content = nullptr; // a child, gone with this view
    EditorTheme m_theme;
    bool m_isSelected = false;
};

// Makes the clipboard tab's content.
using ClipboardTabViewFactory = std::function<ClipboardTabView *()>;

} // namespace quillet
