#pragma once

#include "platform/kit/KitIdentifier.h"

#include <QString>

#include <optional>

namespace quillet {

// What the kit knows of a tab. The tab's content is a widget the kit keeps apart
// (KitController::contentWidget).
struct KitTab
{
    KitTabID id;
    QString title;
    // An icon name, resolved through KitConfiguration::iconForName; empty for none.
    QString icon;
    // Shown as a dot in place of the close button until the pointer is over it.
    bool isDirty = false;
    // Whether the tab bar offers a close button and closes on a middle click. Closing through
    // KitController::closeTab() works for every tab.
    bool isClosable = true;
    // Shown as a pin mark before the title.
    bool isPinned = false;
};

// The properties of a tab to create: set the fields that differ from the defaults. Without a
// pane the tab goes to the focused pane.
struct KitNewTab
{
    explicit KitNewTab(const QString &title = {})
        : title(title)
    {
    }

    QString title;
    QString icon;
    bool isDirty = false;
    bool isClosable = true;
    bool isPinned = false;
    std::optional<KitPaneID> pane;
    // True: the tab becomes its pane's selected tab (without a tab-selected callback).
    // False: it only joins the end of the bar, so the tab the user is in stays in front; a
    // pane without tabs shows it all the same.
    bool select = true;
};

// A change of some properties of a tab: set the fields to change; the others keep their value.
struct KitTabChanges
{
    std::optional<QString> title;
    std::optional<QString> icon;
    std::optional<bool> isDirty;
    std::optional<bool> isClosable;
    std::optional<bool> isPinned;
};

} // namespace quillet
