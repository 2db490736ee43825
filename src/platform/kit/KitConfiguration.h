#pragma once

#include <QIcon>
#include <QString>

#include <functional>

namespace quillet {

// How a KitController looks, and whether it keeps empty panes. Everything else is fixed
// behaviour of the kit, listed with the controller: splits are allowed, the last pane is never
// closed, tabs are neither reordered nor moved between panes, every tab's content stays alive,
// new tabs join the end of the bar.
struct KitConfiguration
{
    // Whether a pane stays, showing its empty-pane view, when its last tab closes. When not,
    // the other side of its split takes its place. The last pane stays in any case.
    bool keepsEmptyPanes = false;
    // The height of every tab bar, in pixels.
    int tabBarHeight = 28;
    // Turns the icon names of tabs and context-menu rows into icons. The default looks the
    // name up in the desktop's icon theme.
    std::function<QIcon(const QString &name)> iconForName = [](const QString &name) { return QIcon::fromTheme(name); };
};

} // namespace quillet
