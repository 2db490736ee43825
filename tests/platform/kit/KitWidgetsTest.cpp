// The kit as the user meets it: clicks on tabs, buttons and bars, the context menu, the colours
// and the dividers on screen.
#include "KitFixture.h"

#include "platform/kit/KitPaneView.h"
#include "platform/kit/KitSplitter.h"
#include "platform/kit/KitTabBar.h"
#include "platform/kit/KitTabButton.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitterHandle>
#include <QSignalSpy>
#include <QTest>

using namespace quillet;
using namespace quillet::test;

namespace {

// Shows the window before each test, because clicks, grabbed pictures and tab rectangles need
// widgets that are laid out. The helpers lead from the kit's ids and titles to the widgets that
// stand for them at that moment.
class KitWidgets_ : public KitFixture
{
protected:
    void SetUp() override { show(); }

    KitPaneView *paneView(KitPaneID id) const
    {
        // Searched anew on each call, so a pane made by a later split is found too. An unknown id
        // gives null, which bar() does not check: its id must belong to a pane in the view.
        for (KitPaneView *pane : kit.view()->findChildren<KitPaneView *>()) {
            if (pane->id() == id)
                return pane;
        }
        return nullptr;
    }
    KitTabBar *bar(KitPaneID id) const { return paneView(id)->tabBar(); }
    QPoint tabCentre(KitPaneID pane, const QString &title) const
    {
        // The point is in the bar's own coordinates, as QTest expects when the click is sent to
        // the bar.
        return bar(pane)->tabRect(bar(pane)->indexOf(idOf(title))).center();
    }
    KitTabButton *button(const QString &title) const
    {
        // The tab must be in some pane, since the result is dereferenced. The button itself may be
        // null: a clean tab that cannot be closed has none.
        const KitPaneID pane = *kit.paneOf(idOf(title));
        return bar(pane)->buttonAt(bar(pane)->indexOf(idOf(title)));
    }
    KitSplitter *splitter(KitSplitID id) const
    {
        for (KitSplitter *s : kit.view()->findChildren<KitSplitter *>()) {
            if (s->id() == id)
                return s;
        }
        return nullptr;
    }
    // The first side's share of a splitter as the user sees it.
    static double shownShare(const KitSplitter *s)
    {
        // The sizes leave out the handle between the sides, so 300 and 700 give 0.3 whatever the
        // handle's width.
        const QList<int> sizes = s->sizes();
        return static_cast<double>(sizes[0]) / (sizes[0] + sizes[1]);
    }

    // Takes the result of createTab. The test of the close and dirty marks reads it back as the id
    // of its "Fixed" tab.
    std::optional<KitTabID> m_unused;
    QStringList m_tabTitles;
};

} // namespace

// ---- Clicks

TEST_F(KitWidgets_, ClickingATabSelectsItAndShowsItsContent)
{
    add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    // Drops the events of the setup, so the next call returns just what the click caused.
    takeEvents();
    // Adding B selected it, so this click is a real change of selection.
    QTest::mouseClick(bar(paneAt(0)), Qt::LeftButton, {}, tabCentre(paneAt(0), QStringLiteral("A")));
    EXPECT_EQ(takeEvents(), QStringList{"selected A in pane0"});
    EXPECT_TRUE(content(QStringLiteral("A"))->isVisible());
    EXPECT_FALSE(content(QStringLiteral("B"))->isVisible());
    EXPECT_EQ(focusedContent(), QStringLiteral("A"));
}

TEST_F(KitWidgets_, ClickingTheSelectedTabReportsNothing)
{
    add(QStringLiteral("A"));
    // With the pane focused and its one tab selected, the click has nothing left to change.
    kit.focusPane(paneAt(0));
    takeEvents();
    QTest::mouseClick(bar(paneAt(0)), Qt::LeftButton, {}, tabCentre(paneAt(0), QStringLiteral("A")));
    EXPECT_TRUE(takeEvents().isEmpty());
    EXPECT_EQ(focusedContent(), QStringLiteral("A"));
}

