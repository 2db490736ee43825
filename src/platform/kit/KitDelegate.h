#pragma once

#include "platform/kit/KitIdentifier.h"
#include "platform/kit/KitOrientation.h"
#include "platform/kit/KitTab.h"
#include "platform/kit/KitTabMenuItem.h"

#include <QList>
#include <QPointer>

namespace quillet {

class KitController;

// The receiver of a KitController's questions and notices. The controller calls it on the
// main thread, synchronously, inside the operation or the user's gesture that causes the
// call: when closeTab() or selectTab() returns, the delegate has already answered.
//
// The controller holds its delegate weakly: a delegate that is destroyed first detaches
// itself. Every function has a default, so a delegate overrides only what it needs.
class KitDelegate
{
public:
    KitDelegate() = default;
    KitDelegate(const KitDelegate &) = delete;
    KitDelegate &operator=(const KitDelegate &) = delete;
    virtual ~KitDelegate();

    // Asked before a tab closes, however the close was asked for (close button, middle click,
    // closeTab()). False keeps the tab. The default lets every tab close.
    virtual bool shouldCloseTab(const KitTab &tab, KitPaneID pane);

    // The tab has left the kit. Its content widget is deleted after this returns, on the next
    // turn of the event loop, so the delegate may still take widgets out of it.
    virtual void tabClosed(KitTabID tab, KitPaneID pane);

    // The tab became its pane's selected tab through selectTab(), the next or previous tab, a
    // click on the tab bar, or because the selected tab before it closed. Reported even when the
    // tab was already selected; never for a tab that createTab() puts in front.
    virtual void tabSelected(const KitTab &tab, KitPaneID pane);

    // A pane was split: it stays as the first side, the new empty pane is the second.
    virtual void paneSplit(KitPaneID pane, KitPaneID newPane, KitOrientation orientation);

    // The focused pane changed, by a click or keyboard focus in a pane, or by the controller.
    virtual void paneFocused(KitPaneID pane);

    // The user dragged a split's divider; the position is the first side's new share (0...1).
    // Reported while the drag goes on, not for positions set through the controller.
    virtual void dividerMoved(KitSplitID split, double position);

    // The empty part of a pane's tab bar was double-clicked.
    virtual void tabBarDoubleClicked(KitPaneID pane);

    // The rows of the context menu of a tab; none shows no menu.
    virtual QList<KitTabMenuItem> contextMenuItems(const KitTab &tab, KitPaneID pane);

private:
    friend class KitController;

    // The controllers this delegate serves, so it can detach from them when it goes away.
    QList<QPointer<KitController>> m_controllers;
};

} // namespace quillet
