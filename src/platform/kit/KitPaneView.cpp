/*
 * Keeps a tab bar and a stack of pages in step, joined by tab id: the bar holds order and
 * selection, m_pages maps an id to its widget, and m_current is the tab whose page is shown.
 * Adding, removing or selecting a tab in code runs with the bar's signals blocked and ends in
 * showCurrentPage(), which picks the page from the bar's current index. A user's click takes the
 * other way out, as tabClicked, and the page waits for setCurrentTab(). The bar speaks in indices,
 * which shift as tabs come and go, so they are turned into ids before they leave the pane.
 */
#include "platform/kit/KitPaneView.h"

#include "platform/kit/KitTabBar.h"

#include <QFocusEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Small enough for several panes in a 320-pixel-wide window, large enough to stay usable.
constexpr int MinimumPaneWidth = 100;
constexpr int MinimumContentHeight = 40;

} // namespace

KitPaneView::KitPaneView(KitPaneID id, int tabBarHeight, QWidget *parent)
    : QWidget(parent)
    , m_id(id)
    , m_tabBar(new KitTabBar(tabBarHeight, this))
    , m_stack(new QStackedWidget(this))
    , m_emptyView(makeBlankPage())
{
    // A click on the bar or on a part of the content that takes no focus lands here
    // (focusInEvent), so the pane becomes focused wherever it is clicked.
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(MinimumPaneWidth, tabBarHeight + MinimumContentHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabBar);
    // The stretch gives the stack all the height that the fixed-height bar leaves.
    layout->addWidget(m_stack, 1);
    // The blank view was made without a parent; the stack becomes its owner here.
    m_stack->addWidget(m_emptyView);

    // QTabBar reports index -1 when its last tab goes, and kitTab() has no entry for that.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0)
            Q_EMIT tabClicked(m_tabBar->kitTab(index).id);
    });
    connect(m_tabBar, &KitTabBar::closeRequested, this,
            [this](int index) { Q_EMIT closeRequested(m_tabBar->kitTab(index).id); });
    connect(m_tabBar, &KitTabBar::contextMenuRequested, this, [this](int index, const QPoint &position) {
        Q_EMIT contextMenuRequested(m_tabBar->kitTab(index).id, position);
    });
    connect(m_tabBar, &KitTabBar::emptyAreaDoubleClicked, this, &KitPaneView::barDoubleClicked);
}

QList<KitTabID> KitPaneView::tabIDs() const
{
    QList<KitTabID> ids;
    ids.reserve(m_tabBar->count());
    for (int i = 0; i < m_tabBar->count(); ++i)
        ids.append(m_tabBar->kitTab(i).id);
    return ids;
}

QList<KitTab> KitPaneView::tabs() const
{
    QList<KitTab> result;
    result.reserve(m_tabBar->count());
    for (int i = 0; i < m_tabBar->count(); ++i)
        result.append(m_tabBar->kitTab(i));
    return result;
}

std::optional<KitTab> KitPaneView::tab(KitTabID id) const
{
    const int index = m_tabBar->indexOf(id);
    if (index < 0)
        return std::nullopt;
    return m_tabBar->kitTab(index);
}

bool KitPaneView::isEmpty() const
{
    return m_tabBar->count() == 0;
}

void KitPaneView::appendTab(const KitTab &tab, const QIcon &icon, QWidget *content)
{
    // isBlank marks a page the pane made itself: takeTab() deletes such a page, but hands real
    // content back.
    Page page{content ? content : makeBlankPage(), content == nullptr};
    m_stack->addWidget(page.widget);
    m_pages.insert(tab.id, page);
    {
        // QTabBar makes its first tab current by itself; that is no click of the user.
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->appendTab(tab, icon);
    }
    // For a first tab the bar's index has gone from -1 to 0, so this replaces the empty view.
    showCurrentPage();
}

void KitPaneView::updateTab(const KitTab &tab, const QIcon &icon)
{
    const int index = m_tabBar->indexOf(tab.id);
    if (index >= 0)
        m_tabBar->setTab(index, tab, icon);
}