TEST_F(KitWidgets_, ClickingATabInAnotherPaneFocusesThatPaneFirst)
{
    add(QStringLiteral("A"));
    const KitPaneID second = split(paneAt(0));
    add(QStringLiteral("X"), second);
    add(QStringLiteral("Y"), second);
    // Y is now selected in the second pane and the focus is in the first, so a click on X has to
    // change both. The focus must be reported before the selection.
    kit.focusPane(paneAt(0));
    takeEvents();
    QTest::mouseClick(bar(second), Qt::LeftButton, {}, tabCentre(second, QStringLiteral("X")));
    EXPECT_EQ(takeEvents(), (QStringList{"focused pane1", "selected X in pane1"}));
    EXPECT_EQ(focusedContent(), QStringLiteral("X"));
}

TEST_F(KitWidgets_, ClickingAnEmptyPaneFocusesIt)
{
    kit.setEmptyPaneFactory([](KitPaneID) { return new QLabel(QStringLiteral("No open tabs")); });
    add(QStringLiteral("A"));
    const KitPaneID second = split(paneAt(0));
    kit.focusPane(paneAt(0));
    takeEvents();
    auto *label = paneView(second)->findChild<QLabel *>();
    ASSERT_TRUE(label && label->isVisible());
    // The press lands on the factory's label, not on the pane, so the pane has to take focus from
    // a click on a widget inside it.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(kit.focusedPane(), second);
    EXPECT_EQ(takeEvents(), QStringList{"focused pane1"});
}

TEST_F(KitWidgets_, TheCloseButtonAsksTheDelegate)
{
    add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    // The refusal ends B's click at the question, with no "closed" event; A's click goes through
    // both steps.
    delegate.refuseToClose = {QStringLiteral("B")};
    takeEvents();
    ASSERT_NE(button(QStringLiteral("B")), nullptr);
    QTest::mouseClick(button(QStringLiteral("B")), Qt::LeftButton);
    EXPECT_EQ(takeEvents(), QStringList{"shouldClose B"});
    QTest::mouseClick(button(QStringLiteral("A")), Qt::LeftButton);
    EXPECT_EQ(takeEvents(), (QStringList{"shouldClose A", "closed A in pane0"}));
    EXPECT_EQ(titles(paneAt(0)), QStringList{"B"});
}

TEST_F(KitWidgets_, AMiddleClickClosesOnlyClosableTabs)
{
    add(QStringLiteral("A"));
    KitNewTab pinned(QStringLiteral("Clipboard"));
    pinned.isClosable = false;
    pinned.isPinned = true;
    m_unused = kit.createTab(pinned);
    takeEvents();
    // The tab is taken by its place: created after A, it stands at index 1 although it is pinned.
    const QPoint clipboard = bar(paneAt(0))->tabRect(1).center();
    QTest::mouseClick(bar(paneAt(0)), Qt::MiddleButton, {}, clipboard);
    // The delegate is not even asked about a tab that cannot be closed.
    EXPECT_TRUE(takeEvents().isEmpty());
    QTest::mouseClick(bar(paneAt(0)), Qt::MiddleButton, {}, tabCentre(paneAt(0), QStringLiteral("A")));
    EXPECT_EQ(takeEvents(), (QStringList{"shouldClose A", "closed A in pane0"}));
}

TEST_F(KitWidgets_, DoubleClickingTheEmptyPartOfTheBarIsReportedButNotOnATab)
{
    add(QStringLiteral("A"));
    KitTabBar *tabBar = bar(paneAt(0));
    takeEvents();
    // With a single short tab, a point 5 pixels from the right edge lies past the tabs.
    QTest::mouseDClick(tabBar, Qt::LeftButton, {}, QPoint(tabBar->width() - 5, tabBar->height() / 2));
    EXPECT_EQ(takeEvents(), QStringList{"doubleClicked pane0"});
    QTest::mouseDClick(tabBar, Qt::LeftButton, {}, tabCentre(paneAt(0), QStringLiteral("A")));
    // Other events may come from the clicks that make up the double click; what counts is that the
    // bar's own event is absent.
    EXPECT_FALSE(takeEvents().contains(QStringLiteral("doubleClicked pane0")));
}

// ---- Marks

