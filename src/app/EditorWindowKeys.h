#pragma once

#include <QList>

class QAction;
class QMenuBar;
class QWidget;

namespace quillet {

// The editor window's keys in another window of the application that floats over it with the
// keyboard (the search panel): the commands' shortcuts, and Alt with the underlined letter of a
// menu of the bar, which opens that menu as it does in the editor window. The window's own keys
// (typing, its Return, Escape and arrows, a text field's editing keys) stay its own.
class EditorWindowKeys final
{
public:
    EditorWindowKeys() = delete;

    static void lendTo(QWidget &window, QMenuBar &menuBar, const QList<QAction *> &commands);
};

} // namespace quillet
