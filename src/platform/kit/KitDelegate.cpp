/*
 * Supplies defaults with which the kit runs unaided: closing is allowed, notices are dropped and
 * the context menu has no rows. The destructor detaches the delegate from the controllers still
 * using it.
 */
#include "platform/kit/KitDelegate.h"

#include "platform/kit/KitController.h"

namespace quillet {

KitDelegate::~KitDelegate()
{
    // Detaching edits m_controllers, so walk a copy.
    const QList<QPointer<KitController>> controllers = m_controllers;
    for (const QPointer<KitController> &controller : controllers) {
        // A controller destroyed earlier reads as null here, and one that has since been given
        // another delegate keeps it.
        if (controller && controller->delegate() == this)
            controller->setDelegate(nullptr);
    }
}

bool KitDelegate::shouldCloseTab(const KitTab &, KitPaneID)
{
    return true;
}

void KitDelegate::tabClosed(KitTabID, KitPaneID) {}

void KitDelegate::tabSelected(const KitTab &, KitPaneID) {}

void KitDelegate::paneSplit(KitPaneID, KitPaneID, KitOrientation) {}

void KitDelegate::paneFocused(KitPaneID) {}

void KitDelegate::dividerMoved(KitSplitID, double) {}

void KitDelegate::tabBarDoubleClicked(KitPaneID) {}

QList<KitTabMenuItem> KitDelegate::contextMenuItems(const KitTab &, KitPaneID)
{
    return {};
}

} // namespace quillet
