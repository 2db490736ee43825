#pragma once

#include "platform/kit/KitController.h"
#include "platform/kit/KitDelegate.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace quillet::test {

// A delegate that writes down every call as a line such as "selected B" or
// "split pane0 pane1 horizontal", and answers the close veto from a list.
class RecordingDelegate final : public KitDelegate
{
public:
    std::function<QString(KitTabID)> tabName;
    std::function<QString(KitPaneID)> paneName;

    QStringList events;
    QStringList refuseToClose;
    QList<KitTabMenuItem> menuItems;
    // Run inside paneSplit(), like an editor that fills a new pane.
    std::function<void(KitPaneID newPane)> onPaneSplit;
    std::function<void(KitTabID tab)> onTabClosed;

    bool shouldCloseTab(const KitTab &tab, KitPaneID pane) override;
    void tabClosed(KitTabID tab, KitPaneID pane) override;
    void tabSelected(const KitTab &tab, KitPaneID pane) override;
    void paneSplit(KitPaneID pane, KitPaneID newPane, KitOrientation orientation) override;
    void paneFocused(KitPaneID pane) override;
    void dividerMoved(KitSplitID split, double position) override;
    void tabBarDoubleClicked(KitPaneID pane) override;
    QList<KitTabMenuItem> contextMenuItems(const KitTab &tab, KitPaneID pane) override;
};

// A kit in a window with a recording delegate. Tabs get a QLineEdit as content, named after
// the tab's title, so focus can be checked; panes are named pane0, pane1, ... as they appear.
class KitFixture : public ::testing::Test
{
protected:
    explicit KitFixture(KitConfiguration configuration = {});
    ~KitFixture() override;

    KitTabID add(const QString &title, std::optional<KitPaneID> pane = std::nullopt, bool select = true);
    KitPaneID split(KitPaneID pane, KitOrientation orientation = KitOrientation::Horizontal);
    // Shows the window, active, at the given size.
    void show(int width = 800, int height = 600);

    QString name(KitTabID tab) const { return m_tabNames.value(tab, QStringLiteral("?")); }
    QString name(KitPaneID pane);
    KitTabID idOf(const QString &title) const { return m_tabNames.key(title); }
    QStringList titles(KitPaneID pane) const;
    QString selectedTitle(KitPaneID pane) const;
    KitPaneID paneAt(int index) const { return kit.panes().value(index); }
    QWidget *content(const QString &title) const { return kit.contentWidget(idOf(title)); }
    // The content holding the keyboard focus, by title; "" when the focus is elsewhere.
    QString focusedContent() const;
    // Takes the recorded events and forgets them.
    QStringList takeEvents();

    QWidget window;
    KitController kit;
    RecordingDelegate delegate;

private:
    QHash<KitTabID, QString> m_tabNames;
    QHash<KitPaneID, QString> m_paneNames;
};

// One line per tree: "H0.50[A* B | V0.30[C* | -]]": H or V with the divider position for a
// split, the titles of a pane with its selected tab starred, "-" for an empty pane.
QString describe(const KitTreeNode &node, const std::function<QString(KitTabID)> &tabName);

} // namespace quillet::test