QWidget *KitPaneView::takeTab(KitTabID id)
{
    const int index = m_tabBar->indexOf(id);
    if (index < 0)
        return nullptr;
    {
        // Removing the current tab makes the bar choose a neighbour, which would otherwise go out
        // as tabClicked.
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->removeTabAt(index);
    }
    const Page page = m_pages.take(id);
    // The stack moves to the next page, or the empty view, before the old page is taken out of it
    // below.
    showCurrentPage();
    // The QPointer is null when the content was destroyed elsewhere; the tab is gone all the same.
    if (!page.widget)
        return nullptr;
    // This neither deletes the widget nor changes its parent, so the caller has to reparent
    // content it wants to outlive the pane.
    m_stack->removeWidget(page.widget);
    page.widget->hide();
    if (page.isBlank) {
        delete page.widget;
        return nullptr;
    }
    return page.widget;
}

void KitPaneView::setCurrentTab(KitTabID id)
{
    const int index = m_tabBar->indexOf(id);
    if (index < 0)
        return;
    {
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->setCurrentIndex(index);
    }
    // Needed even if the index did not change: after a click the bar is already on this tab and
    // only the page lags behind.
    showCurrentPage();
}

QWidget *KitPaneView::content(KitTabID id) const
{
    const auto it = m_pages.constFind(id);
    return it == m_pages.cend() || it->isBlank ? nullptr : it->widget.data();
}

// Replaces a tab's page and destroys the old widget, real content as well as a blank page. An
// unknown id, a null content or the widget already in place changes nothing.
void KitPaneView::setContent(KitTabID id, QWidget *content)
{
    const auto it = m_pages.find(id);
    if (it == m_pages.end() || !content || it->widget == content)
        return;
    QWidget *old = it->widget;
    const bool wasShown = m_stack->currentWidget() == old;
    // Takes the old page's place in the stack, or the end when the old widget no longer exists.
    m_stack->insertWidget(old ? m_stack->indexOf(old) : m_stack->count(), content);
    *it = Page{content, false};
    // Switched before the old page is removed, so the stack never has to pick a substitute.
    if (wasShown)
        m_stack->setCurrentWidget(content);
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
}

QWidget *KitPaneView::visibleWidget() const
{
    return m_stack->currentWidget();
}

// The pane takes ownership of the new view and deletes the previous one; null or the same view is
// ignored.
void KitPaneView::setEmptyView(QWidget *view)
{
    if (!view || view == m_emptyView)
        return;
    QWidget *old = m_emptyView;
    m_emptyView = view;
    m_stack->insertWidget(0, view);
    // Shown before the old one goes, so the stack does not show some other page meanwhile.
    showCurrentPage();
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
}

// Asks each page in turn whether it is the widget or an ancestor of it. isAncestorOf() stops at
// window borders, so a widget in a separate dialog belongs to no tab.
std::optional<KitTabID> KitPaneView::tabContaining(const QWidget *widget) const
{
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        if (it->widget && (it->widget == widget || it->widget->isAncestorOf(widget)))
            return it.key();
    }
    return std::nullopt;
}

void KitPaneView::setTheme(const KitTheme &resolvedTheme)
{
    m_tabBar->setTheme(resolvedTheme);
}

void KitPaneView::setFocusedPane(bool focused)
{
    m_tabBar->setFocusedPane(focused);
}

void KitPaneView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Focus that arrives by keyboard or by setFocus() is no click and is not reported.
    if (event->reason() == Qt::MouseFocusReason)
        Q_EMIT clickedWithoutFocus();
}

// The one place that sets m_current. If the page's widget has been destroyed, the stack stays as
// it is.
void KitPaneView::showCurrentPage()
{
    const int index = m_tabBar->currentIndex();
    m_current = index < 0 ? std::nullopt : std::optional(m_tabBar->kitTab(index).id);
    QWidget *page = m_current ? m_pages.value(*m_current).widget.data() : m_emptyView.data();
    if (page && m_stack->currentWidget() != page)
        m_stack->setCurrentWidget(page);
}

QWidget *KitPaneView::makeBlankPage()
{
    return new QWidget;
}

} // namespace quillet