TEST_F(KitWidgets_, TheButtonShowsCloseAndDirtyStates)
{
    add(QStringLiteral("Clean"));
    const KitTabID dirty = add(QStringLiteral("Dirty"));
    KitTabChanges changes;
    changes.isDirty = true;
    kit.updateTab(dirty, changes);
    KitNewTab fixed(QStringLiteral("Fixed"));
    fixed.isClosable = false;
    m_unused = kit.createTab(fixed);
    m_tabTitles.append(QStringLiteral("Fixed"));

    ASSERT_TRUE(button(QStringLiteral("Clean")));
    EXPECT_FALSE(button(QStringLiteral("Clean"))->isDirty());
    ASSERT_TRUE(button(QStringLiteral("Dirty")));
    EXPECT_TRUE(button(QStringLiteral("Dirty"))->isDirty());
    // This tab can neither be closed nor is it dirty, so there is nothing for a button to show.
    EXPECT_EQ(bar(paneAt(0))->buttonAt(2), nullptr);

    // A tab that cannot be closed still shows that it is dirty, with a button that does nothing.
    changes.isDirty = true;
    kit.updateTab(*m_unused, changes);
    // Looked up after the update, because before it the tab had no button at all.
    KitTabButton *dot = bar(paneAt(0))->buttonAt(2);
    ASSERT_TRUE(dot);
    EXPECT_FALSE(dot->isEnabled());
    takeEvents();
    QTest::mouseClick(dot, Qt::LeftButton);
    EXPECT_TRUE(takeEvents().isEmpty());
}

TEST_F(KitWidgets_, TheBarIsDrawnInTheThemeAndMarksTheFocusedPane)
{
    // The four colours differ, so one pixel is enough to tell which part was painted there.
    KitTheme theme;
    theme.barBackground = QColor(10, 20, 30);
    theme.activeTabBackground = QColor(200, 0, 0);
    theme.separator = QColor(0, 200, 0);
    theme.accent = QColor(0, 0, 255);
    kit.setTheme(theme);
    add(QStringLiteral("A"));
    const KitPaneID second = split(paneAt(0));
    add(QStringLiteral("X"), second);
    kit.focusPane(paneAt(0));

    // The picture has the screen's pixels: more than the bar's at a font DPI above 96.
    auto pixel = [&](KitPaneID pane, QPoint at) {
        const QImage image = bar(pane)->grab().toImage();
        // At a ratio of 1.5, the bar's point (10, 4) is read from the image at (15, 6).
        return image.pixelColor(at * image.devicePixelRatio());
    };
    // This rectangle serves for X as well: both are the first tab of their bar with a one-letter
    // title, so the top centre of one falls on the other.
    const QRect tab = bar(paneAt(0))->tabRect(0);
    EXPECT_EQ(pixel(paneAt(0), QPoint(bar(paneAt(0))->width() - 3, 5)), theme.barBackground);
    EXPECT_EQ(pixel(paneAt(0), QPoint(tab.left() + 3, tab.center().y())), theme.activeTabBackground);
    EXPECT_EQ(pixel(paneAt(0), QPoint(tab.center().x(), tab.top())), theme.accent);
    // X is selected in its pane too, but without the focus its top edge keeps the tab's background
    // instead of the accent.
    EXPECT_EQ(pixel(second, QPoint(tab.center().x(), tab.top())), theme.activeTabBackground);

    kit.focusPane(second);
    EXPECT_EQ(pixel(paneAt(0), QPoint(tab.center().x(), tab.top())), theme.activeTabBackground);
    EXPECT_EQ(pixel(second, QPoint(tab.center().x(), tab.top())), theme.accent);
}

TEST_F(KitWidgets_, LongTitlesIconsAndPinsAreDrawnWithinTheTab)
{
    // 200 letters need far more than 220 pixels, so the width has to come from a limit and not
    // from the text.
    KitNewTab tab(QString(200, u'x'));
    tab.icon = QStringLiteral("document-new");
    tab.isPinned = true;
    tab.isDirty = true;
    m_unused = kit.createTab(tab);
    const QRect rect = bar(paneAt(0))->tabRect(0);
    EXPECT_LE(rect.width(), 220);
    // Grabbing makes the bar paint the title, icon, pin and dirty mark together; the pixels are
    // not compared.
    EXPECT_FALSE(bar(paneAt(0))->grab().isNull());
}

