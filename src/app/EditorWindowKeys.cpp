#include "app/EditorWindowKeys.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace quillet {

void EditorWindowKeys::lendTo(QWidget &window, QMenuBar &menuBar, const QList<QAction *> &commands)
{
    // A shortcut that works in its action's window works in every window the action is added
    // to; the action stays the editor window's, with its enabling and its command.
    window.addActions(commands);
    // The bar takes Alt with its letters only in its own window: the same letters here open its
    // menus under their titles.
    for (QAction *item : menuBar.actions()) {
        const QKeySequence letter = QKeySequence::mnemonic(item->text());
        if (letter.isEmpty() || !item->menu())
            continue;
        auto *opener = new QAction(&window);
        opener->setShortcut(letter);
        opener->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(opener, &QAction::triggered, &menuBar,
                         [bar = QPointer(&menuBar), item = QPointer(item)] {
                             if (bar && item && item->isEnabled())
                                 bar->setActiveAction(item);
                         });
        window.addAction(opener);
    }
}

} // namespace quillet
