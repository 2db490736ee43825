/*
 * Turns what a kit does into text that tests can compare. The delegate appends a line for each
 * callback, using name functions that the fixture hands it, and then runs the test's hook if there
 * is one. The fixture keeps the tables from IDs to names: add() fills in a tab once it is created,
 * and a pane gets its number when it is first asked for. describe() writes a whole tree on one
 * line.
 */
#include "KitFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace quillet::test {

bool RecordingDelegate::shouldCloseTab(const KitTab &tab, KitPaneID)
{
    events.append(QStringLiteral("shouldClose ") + tab.title);
    // Matches by title, so all tabs with a listed title are refused.
    return !refuseToClose.contains(tab.title);
}

// Receives an ID and no tab, so the name comes from the fixture's table, which keeps closed tabs.
// A renamed tab still appears under the title it was added with.
void RecordingDelegate::tabClosed(KitTabID tab, KitPaneID pane)
{
    events.append(QStringLiteral("closed %1 in %2").arg(tabName(tab), paneName(pane)));
    if (onTabClosed)
        onTabClosed(tab);
}

void RecordingDelegate::tabSelected(const KitTab &tab, KitPaneID pane)
{
    events.append(QStringLiteral("selected %1 in %2").arg(tab.title, paneName(pane)));
}

void RecordingDelegate::paneSplit(KitPaneID pane, KitPaneID newPane, KitOrientation orientation)
{
    events.append(QStringLiteral("split %1 %2 %3").arg(paneName(pane), paneName(newPane), kitOrientationName(orientation)));
    // Runs after the line is written, so events caused by the hook are recorded below the split.
    if (onPaneSplit)
        onPaneSplit(newPane);
}

void RecordingDelegate::paneFocused(KitPaneID pane)
{
    events.append(QStringLiteral("focused ") + paneName(pane));
}

void RecordingDelegate::dividerMoved(KitSplitID, double position)
{
    events.append(QStringLiteral("divider %1").arg(position, 0, 'f', 2));
}

void RecordingDelegate::tabBarDoubleClicked(KitPaneID pane)
{
    events.append(QStringLiteral("doubleClicked ") + paneName(pane));
}

QList<KitTabMenuItem> RecordingDelegate::contextMenuItems(const KitTab &tab, KitPaneID)
{
    events.append(QStringLiteral("menu ") + tab.title);
    return menuItems;
}

KitFixture::KitFixture(KitConfiguration configuration)
    : kit(std::move(configuration))
{
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(kit.view());
    delegate.tabName = [this](KitTabID tab) { return name(tab); };
    delegate.paneName = [this](KitPaneID pane) { return name(pane); };
    // Gives the starting pane its number now, so that it is pane0 whichever pane a test asks about
    // first.
    name(kit.focusedPane());
    // Set after the name functions, which the callbacks call without checking them.
    kit.setDelegate(&delegate);
    kit.setContentFactory([](const KitTab &tab, KitPaneID) {
        auto *edit = new QLineEdit(tab.title);
        edit->setObjectName(tab.title);
        return edit;
    });
}

KitFixture::~KitFixture()
{
    // The kit's widget lives in the window, which goes first; take it out so the kit deletes it.
    kit.view()->setParent(nullptr);
}

KitTabID KitFixture::add(const QString &title, std::optional<KitPaneID> pane, bool select)
{
    KitNewTab newTab(title);
    newTab.pane = pane;
    newTab.select = select;
    const std::optional<KitTabID> id = kit.createTab(newTab);
    EXPECT_TRUE(id.has_value()) << qPrintable(title);
    // EXPECT does not end the test, so a failed creation returns a default ID.
    if (!id)
        return {};
    // Entered after createTab() returns; a callback during that call would see "?" as the name.
    m_tabNames.insert(*id, title);
    return *id;
}

KitPaneID KitFixture::split(KitPaneID pane, KitOrientation orientation)
{
    const std::optional<KitPaneID> newPane = kit.splitPane(pane, orientation);
    EXPECT_TRUE(newPane.has_value());
    return newPane.value_or(KitPaneID());
}

void KitFixture::show(int width, int height)
{
    window.resize(width, height);
    window.show();
    window.activateWindow();
    // A failed ASSERT leaves this function only; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

QString KitFixture::name(KitPaneID pane)
{
    // The size is read before the insertion, so the first pane gets 0. Entries are not removed, so
    // a number is not used twice.
    if (!m_paneNames.contains(pane))
        m_paneNames.insert(pane, QStringLiteral("pane%1").arg(m_paneNames.size()));
    return m_paneNames.value(pane);
}

QStringList KitFixture::titles(KitPaneID pane) const
{
    QStringList result;
    for (const KitTab &tab : kit.tabs(pane))
        result.append(tab.title);
    return result;
}

QString KitFixture::selectedTitle(KitPaneID pane) const
{
    const std::optional<KitTab> tab = kit.selectedTab(pane);
    return tab ? tab->title : QString();
}

QString KitFixture::focusedContent() const
{
    // Climbs from the focused widget through its parents, so a focused child inside a content
    // counts for its tab.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        for (auto it = m_tabNames.cbegin(); it != m_tabNames.cend(); ++it) {
            if (kit.contentWidget(it.key()) == w)
                return it.value();
        }
    }
    return {};
}

QStringList KitFixture::takeEvents()
{
    return std::exchange(delegate.events, {});
}

QString describe(const KitTreeNode &node, const std::function<QString(KitTabID)> &tabName)
{
    if (const KitPaneNode *pane = node.pane()) {
        QStringList titles;
        for (const KitTab &tab : pane->tabs)
            titles.append(tabName(tab.id) + (pane->selectedTab == tab.id ? QStringLiteral("*") : QString()));
        return titles.isEmpty() ? QStringLiteral("-") : titles.join(u' ');
    }
    // A node that is not a pane is taken to be a split with both sides set.
    const KitSplitNode *split = node.split();
    // Both sides go into the same arg() call, so a title on the first side that contains a marker
    // such as %4 is not replaced by the second.
    return QStringLiteral("%1%2[%3 | %4]")
        .arg(split->orientation == KitOrientation::Vertical ? QStringLiteral("V") : QStringLiteral("H"))
        .arg(split->dividerPosition, 0, 'f', 2)
        .arg(describe(*split->first, tabName), describe(*split->second, tabName));
}

} // namespace quillet::test