// Titles are measured once, but in the bar's font of the moment and with their current text.
TEST_F(KitWidgets_, ATabsWidthFollowsItsTitleAndTheBarsFont)
{
    const std::optional<KitTabID> id = kit.createTab(KitNewTab(QStringLiteral("Notes")));
    ASSERT_TRUE(id.has_value());
    KitTabBar *tabBar = bar(paneAt(0));
    const int narrow = tabBar->tabRect(0).width();

    KitTabChanges longer;
    longer.title = QStringLiteral("Notes about the meeting");
    kit.updateTab(*id, longer);
    // A width kept from the old title would still equal the first one here.
    const int wide = tabBar->tabRect(0).width();
    EXPECT_GT(wide, narrow);

    QFont larger = tabBar->font();
    // QFontInfo gives the size in use even for a font set in points, where QFont::pixelSize() is
    // -1. A size of 14 becomes 21.
    larger.setPixelSize(QFontInfo(larger).pixelSize() * 3 / 2);
    tabBar->setFont(larger);
    EXPECT_GT(tabBar->tabRect(0).width(), wide);
}

// ---- Context menu

TEST_F(KitWidgets_, TheContextMenuShowsTheDelegatesRows)
{
    add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    // The rows' actions hold this list by reference, so they must not run once the test has ended.
    QStringList chosen;
    delegate.menuItems = {
        KitTabMenuItem::action(QStringLiteral("Copy path"), QStringLiteral("edit-copy"), false, std::nullopt,
                               [&] { chosen.append(QStringLiteral("copy")); }),
        KitTabMenuItem::action(QStringLiteral("Force plain text"), {}, true, true,
                               [&] { chosen.append(QStringLiteral("plain")); }),
        KitTabMenuItem::action(QStringLiteral("Pin tab"), QStringLiteral("pin"), true, std::nullopt,
                               [&] { chosen.append(QStringLiteral("pin")); }),
        KitTabMenuItem::separator(),
        KitTabMenuItem::information(QStringLiteral("Words: 0"), QStringLiteral("textformat")),
    };
    takeEvents();
    const QPoint at = tabCentre(paneAt(0), QStringLiteral("A"));
    // The local point tells which tab is meant, the global one where on screen the event happened.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar(paneAt(0))->mapToGlobal(at));
    // sendEvent returns after the event is handled, so the menu must open without a nested event
    // loop; one run with exec() would hold the test here.
    QApplication::sendEvent(bar(paneAt(0)), &event);
    EXPECT_EQ(takeEvents(), QStringList{"menu A"});

    auto *menu = kit.view()->findChild<QMenu *>();
    ASSERT_TRUE(menu);
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Copy path"));
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[0]->isCheckable());
    // The optional check state decides this: std::nullopt made the first row a plain one, while
    // true makes this one checkable and checked.
    EXPECT_TRUE(actions[1]->isCheckable());
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Words: 0"));
    EXPECT_FALSE(actions[4]->isEnabled());

    // Of the three rows triggered, "Pin tab" is the one that is enabled, so it alone reaches the
    // list.
    actions[2]->trigger();
    actions[0]->trigger();
    actions[4]->trigger();
    EXPECT_EQ(chosen, QStringList{"pin"});
    // Choosing a row does not select the tab it was opened on.
    EXPECT_EQ(selectedTitle(paneAt(0)), QStringLiteral("B"));
    menu->hide();
}

