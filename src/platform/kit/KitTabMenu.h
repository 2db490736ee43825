#pragma once

#include "platform/kit/KitTabMenuItem.h"

#include <QIcon>
#include <QList>

#include <functional>

class QMenu;
class QWidget;

namespace quillet {

// Builds the context menu of a tab from the delegate's rows: command rows as actions (checkable
// when they have a check state), separators, and information rows as disabled actions.
// Choosing a command row runs its action. The caller owns the menu.
QMenu *makeKitTabMenu(const QList<KitTabMenuItem> &items, const std::function<QIcon(const QString &)> &iconForName,
                      QWidget *parent);

} // namespace quillet
