// Where the keyboard focus goes. The kit moves it only when the user or the caller chooses a tab
// or a pane, and never for changes the user did not make (remote additions, updates, other panes).
#include "KitFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace quillet;
using namespace quillet::test;

namespace {

// Counts the focus that a widget receives.
class FocusInCounter final : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            ++count;
        return false;
    }
};

class KitFocus_ : public KitFixture
{
protected:
    // Pane 0 holds A and B (B selected), pane 1 holds X and Y (Y selected); the focus is in B.
    void SetUp() override
    {
        show();
        add(QStringLiteral("A"));
        add(QStringLiteral("B"));
        second = split(paneAt(0));
        add(QStringLiteral("X"), second);
        add(QStringLiteral("Y"), second);
        kit.focusPane(paneAt(0));
        ASSERT_EQ(focusedContent(), QStringLiteral("B"));
        takeEvents();
    }

    KitPaneID second;
};

} // namespace

TEST_F(KitFocus_, SelectingATabTakesTheFocusToIt)
{
    kit.selectTab(idOf(QStringLiteral("X")));
    EXPECT_EQ(focusedContent(), QStringLiteral("X"));
    EXPECT_EQ(kit.focusedPane(), second);
}

TEST_F(KitFocus_, SelectingWithoutFocusInAnotherPaneLeavesTheFocusAlone)
{
    kit.selectTab(idOf(QStringLiteral("X")), KitFocus::Keep);
    EXPECT_EQ(focusedContent(), QStringLiteral("B"));
    EXPECT_EQ(kit.focusedPane(), paneAt(0));
    EXPECT_EQ(selectedTitle(second), QStringLiteral("X"));
}

TEST_F(KitFocus_, SelectingWithoutFocusInTheFocusedPaneStillKeepsTheKeyboardInThePane)
{
    // The content that had the focus is hidden, so the focus cannot stay; it goes to the tab
    // that is now shown instead of wandering to another pane.
    kit.selectTab(idOf(QStringLiteral("A")), KitFocus::Keep);
    EXPECT_EQ(focusedContent(), QStringLiteral("A"));
}

TEST_F(KitFocus_, ATabAddedUnselectedTakesNeitherTheSelectionNorTheFocus)
{
    add(QStringLiteral("Remote"), std::nullopt, false);
    EXPECT_EQ(selectedTitle(paneAt(0)), QStringLiteral("B"));
    EXPECT_EQ(focusedContent(), QStringLiteral("B"));
    EXPECT_TRUE(takeEvents().isEmpty());
}

TEST_F(KitFocus_, ATabAddedToAnotherPaneLeavesTheFocusAlone)
{
    add(QStringLiteral("Z"), second);
    EXPECT_EQ(selectedTitle(second), QStringLiteral("Z"));
    EXPECT_EQ(focusedContent(), QStringLiteral("B"));
    EXPECT_EQ(kit.focusedPane(), paneAt(0));
}

TEST_F(KitFocus_, ATabShownInTheFocusedPaneTakesOverTheFocusOfTheTabItHides)
{
    add(QStringLiteral("Clipboard"));
    EXPECT_EQ(focusedContent(), QStringLiteral("Clipboard"));
    EXPECT_TRUE(takeEvents().isEmpty());
}

TEST_F(KitFocus_, UpdatesNeverMoveTheFocus)
{
    KitTabChanges changes;
    changes.title = QStringLiteral("Y renamed");
    changes.isDirty = true;
    kit.updateTab(idOf(QStringLiteral("Y")), changes);
    changes.title = QStringLiteral("B renamed");
    kit.updateTab(idOf(QStringLiteral("B")), changes);
    EXPECT_EQ(focusedContent(), QStringLiteral("B"));
    EXPECT_EQ(kit.focusedPane(), paneAt(0));
    EXPECT_TRUE(takeEvents().isEmpty());
}

TEST_F(KitFocus_, FocusingAPaneFocusesItsSelectedTabAndIsReportedOnce)
{
    kit.focusPane(second);
    kit.focusPane(second);
    EXPECT_EQ(focusedContent(), QStringLiteral("Y"));
    EXPECT_EQ(takeEvents(), QStringList{"focused pane1"});
}

TEST_F(KitFocus_, FocusGoingIntoAnotherPaneMakesItTheFocusedPane)
{
    content(QStringLiteral("Y"))->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(kit.focusedPane(), second);
    EXPECT_EQ(takeEvents(), QStringList{"focused pane1"});
}

TEST_F(KitFocus_, ASplitLeavesTheFocusWhereItWas)
{
    split(paneAt(0), KitOrientation::Vertical);
    EXPECT_EQ(focusedContent(), QStringLiteral("B"));
    EXPECT_EQ(kit.focusedPane(), paneAt(0));
    EXPECT_EQ(takeEvents(), QStringList{"split pane0 pane2 vertical"});
}

TEST_F(KitFocus_, ClosingTheFocusedTabFocusesTheTabSelectedAfterIt)
{
    kit.closeTab(idOf(QStringLiteral("B")));
    EXPECT_EQ(focusedContent(), QStringLiteral("A"));
}

TEST_F(KitFocus_, ClosingThePaneWithTheFocusHandsItToTheNextPane)
{
    kit.closeTab(idOf(QStringLiteral("A")));
    kit.closeTab(idOf(QStringLiteral("B")));
    EXPECT_EQ(kit.panes(), QList<KitPaneID>{second});
    EXPECT_EQ(kit.focusedPane(), second);
    EXPECT_EQ(focusedContent(), QStringLiteral("Y"));
}

TEST_F(KitFocus_, ClosingATabInAnotherPaneLeavesTheFocusAlone)
{
    kit.closeTab(idOf(QStringLiteral("Y")));
    kit.closeTab(idOf(QStringLiteral("X")));
    EXPECT_EQ(focusedContent(), QStringLiteral("B"));
    EXPECT_EQ(kit.focusedPane(), paneAt(0));
}

TEST_F(KitFocus_, NoOtherPaneSeesTheFocusPassByWhileThePaneChanges)
{
    // Hiding the widget with the focus would hand it to the next widget in the focus chain,
    // perhaps a text view in another pane, for a moment.
    FocusInCounter counter;
    content(QStringLiteral("Y"))->installEventFilter(&counter);
    kit.selectTab(idOf(QStringLiteral("A")));
    kit.closeTab(idOf(QStringLiteral("A")));
    add(QStringLiteral("C"));
    split(paneAt(0));
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(focusedContent(), QStringLiteral("C"));
}

TEST_F(KitFocus_, ATabGetsBackTheWidgetThatHadTheFocusInIt)
{
    // A content with two fields, the second of which had the focus before the user left.
    KitController kit2;
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(kit2.view());
    QLineEdit *second2 = nullptr;
    kit2.setContentFactory([&](const KitTab &tab, KitPaneID) -> QWidget * {
        auto *page = new QWidget;
        auto *fields = new QVBoxLayout(page);
        auto *first = new QLineEdit(page);
        auto *other = new QLineEdit(page);
        fields->addWidget(first);
        fields->addWidget(other);
        page->setFocusProxy(first);
        if (tab.title == u"Form")
            second2 = other;
        return page;
    });
    const KitTabID form = *kit2.createTab(KitNewTab(QStringLiteral("Form")));
    const KitTabID other = *kit2.createTab(KitNewTab(QStringLiteral("Other")));
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    kit2.selectTab(form);
    second2->setFocus();
    kit2.selectTab(other);
    kit2.selectTab(form);
    EXPECT_EQ(QApplication::focusWidget(), second2);
    kit2.view()->setParent(nullptr);
}
