/*
 * Carries out pane and tab operations: each finds its pane view by id, changes the widgets and
 * then reports to the delegate. The pane views hold the tabs, their order and the selection, while
 * the two hash tables here only lead from an id to a view or to a tab's pane and last focused
 * widget. Changes that may hide or move content run between parkFocus() and unparkFocus(), so that
 * onFocusChanged() does not mistake the passing focus jumps for the user's. Clicks in a pane go
 * through the same selectTab() and closeTab() as calls from code.
 */
#include "platform/kit/KitController.h"

#include "platform/core/MainThread.h"
#include "platform/kit/KitDelegate.h"
#include "platform/kit/KitPaneView.h"
#include "platform/kit/KitSplitter.h"
#include "platform/kit/KitTabMenu.h"
#include "platform/kit/KitView.h"

#include <QApplication>
#include <QMenu>

#include <cmath>
#include <utility>

namespace quillet {

KitController::KitController(KitConfiguration configuration, QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
{
    requireMainThread("KitController");
    KitPaneView *first = makePane();
    m_view = new KitView(first);
    m_focusedPane = first->id();
    first->setFocusedPane(true);
    // The first pane was made while m_view was still null, so makePane() could not resolve a theme
    // for it; this call colours it.
    setTheme({});
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { onFocusChanged(now); });
}

KitController::~KitController()
{
    // Detach before the widgets go: deleting the view can move the keyboard focus, and neither the
    // delegate nor onFocusChanged() may be reached from a controller being torn down. If a parent
    // deleted the view first, m_view is null and the delete does nothing.
    setDelegate(nullptr);
    disconnect(qApp, nullptr, this, nullptr);
    delete m_view.data();
}

QWidget *KitController::view() const
{
    return m_view;
}

void KitController::setDelegate(KitDelegate *delegate)
{
    if (m_delegate == delegate)
        return;
    // Both ends of the link change together; the delegate's own list is what lets its destructor
    // find this controller.
    if (m_delegate)
        m_delegate->m_controllers.removeAll(this);
    m_delegate = delegate;
    if (m_delegate)
        m_delegate->m_controllers.append(this);
}

void KitController::setContentFactory(ContentFactory factory)
{
    m_contentFactory = std::move(factory);
    if (!m_contentFactory || !m_view)
        return;
    for (KitPaneView *pane : m_view->panes()) {
        for (const KitTab &tab : pane->tabs()) {
            // Content that exists is kept, so a second factory serves only tabs still without any.
            if (!pane->content(tab.id))
                pane->setContent(tab.id, m_contentFactory(tab, pane->id()));
        }
    }
}

void KitController::setEmptyPaneFactory(EmptyPaneFactory factory)
{
    m_emptyPaneFactory = std::move(factory);
    if (!m_emptyPaneFactory || !m_view)
        return;
    // Panes that have tabs get their empty view too, since they may lose their last tab later.
    for (KitPaneView *pane : m_view->panes())
        pane->setEmptyView(m_emptyPaneFactory(pane->id()));
}

QWidget *KitController::contentWidget(KitTabID tab) const
{
    // An unknown tab gives a default TabRecord, so the lookup relies on no pane being registered
    // under a default KitPaneID. The other lookups by tab id work the same way.
    KitPaneView *pane = paneView(m_tabs.value(tab).pane);
    return pane ? pane->content(tab) : nullptr;
}

std::optional<KitTabID> KitController::createTab(const KitNewTab &newTab)
{
    requireMainThread("KitController::createTab");
    KitPaneView *pane = paneView(newTab.pane.value_or(m_focusedPane));
    if (!pane)
        return std::nullopt;
    const KitTab tab{KitTabID::create(), newTab.title, newTab.icon, newTab.isDirty, newTab.isClosable, newTab.isPinned};
    m_tabs.insert(tab.id, TabRecord{pane->id(), {}});

    // The first tab of a pane replaces its empty view, so the page shown changes then too.
    const bool showsNewTab = newTab.select || pane->isEmpty();
    // showsNewTab has to be settled before appendTab(), after which the pane is no longer empty.
    // Parking and unparking both depend on it, which keeps the depth count balanced.
    const QPointer<QWidget> parked = showsNewTab ? parkFocus() : nullptr;
    pane->appendTab(tab, iconFor(tab.icon), nullptr);
    // The record and the tab are in place before the factory runs, so it can already ask the
    // controller about this tab by id.
    if (m_contentFactory)
        pane->setContent(tab.id, m_contentFactory(tab, pane->id()));
    if (showsNewTab) {
        pane->setCurrentTab(tab.id);
        // Focus in another pane returns there. Focus in the content that the new tab now hides
        // goes to the new content instead.
        unparkFocus(parked, pane, false);
    }
    return tab.id;
}

bool KitController::updateTab(KitTabID id, const KitTabChanges &changes)
{
    requireMainThread("KitController::updateTab");
    KitPaneView *pane = paneView(m_tabs.value(id).pane);
    std::optional<KitTab> tab = pane ? pane->tab(id) : std::nullopt;
    if (!tab)
        return false;
    // A property left unset in the changes keeps its present value: with only a title given, icon
    // and flags are written back as they were.
    tab->title = changes.title.value_or(tab->title);
    tab->icon = changes.icon.value_or(tab->icon);
    tab->isDirty = changes.isDirty.value_or(tab->isDirty);
    tab->isClosable = changes.isClosable.value_or(tab->isClosable);
    tab->isPinned = changes.isPinned.value_or(tab->isPinned);
    pane->updateTab(*tab, iconFor(tab->icon));
    return true;
}

bool KitController::selectTab(KitTabID id, KitFocus focus)
{
    requireMainThread("KitController::selectTab");
    KitPaneView *pane = paneView(m_tabs.value(id).pane);
    if (!pane || !pane->tab(id))
        return false;
    const bool moveFocus = focus == KitFocus::Move;
    // The focused pane is switched before the keyboard focus moves, so onFocusChanged() then finds
    // nothing changed and does not report it a second time. The report itself waits until the new
    // tab is showing.
    const bool paneFocusChanged = moveFocus && setFocusedPane(pane->id());
    if (pane->currentTab() != id) {
        const QPointer<QWidget> parked = parkFocus();
        pane->setCurrentTab(id);
        unparkFocus(parked, pane, moveFocus);
    } else if (moveFocus) {
        focusContent(pane);
    }
    if (paneFocusChanged)
        reportPaneFocused(pane->id());
    if (m_delegate) {
        if (const std::optional<KitTab> tab = pane->tab(id))
            m_delegate->tabSelected(*tab, pane->id());
    }
    return true;
}

bool KitController::closeTab(KitTabID id)
{
    requireMainThread("KitController::closeTab");
    const std::optional<KitTab> tab = this->tab(id);
    if (!tab)
        return false;
    const KitPaneID paneID = m_tabs.value(id).pane;
    if (m_delegate && !m_delegate->shouldCloseTab(*tab, paneID))
        return false;
    // The delegate may have run an event loop (a modal alert) in which the tab went away.
    KitPaneView *pane = paneView(paneID);
    if (!pane || !pane->tab(id))
        return false;

    // Taken before takeTab(), which changes the selection; both values decide further down which
    // notices are due.
    const bool wasSelected = pane->currentTab() == id;
    const KitPaneID focusedBefore = m_focusedPane;
    const QPointer<QWidget> parked = parkFocus();
    QWidget *content = pane->takeTab(id);
    m_tabs.remove(id);
    // Empty when a background tab closed or the pane has no tabs left; no tabSelected() follows
    // then.
    const std::optional<KitTabID> newSelection = wasSelected ? pane->currentTab() : std::nullopt;
    KitPaneView *fallback = pane;
    if (pane->isEmpty() && !m_configuration.keepsEmptyPanes && m_panes.size() > 1) {
        if (KitPaneView *neighbour = m_view->removePane(pane)) {
            m_panes.remove(paneID);
            // The removed pane is already out of m_panes, so setFocusedPane() only marks the
            // neighbour and does not touch the old view. The delegate hears of it below, once the
            // focus has settled.
            if (m_focusedPane == paneID)
                setFocusedPane(neighbour->id());
            // This is the neighbour only if the closed pane was the focused one. If pane A is
            // focused and the last tab of B closes, the fallback is A, even when B's neighbour is
            // C.
            fallback = paneView(m_focusedPane);
        }
    }
    unparkFocus(parked, fallback, false);

    if (m_delegate)
        m_delegate->tabClosed(id, paneID);
    // The pane's new selected tab, unless the delegate closed or replaced it meanwhile.
    if (const std::optional<KitTab> selected = selectedTab(paneID); m_delegate && newSelection && selected
                                                                      && selected->id == *newSelection) {
        m_delegate->tabSelected(*selected, paneID);
    }
    // The delegate calls above may have moved the focus or removed panes, so the current state is
    // compared with the one at the start. Closing the last tab of a focused pane that then
    // disappears gives tabClosed() followed by paneFocused(), without tabSelected().
    if (m_focusedPane != focusedBefore && m_panes.contains(m_focusedPane))
        reportPaneFocused(m_focusedPane);
    // Deferred, because the close may have been started by a widget inside this content whose
    // handler is still running.
    if (content)
        content->deleteLater();
    return true;
}

void KitController::selectNextTab()
{
    selectNeighbourTab(1);
}

void KitController::selectPreviousTab()
{
    selectNeighbourTab(-1);
}

void KitController::selectNeighbourTab(int step)
{
    requireMainThread("KitController::selectNeighbourTab");
    KitPaneView *pane = paneView(m_focusedPane);
    if (!pane)
        return;
    const QList<KitTabID> ids = pane->tabIDs();
    const std::optional<KitTabID> current = pane->currentTab();
    if (ids.size() < 2 || !current)
        return;
    // Adding the size keeps the left operand from going negative. With three tabs, stepping back
    // from index 0 gives (0 - 1 + 3) % 3 = 2, and stepping forward from 2 gives (2 + 1 + 3) % 3 =
    // 0.
    const qsizetype next = (ids.indexOf(*current) + step + ids.size()) % ids.size();
    selectTab(ids.at(next), KitFocus::Move);
}

std::optional<KitTab> KitController::tab(KitTabID id) const
{
    KitPaneView *pane = paneView(m_tabs.value(id).pane);
    return pane ? pane->tab(id) : std::nullopt;
}

std::optional<KitPaneID> KitController::paneOf(KitTabID id) const
{
    const auto it = m_tabs.constFind(id);
    if (it == m_tabs.cend())
        return std::nullopt;
    return it->pane;
}

QList<KitTab> KitController::tabs(KitPaneID pane) const
{
    KitPaneView *view = paneView(pane);
    return view ? view->tabs() : QList<KitTab>();
}

std::optional<KitTab> KitController::selectedTab(KitPaneID pane) const
{
    KitPaneView *view = paneView(pane);
    const std::optional<KitTabID> current = view ? view->currentTab() : std::nullopt;
    return current ? view->tab(*current) : std::nullopt;
}

QList<KitTabID> KitController::allTabIDs() const
{
    QList<KitTabID> ids;
    if (m_view) {
        // The order comes from the view's tree, since iterating m_panes or m_tabs would give an
        // arbitrary hash order.
        for (KitPaneView *pane : m_view->panes())
            ids.append(pane->tabIDs());
    }
    return ids;
}

QList<KitPaneID> KitController::panes() const
{
    QList<KitPaneID> ids;
    if (m_view) {
        for (KitPaneView *pane : m_view->panes())
            ids.append(pane->id());
    }
    return ids;
}

bool KitController::focusPane(KitPaneID id)
{
    requireMainThread("KitController::focusPane");
    KitPaneView *pane = paneView(id);
    if (!pane)
        return false;
    const bool changed = setFocusedPane(id);
    // Done even for the pane that is already focused, to bring the keyboard back into it; only a
    // real change is reported.
    focusContent(pane);
    if (changed)
        reportPaneFocused(id);
    return true;
}

std::optional<KitPaneID> KitController::splitPane(KitPaneID id, KitOrientation orientation)
{
    requireMainThread("KitController::splitPane");
    KitPaneView *pane = paneView(id);
    if (!pane || !m_view)
        return std::nullopt;
    KitPaneView *newPane = makePane();
    // Kept apart from the view, because the delegate may fill and empty the new pane during
    // paneSplit(), which can remove it before the id is returned.
    const KitPaneID newID = newPane->id();
    // Splitting can give the existing pane a new parent, which would cost its content the focus.
    // No fallback is needed afterwards, as the content that had the focus is still shown.
    const QPointer<QWidget> parked = parkFocus();
    auto *splitter = new KitSplitter(KitSplitID::create(), orientation);
    connect(splitter, &KitSplitter::dividerDragged, this, [this, splitID = splitter->id()](double position) {
        if (m_delegate)
            m_delegate->dividerMoved(splitID, position);
    });
    m_view->split(pane, splitter, newPane);
    unparkFocus(parked, nullptr, false);
    if (m_delegate)
        m_delegate->paneSplit(id, newID, orientation);
    return newID;
}

KitTreeNode KitController::treeSnapshot() const
{
    return m_view ? m_view->snapshot() : KitTreeNode(KitPaneNode{});
}

bool KitController::setDividerPosition(KitSplitID split, double position)
{
    requireMainThread("KitController::setDividerPosition");
    KitSplitter *splitter = m_view ? m_view->splitter(split) : nullptr;
    // NaN fails every comparison, so clamping to a range would not stop it.
    if (!splitter || std::isnan(position))
        return false;
    splitter->setFraction(position);
    return true;
}

void KitController::setTheme(const KitTheme &theme)
{
    // The theme is stored as given and resolved against the palette each time it is applied, so
    // theme() answers what the caller set and later panes resolve it for themselves.
    m_theme = theme;
    if (!m_view)
        return;
    const KitTheme resolved = theme.resolved(m_view->palette());
    for (KitPaneView *pane : m_view->panes())
        pane->setTheme(resolved);
    m_view->setSeparatorColor(resolved.separator);
}

KitPaneView *KitController::paneView(KitPaneID id) const
{
    // Null for an unknown id and for a view already destroyed; callers treat both as no such pane.
    return m_panes.value(id).data();
}

KitPaneView *KitController::makePane()
{
    auto *pane = new KitPaneView(KitPaneID::create(), m_configuration.tabBarHeight);
    const KitPaneID id = pane->id();
    m_panes.insert(id, pane);
    if (m_emptyPaneFactory)
        pane->setEmptyView(m_emptyPaneFactory(id));
    if (m_view)
        pane->setTheme(m_theme.resolved(m_view->palette()));

    connect(pane, &KitPaneView::tabClicked, this, [this](KitTabID tab) { selectTab(tab, KitFocus::Move); });
    connect(pane, &KitPaneView::closeRequested, this, [this](KitTabID tab) { closeTab(tab); });
    connect(pane, &KitPaneView::contextMenuRequested, this, &KitController::showContextMenu);
    // The handlers capture the id and look the pane up when they run.
    connect(pane, &KitPaneView::barDoubleClicked, this, [this, id] {
        if (m_delegate)
            m_delegate->tabBarDoubleClicked(id);
    });
    connect(pane, &KitPaneView::clickedWithoutFocus, this, [this, id] {
        // Moving the keyboard focus is enough: onFocusChanged() then makes this the focused pane
        // and reports it.
        if (KitPaneView *p = paneView(id))
            focusContent(p);
    });
    return pane;
}

QIcon KitController::iconFor(const QString &name) const
{
    // Calling an empty std::function would throw, so a configuration without a lookup gives blank
    // icons.
    if (name.isEmpty() || !m_configuration.iconForName)
        return {};
    return m_configuration.iconForName(name);
}

bool KitController::setFocusedPane(KitPaneID id)
{
    // The result tells the caller whether a paneFocused() report is due; reporting is left to the
    // caller so that it can finish its widget changes first.
    if (m_focusedPane == id)
        return false;
    if (KitPaneView *old = paneView(m_focusedPane))
        old->setFocusedPane(false);
    m_focusedPane = id;
    if (KitPaneView *pane = paneView(id))
        pane->setFocusedPane(true);
    return true;
}

void KitController::reportPaneFocused(KitPaneID pane)
{
    if (m_delegate)
        m_delegate->paneFocused(pane);
}

void KitController::focusContent(KitPaneView *pane)
{
    QWidget *page = pane->visibleWidget();
    if (const std::optional<KitTabID> current = pane->currentTab()) {
        QWidget *last = m_tabs.value(*current).lastFocus;
        // The remembered widget must still be inside the page, enabled and not hidden there;
        // otherwise the page itself gets the focus. isVisibleTo() judges as if the page were
        // shown, so this also works before the window appears.
        if (last && page && page->isAncestorOf(last) && last->isEnabled() && last->isVisibleTo(page)) {
            last->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (page)
        page->setFocus(Qt::OtherFocusReason);
    else
        pane->setFocus(Qt::OtherFocusReason);
}

bool KitController::hasFocusInside(const QWidget *widget) const
{
    // The window's own focus widget is used because it is known even while the window is inactive,
    // when the application has none.
    const QWidget *focused = widget ? widget->window()->focusWidget() : nullptr;
    return focused && (focused == widget || widget->isAncestorOf(focused));
}

// Widgets that are hidden or moved to another parent hand their keyboard focus to whatever
// comes next in the focus chain, which may be in another pane. So while the kit changes its
// widgets, focus that is inside the kit waits on the kit's own widget.
QPointer<QWidget> KitController::parkFocus()
{
    // Raised before the early return, so every call needs its unparkFocus(), even when the result
    // is null. A count rather than a flag lets such pairs nest.
    ++m_focusParkingDepth;
    if (!m_view || !hasFocusInside(m_view))
        return nullptr;
    QPointer<QWidget> focused = m_view->window()->focusWidget();
    if (focused != m_view)
        m_view->setFocus(Qt::OtherFocusReason);
    return focused;
}

// Ends parking: the focus goes into the fallback pane when asked, else back where it was when
// that widget is still shown, else into the fallback pane. Focus outside the kit stays there.
void KitController::unparkFocus(const QPointer<QWidget> &parked, KitPaneView *fallback, bool moveIntoFallback)
{
    // Lowered before the focus moves, so that onFocusChanged() sees the final move and records it
    // as the tab's last focus.
    --m_focusParkingDepth;
    if (moveIntoFallback && fallback) {
        focusContent(fallback);
        return;
    }
    if (!parked)
        return;
    if (parked != m_view && m_view && m_view->isAncestorOf(parked) && parked->isVisibleTo(m_view))
        parked->setFocus(Qt::OtherFocusReason);
    else if (fallback)
        focusContent(fallback);
}

void KitController::onFocusChanged(QWidget *now)
{
    // A null widget means the application has lost the focus; the focused pane stays as it was.
    if (m_focusParkingDepth > 0 || !now || !m_view || !m_view->isAncestorOf(now))
        return;
    KitPaneView *pane = nullptr;
    for (QWidget *w = now; w && w != m_view; w = w->parentWidget()) {
        pane = qobject_cast<KitPaneView *>(w);
        if (pane)
            break;
    }
    // The nearest pane above the widget may belong to another kit placed inside a tab's content,
    // or may already be removed; neither is this controller's to focus.
    if (!pane || paneView(pane->id()) != pane)
        return;
    // Recorded even when the pane was focused already, for focusContent() to return to later.
    if (const std::optional<KitTabID> tab = pane->tabContaining(now))
        m_tabs[*tab].lastFocus = now;
    if (setFocusedPane(pane->id()))
        reportPaneFocused(pane->id());
}

void KitController::showContextMenu(KitTabID id, const QPoint &globalPosition)
{
    const std::optional<KitTab> tab = this->tab(id);
    KitPaneView *pane = paneView(m_tabs.value(id).pane);
    if (!m_delegate || !tab || !pane)
        return;
    const QList<KitTabMenuItem> items = m_delegate->contextMenuItems(*tab, pane->id());
    if (items.isEmpty())
        return;
    QMenu *menu = makeKitTabMenu(items, m_configuration.iconForName, pane);
    // Deleted once the chosen row has run: the action fires before the deferred deletion.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // Unlike exec(), popup() returns at once, so the menu has to outlive this call.
    menu->popup(globalPosition);
}

} // namespace quillet
