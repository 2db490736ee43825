#pragma once

#include "platform/kit/KitIdentifier.h"
#include "platform/kit/KitTreeNode.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace quillet {

class KitPaneView;
class KitSplitter;

// The widget of the whole kit: a tree of nested splitters with a pane at every leaf. It keeps
// the shape of the tree; what the panes hold is the controller's business.
class KitView final : public QWidget
{
    Q_OBJECT

public:
    // Starts with the given pane as the whole tree.
    explicit KitView(KitPaneView *firstPane, QWidget *parent = nullptr);

    // Every pane, depth first: the first side of each split before its second.
    QList<KitPaneView *> panes() const;
    KitSplitter *splitter(KitSplitID id) const;
    KitTreeNode snapshot() const;

    // Puts the splitter where the pane is, with the pane as its first side and the new pane as
    // its second.
    void split(KitPaneView *pane, KitSplitter *splitter, KitPaneView *newPane);
    // Takes the pane out; the other side of its split takes the split's place. Answers the
    // pane that was next to it, or null (and does nothing) when it is the only pane.
    KitPaneView *removePane(KitPaneView *pane);

    void setSeparatorColor(const QColor &color);

private:
    void replace(QWidget *old, QWidget *replacement);
    QList<KitSplitter *> splitters() const;

    QVBoxLayout *m_layout;
    QWidget *m_top;
    QColor m_separatorColor;
};

} // namespace quillet
