#pragma once

#include "editor/EditorTheme.h"

#include <QWidget>

#include <functional>

namespace quillet {

// The content of the clipboard tab. The clipboard manager provides the view of its history as
// a subclass; this base shows an empty page in the editor's background colour.
class ClipboardTabView : public QWidget
{
    Q_OBJECT

public:
    explicit ClipboardTabView(QWidget *parent = nullptr);

    EditorTheme theme() const { return m_theme; }
    // Called whenever the editor's theme may have changed.
    virtual void setTheme(const EditorTheme &theme);
    bool isSelected() const { return m_isSelected; }
    // Whether the tab is the selected tab of its pane.
    virtual void setSelected(bool selected);

private:
    EditorTheme m_theme;
    bool m_isSelected = false;
};

// Makes the clipboard tab's content.
using ClipboardTabViewFactory = std::function<ClipboardTabView *()>;

} // namespace quillet