TEST_F(KitWidgets_, NoRowsShowNoMenu)
{
    add(QStringLiteral("A"));
    const QPoint at = tabCentre(paneAt(0), QStringLiteral("A"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar(paneAt(0))->mapToGlobal(at));
    QApplication::sendEvent(bar(paneAt(0)), &event);
    // The delegate is asked first, and its empty answer is what keeps the menu from being made.
    EXPECT_EQ(takeEvents(), QStringList{"menu A"});
    EXPECT_EQ(kit.view()->findChild<QMenu *>(), nullptr);
}

// ---- Dividers on screen

TEST_F(KitWidgets_, DividerPositionsSetBeforeShowingHoldOnScreenAndThroughResizes)
{
    // SetUp has already shown the window; hiding it lets the splits and their positions be made
    // before it is shown at its new size.
    window.hide();
    add(QStringLiteral("A"));
    const KitPaneID right = split(paneAt(0));
    add(QStringLiteral("B"), right);
    split(right, KitOrientation::Vertical);
    const KitTreeNode tree = kit.treeSnapshot();
    const KitSplitID outer = tree.split()->id;
    // Splitting the right pane put a vertical split in its place, so the inner split is the second
    // side of the outer one.
    const KitSplitID inner = tree.split()->second->split()->id;
    kit.setDividerPosition(outer, 0.3);
    kit.setDividerPosition(inner, 0.7);

    show(1000, 800);
    for (const QSize size : {QSize(1000, 800), QSize(600, 500), QSize(1400, 900)}) {
        window.resize(size);
        // Lets the layout settle before the sizes are read.
        QCoreApplication::processEvents();
        // Sides are whole pixels, so a share cannot be hit exactly. Two pixels in 600 allow an
        // error of about 0.0033.
        const double tolerance = 2.0 / 600;
        EXPECT_NEAR(shownShare(splitter(outer)), 0.3, tolerance) << size.width();
        EXPECT_NEAR(shownShare(splitter(inner)), 0.7, tolerance) << size.width();
    }
    // The stored position has to stay exactly as set; reading it back from rounded pixels would
    // let it drift with each resize.
    EXPECT_DOUBLE_EQ(kit.treeSnapshot().split()->dividerPosition, 0.3);
    EXPECT_TRUE(takeEvents().filter(QStringLiteral("divider")).isEmpty()) << "only the user's drags are reported";
}

TEST_F(KitWidgets_, DraggingTheDividerChangesThePosition)
{
    add(QStringLiteral("A"));
    add(QStringLiteral("B"), split(paneAt(0)));
    const KitSplitID id = kit.treeSnapshot().split()->id;
    KitSplitter *s = splitter(id);
    // QSplitter counts a hidden handle 0 before the first side, so the one between the two sides
    // is 1.
    QSplitterHandle *handle = s->handle(1);
    const QPoint from = handle->rect().center();
    takeEvents();
    QSignalSpy released(s, &KitSplitter::dividerReleased);
    // A click that moves nothing is no drag.
    QTest::mouseClick(handle, Qt::LeftButton, {}, from);
    EXPECT_EQ(released.count(), 0);
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + QPoint(200, 0));
    EXPECT_EQ(released.count(), 0) << "told when let go";
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(200, 0));
    const double dragged = kit.treeSnapshot().split()->dividerPosition;
    ASSERT_EQ(released.count(), 1);
    EXPECT_DOUBLE_EQ(released.constFirst().constFirst().toDouble(), s->fraction());
    // With sides of 400 pixels each, a move of 200 leaves the first with 600 of 800, hence 0.75.
    EXPECT_NEAR(dragged, 0.75, 0.01);
    // The whole drag makes one event, with the position rounded to two decimals, such as "divider
    // 0.75".
    EXPECT_EQ(takeEvents().filter(QStringLiteral("divider")), QStringList{QStringLiteral("divider %1").arg(dragged, 0, 'f', 2)});
    EXPECT_NEAR(shownShare(s), dragged, 0.01);

    // The drag's share, like one set by code, has to survive a resize, which moves the divider
    // without the user.
    window.resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_NEAR(shownShare(s), dragged, 0.01);
    EXPECT_TRUE(takeEvents().filter(QStringLiteral("divider")).isEmpty()) << "a resize keeps the position";
}

// ---- Keys

// A name with "&" in it ("R&D notes") is only a name: Alt with the letter after it selects
// nothing, whether the tab was added or renamed so.
TEST_F(KitWidgets_, AnAmpersandInATabsNameMakesNoAltShortcut)
{
    // Qt's tab and button texts take "&" as the mark of an Alt shortcut, so an unescaped "R&D
    // notes" would answer to Alt+D.
    add(QStringLiteral("R&D notes"));
    add(QStringLiteral("Plain"));
    add(QStringLiteral("Later"));
    KitTabChanges renamed;
    renamed.title = QStringLiteral("Q&A");
    ASSERT_TRUE(kit.updateTab(idOf(QStringLiteral("Later")), renamed));
    // Neither tab with an "&" is selected now, so a shortcut that fired would show as an event and
    // as another selection.
    kit.selectTab(idOf(QStringLiteral("Plain")));
    takeEvents();
    QWidget *window = kit.view()->window();
    // Shortcuts are matched in the active window; in an inactive one the keys would do nothing and
    // the test would prove nothing.
    window->activateWindow();
    // D follows the "&" of the tab added with it, A that of the tab renamed to it.
    for (const Qt::Key key : {Qt::Key_D, Qt::Key_A})
        QTest::keyClick(window, key, Qt::AltModifier);
    EXPECT_TRUE(takeEvents().isEmpty());
    EXPECT_EQ(selectedTitle(paneAt(0)), QStringLiteral("Plain"));
}
