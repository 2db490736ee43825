#pragma once

#include "platform/kit/KitConfiguration.h"
#include "platform/kit/KitIdentifier.h"
#include "platform/kit/KitOrientation.h"
#include "platform/kit/KitTab.h"
#include "platform/kit/KitTheme.h"
#include "platform/kit/KitTreeNode.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace quillet {

class KitDelegate;
class KitPaneView;
class KitView;

// Whether selecting a tab takes the keyboard there.
enum class KitFocus {
    // The tab's pane becomes the focused pane and the tab's content gets the keyboard focus.
    Move,
    // Only the pane's selected tab changes; the focused pane stays. The keyboard focus stays
    // where it is, unless it was in the content that the selection hides: then it passes to the
    // newly selected content.
    Keep,
};

// The split-pane and tab-bar kit: panes in nested splitters, each with a tab bar and the content
// of its selected tab. Callers create, select, update and close tabs by id; the kit reports
// what happens, and asks before a tab closes, through its KitDelegate.
//
// Guarantees:
// - createTab() adds the tab at the end of its pane's tab bar; unless asked not to, the tab
//   becomes that pane's selected tab, without a tabSelected() call.
// - A tab created without a pane goes to the focused pane.
// - The kit starts with one empty pane, which is focused. There is always a pane and always a
//   focused pane: closing the last tab of a pane removes the pane (its split gives way to the
//   other side), except for the last pane, which stays, empty; with keepsEmptyPanes every pane
//   stays.
// - splitPane() keeps the split pane as the first side and adds the new, empty pane as the
//   second, at divider position 0.5. A split does not move the focus.
// - panes(), allTabIDs() and the tree snapshot list panes depth first, the first side of every
//   split before the second.
// - Delegate calls are synchronous and on the main thread: when an operation returns, the
//   delegate has answered and has been told. Every operation must be called on the main thread.
// - The tree snapshot carries each split's divider position as the first side's share (0...1).
//   A position set before the view is shown, or kept while it is resized, is what the view
//   shows; dragging the divider changes it.
// - Every tab's content stays alive while its tab exists: hidden, not destroyed, while another
//   tab of its pane is selected. It is deleted only after its tab closed.
// - Keyboard focus moves into a tab's content only when the tab is selected with KitFocus::Move
//   (also the next and previous tab), its pane is focused with focusPane(), the user clicks in
//   the pane, or the content that had the focus is hidden by a change of its own pane. Beyond
//   that, creating and updating tabs and changes in other panes leave it where it is.
class KitController final : public QObject
{
    Q_OBJECT

public:
    // Builds the content widget of a tab, once per tab, when the tab is already in its pane;
    // the kit owns what it returns. Give the content a focus proxy to send the keyboard focus to
    // a widget inside it.
    using ContentFactory = std::function<QWidget *(const KitTab &tab, KitPaneID pane)>;
    // Builds what a pane without tabs shows, once per pane.
    using EmptyPaneFactory = std::function<QWidget *(KitPaneID pane)>;

    explicit KitController(KitConfiguration configuration = {}, QObject *parent = nullptr);
    ~KitController() override;

    // The widget of the whole kit, to be placed in a window. It belongs to the controller, which
    // deletes it unless a parent deleted it first.
    QWidget *view() const;
    const KitConfiguration &configuration() const { return m_configuration; }

    // Held weakly; a destroyed delegate detaches itself.
    KitDelegate *delegate() const { return m_delegate; }
    void setDelegate(KitDelegate *delegate);

    // Set once, typically by the view that hosts the kit. Tabs created before get their
    // content when the factory is set; until then they show a blank page.
    void setContentFactory(ContentFactory factory);
    void setEmptyPaneFactory(EmptyPaneFactory factory);
    // The content of a tab, or null (no such tab, or no factory yet).
    QWidget *contentWidget(KitTabID tab) const;

    // Tabs.
    // Creates a tab as described; none when the given pane does not exist.
    std::optional<KitTabID> createTab(const KitNewTab &tab);
    // Changes the given properties; never moves the selection or the focus. False for an
    // unknown tab.
    bool updateTab(KitTabID tab, const KitTabChanges &changes);
    // Makes the tab its pane's selected tab and reports it with tabSelected(), even when it was
    // selected already. False for an unknown tab.
    bool selectTab(KitTabID tab, KitFocus focus = KitFocus::Move);
    // Asks shouldCloseTab(); when allowed, removes the tab and reports tabClosed(), then the
    // newly selected tab of the pane with tabSelected() and a new focused pane with
    // paneFocused(). Closes tabs that are not closable too. True when the tab was closed.
    bool closeTab(KitTabID tab);
    // The tab after or before the selected tab of the focused pane, wrapping around.
    void selectNextTab();
    void selectPreviousTab();

    std::optional<KitTab> tab(KitTabID tab) const;
    std::optional<KitPaneID> paneOf(KitTabID tab) const;
    // The tabs of a pane in tab-bar order; empty for an unknown pane.
    QList<KitTab> tabs(KitPaneID pane) const;
    std::optional<KitTab> selectedTab(KitPaneID pane) const;
    // Every tab: the panes depth first, each pane's tabs in tab-bar order.
    QList<KitTabID> allTabIDs() const;

    // Panes.
    QList<KitPaneID> panes() const;
    KitPaneID focusedPane() const { return m_focusedPane; }
    // Makes the pane the focused pane and gives its selected tab's content the keyboard focus.
    // False for an unknown pane.
    bool focusPane(KitPaneID pane);
    // Splits the pane and reports paneSplit(); answers the new pane, or none for an unknown pane.
    std::optional<KitPaneID> splitPane(KitPaneID pane, KitOrientation orientation);

    // Layout.
    KitTreeNode treeSnapshot() const;
    // Sets a split's divider position (the first side's share, clamped to 0...1). False for an
    // unknown split or a position that is not a number.
    bool setDividerPosition(KitSplitID split, double position);

    KitTheme theme() const { return m_theme; }
    void setTheme(const KitTheme &theme);

private:
    struct TabRecord
    {
        KitPaneID pane;
        // The widget in the tab's content that last had the keyboard focus.
        QPointer<QWidget> lastFocus;
    };

    KitPaneView *paneView(KitPaneID id) const;
    KitPaneView *makePane();
    QIcon iconFor(const QString &name) const;

    bool setFocusedPane(KitPaneID pane);
    void reportPaneFocused(KitPaneID pane);
    void focusContent(KitPaneView *pane);
    bool hasFocusInside(const QWidget *widget) const;
    QPointer<QWidget> parkFocus();
    void unparkFocus(const QPointer<QWidget> &parked, KitPaneView *fallback, bool moveIntoFallback);
    void onFocusChanged(QWidget *now);

    void selectNeighbourTab(int step);
    void showContextMenu(KitTabID tab, const QPoint &globalPosition);

    KitConfiguration m_configuration;
    QPointer<KitView> m_view;
    QHash<KitPaneID, QPointer<KitPaneView>> m_panes;
    QHash<KitTabID, TabRecord> m_tabs;
    KitPaneID m_focusedPane;
    KitDelegate *m_delegate = nullptr;
    ContentFactory m_contentFactory;
    EmptyPaneFactory m_emptyPaneFactory;
    KitTheme m_theme;
    // While above zero, focus changes are the kit's own moves and do not change the focused pane.
    int m_focusParkingDepth = 0;
};

} // namespace quillet
