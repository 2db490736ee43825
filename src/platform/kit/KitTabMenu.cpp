/*
 * Turns a list of row descriptions into a QMenu in one pass, keeping their order and wiring the
 * command rows to their callbacks.
 */
#include "platform/kit/KitTabMenu.h"

#include <QMenu>

namespace quillet {

QMenu *makeKitTabMenu(const QList<KitTabMenuItem> &items, const std::function<QIcon(const QString &)> &iconForName,
                      QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (const KitTabMenuItem &item : items) {
        if (item.kind() == KitTabMenuItem::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.title());
        // Calling an empty std::function throws, so a caller without icons may pass none.
        if (!item.icon().isEmpty() && iconForName)
            action->setIcon(iconForName(item.icon()));
        action->setEnabled(item.isEnabled());
        if (item.checkState()) {
            action->setCheckable(true);
            action->setChecked(*item.checkState());
        }
        // The lambda holds its own copy of the item, so the list may go away before the menu does.
        // With the menu as context, the connection ends when the menu is destroyed.
        if (item.kind() == KitTabMenuItem::Kind::Action)
            QObject::connect(action, &QAction::triggered, menu, [item] { item.trigger(); });
    }
    return menu;
}

} // namespace quillet
