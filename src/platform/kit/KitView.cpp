/*
 * Keeps a tree of panes directly in the widget hierarchy: splitters are the inner nodes, panes the
 * leaves, and m_top is the root held by the layout. Lookups and snapshots walk that hierarchy
 * afresh, so there is no second structure to keep in step. Splitting and removing both go through
 * replace, which swaps one node for another under a parent splitter or at the root.
 */
#include "platform/kit/KitView.h"

#include "platform/kit/KitPaneView.h"
#include "platform/kit/KitSplitter.h"

#include <QVBoxLayout>

#include <functional>

namespace quillet {

namespace {

// Calls the visitor for every node below the widget, depth first, parents before children.
void walk(QWidget *node, const std::function<void(QWidget *)> &visit)
{
    visit(node);
    if (auto *splitter = qobject_cast<KitSplitter *>(node)) {
        for (int i = 0; i < splitter->count(); ++i)
            walk(splitter->widget(i), visit);
    }
}

// Every node of the given kind below the widget, depth first.
template<typename Node>
QList<Node *> nodesBelow(QWidget *top)
{
    QList<Node *> result;
    walk(top, [&](QWidget *node) {
        if (auto *match = qobject_cast<Node *>(node))
            result.append(match);
    });
    return result;
}

KitTreeNode snapshotOf(QWidget *node)
{
    // Recurses into exactly two sides, so a splitter must already hold both of its widgets when a
    // snapshot is taken.
    if (auto *splitter = qobject_cast<KitSplitter *>(node)) {
        return KitTreeNode(KitSplitNode{splitter->id(), splitter->kitOrientation(), splitter->fraction(),
                                        std::make_shared<const KitTreeNode>(snapshotOf(splitter->widget(0))),
                                        std::make_shared<const KitTreeNode>(snapshotOf(splitter->widget(1)))});
    }
    // A node that is not a splitter has to be a KitPaneView, because the result is used without a
    // null check.
    auto *pane = qobject_cast<KitPaneView *>(node);
    return KitTreeNode(KitPaneNode{pane->id(), pane->tabs(), pane->currentTab()});
}

} // namespace

KitView::KitView(KitPaneView *firstPane, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_top(firstPane)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(firstPane);
}

QList<KitPaneView *> KitView::panes() const
{
    return nodesBelow<KitPaneView>(m_top);
}

QList<KitSplitter *> KitView::splitters() const
{
    return nodesBelow<KitSplitter>(m_top);
}

KitSplitter *KitView::splitter(KitSplitID id) const
{
    for (KitSplitter *splitter : splitters()) {
        if (splitter->id() == id)
            return splitter;
    }
    return nullptr;
}

KitTreeNode KitView::snapshot() const
{
    return snapshotOf(m_top);
}

void KitView::split(KitPaneView *pane, KitSplitter *splitter, KitPaneView *newPane)
{
    // setSeparatorColor reaches only splitters already in the tree, so a new one takes the
    // remembered colour here.
    splitter->setSeparatorColor(m_separatorColor);
    // The swap comes first because it finds the place through the pane's current parent, which
    // addWidget then changes.
    replace(pane, splitter);
    splitter->addWidget(pane);
    splitter->addWidget(newPane);
    splitter->applyFraction();
}

KitPaneView *KitView::removePane(KitPaneView *pane)
{
    auto *splitter = qobject_cast<KitSplitter *>(pane->parentWidget());
    // A pane at the root has the view as its parent, not a splitter, and is left alone.
    if (!splitter || splitter->count() != 2)
        return nullptr;
    const bool wasFirst = splitter->indexOf(pane) == 0;
    QWidget *sibling = splitter->widget(wasFirst ? 1 : 0);
    replace(splitter, sibling);
    // At the root the layout swap leaves the old splitter a child of the view, so it is hidden
    // until the event loop deletes it. The removed pane is still its child and is deleted with it
    // unless it gets another parent before then.
    splitter->hide();
    splitter->deleteLater();

    // The pane that took the removed one's place: the nearest pane of the other side.
    const QList<KitPaneView *> sidePanes = nodesBelow<KitPaneView>(sibling);
    // In A | (B | C), removing A answers B, the first leaf of the other side. In (A | B) | C,
    // removing C also answers B, the last leaf.
    return wasFirst ? sidePanes.first() : sidePanes.last();
}

void KitView::setSeparatorColor(const QColor &color)
{
    m_separatorColor = color;
    for (KitSplitter *splitter : splitters())
        splitter->setSeparatorColor(color);
}

void KitView::replace(QWidget *old, QWidget *replacement)
{
    if (auto *parentSplitter = qobject_cast<KitSplitter *>(old->parentWidget())) {
        parentSplitter->replaceWidget(parentSplitter->indexOf(old), replacement);
        parentSplitter->applyFraction();
        return;
    }
    // The layout hands back the item that held the old widget, and it is ours to delete.
    delete m_layout->replaceWidget(old, replacement);
    m_top = replacement;
    if (isVisible())
        replacement->show();
}

} // namespace quillet
