#pragma once

#include "platform/kit/KitIdentifier.h"
#include "platform/kit/KitTab.h"
#include "platform/kit/KitTheme.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedWidget;

namespace quillet {

class KitTabBar;

// One pane: a tab bar over a stack that shows the selected tab's content, or the empty view
// while the pane has no tab. Contents of unselected tabs stay in the stack, hidden and alive.
// The pane changes its tabs only when told to; gestures on it come out as signals for the
// controller.
class KitPaneView final : public QWidget
{
    Q_OBJECT

public:
    KitPaneView(KitPaneID id, int tabBarHeight, QWidget *parent = nullptr);

    KitPaneID id() const { return m_id; }
    KitTabBar *tabBar() const { return m_tabBar; }

    // The tabs in bar order.
    QList<KitTabID> tabIDs() const;
    QList<KitTab> tabs() const;
    std::optional<KitTab> tab(KitTabID id) const;
    // The tab whose page the pane shows. A click on the bar marks another tab there at once, but
    // the page changes only with setCurrentTab().
    std::optional<KitTabID> currentTab() const { return m_current; }
    bool isEmpty() const;

    // Adds the tab at the end of the bar, without making it current unless it is the only one.
    // A null content shows a blank page until setContent().
    void appendTab(const KitTab &tab, const QIcon &icon, QWidget *content);
    void updateTab(const KitTab &tab, const QIcon &icon);
    // Removes the tab. When it was current, its right neighbour becomes current, else its left
    // one. Returns its content, hidden and still a child of the pane, or null for a blank page.
    QWidget *takeTab(KitTabID id);
    void setCurrentTab(KitTabID id);

    // The content of a tab; null while it shows a blank page.
    QWidget *content(KitTabID id) const;
    void setContent(KitTabID id, QWidget *content);
    // What the pane shows now: the current tab's page, or the empty view.
    QWidget *visibleWidget() const;
    void setEmptyView(QWidget *view);
    // The tab whose page holds the widget.
    std::optional<KitTabID> tabContaining(const QWidget *widget) const;

    void setTheme(const KitTheme &resolvedTheme);
    void setFocusedPane(bool focused);

Q_SIGNALS:
    // The user made a tab current on the bar (click, wheel).
    void tabClicked(KitTabID id);
    void closeRequested(KitTabID id);
    void contextMenuRequested(KitTabID id, const QPoint &globalPosition);
    void barDoubleClicked();
    // A click landed on a part of the pane that takes no keyboard focus itself (the bar, a label).
    void clickedWithoutFocus();

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    struct Page
    {
        QPointer<QWidget> widget;
        bool isBlank = false;
    };

    void showCurrentPage();
    static QWidget *makeBlankPage();

    KitPaneID m_id;
    KitTabBar *m_tabBar;
    QStackedWidget *m_stack;
    QPointer<QWidget> m_emptyView;
    QHash<KitTabID, Page> m_pages;
    std::optional<KitTabID> m_current;
};

} // namespace quillet
