// The search panel on a desktop: a real X server with a window manager that prevents focus
// stealing (metacity) and another application. The user opens the panel over the editor
// window, types a query with real key presses, picks a match with the arrow and Return, and
// the editor shows that match selected in its tab; typing into the other application closes
// the panel.
#include "search/GlobalSearchController.h"
#include "search/GlobalSearchView.h"
#include "platform/x11/TaskbarEntry.h"

#include "fakes/CoordinatorFixture.h"
#include "support/TestSupport.h"
#include "support/X11TestClient.h"
#include "support/X11WindowManager.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

class GlobalSearchDesktopTest : public test::CoordinatorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(user.isConnected()) << "needs an X11 session";
        ASSERT_TRUE(windowManager.start()) << "metacity did not start";
        writeSession({notes, todo}, notes.id);
        build();
        show();
        controller.tabsProvider = [this] {
            QList<GlobalSearch::Source> sources;
            for (const TabData &tab : store->tabs())
                sources.append({tab.id, tab.name, tab.content});
            return sources;
        };
        controller.onReveal = [this](const QUuid &tabID, TextRange range) { coordinator->revealTab(tabID, range); };
    }

    // Opens the panel and waits until it has the keyboard, at the window manager too.
    ::testing::AssertionResult openPanel()
    {
        controller.toggle(window);
        const auto hasKeyboard = [&] {
            QWidget *panel = controller.panel();
            return panel && QGuiApplication::focusWindow() == panel->windowHandle()
                   && windowManager.activeWindow() == static_cast<xcb_window_t>(panel->winId())
                   && controller.contentView().searchField()->hasFocus();
        };
        if (test::waitUntil(hasKeyboard)) {
            // Kept above the editor window by the window manager.
            if (test::X11WindowManager::transientFor(user.connection(), static_cast<xcb_window_t>(controller.panel()->winId()))
                != static_cast<xcb_window_t>(window->winId()))
                return ::testing::AssertionFailure() << "the panel is not a transient window of the editor window";
            return ::testing::AssertionSuccess();
        }
        QWidget *panel = controller.panel();
        return ::testing::AssertionFailure()
               << "the panel did not get the keyboard: focus window is the panel "
               << (QGuiApplication::focusWindow() == panel->windowHandle()) << ", active at the window manager "
               << (windowManager.activeWindow() == static_cast<xcb_window_t>(panel->winId())) << ", editor window active "
               << (windowManager.activeWindow() == static_cast<xcb_window_t>(window->winId())) << ", field focused "
               << controller.contentView().searchField()->hasFocus();
    }

    void typeLetters(const char *text)
    {
        for (const char *letter = text; *letter; ++letter)
            user.tap(xcb_keysym_t(*letter));
    }

    TabData notes = scratch(u"Notes"_qs, u"first line\nsecond\nthe total is 12\n"_qs);
    TabData todo = scratch(u"Todo"_qs, u"buy milk\nTotal recall\n"_qs);
    test::X11TestClient user;
    test::X11WindowManager windowManager{user};
    GlobalSearchController controller{settings, files.scheduler};
};

TEST_F(GlobalSearchDesktopTest, TypedQueryAndReturnRevealTheChosenMatchAndAnotherApplicationClosesThePanel)
{
    ASSERT_TRUE(openPanel());
    typeLetters("total");
    GlobalSearchView &results = controller.contentView();
    ASSERT_TRUE(test::waitUntil([&] { return results.rows().size() == 4; })) << results.searchField()->text().toStdString();
    EXPECT_EQ(results.selectedRow(), 1);

    user.tap(XK_Down);
    ASSERT_TRUE(test::waitUntil([&] { return results.selectedRow() == 3; }));
    user.tap(XK_Return);

    ASSERT_TRUE(test::waitUntil([&] { return !controller.panel()->isVisible(); }));
    const std::optional<KitTab> selected = kit().selectedTab(kit().focusedPane());
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(storeID(selected->id), todo.id);
    EXPECT_EQ(view(todo.id)->selectedRange(), (TextRange{9, 5}));
    EXPECT_TRUE(test::waitUntil([&] { return window->isActiveWindow() && focusedTab() == todo.name; }))
        << "focused tab: " << focusedTab().toStdString();

    // Opened again, it closes when the user goes on in another application.
    ASSERT_TRUE(openPanel());
    EXPECT_TRUE(results.searchField()->text().isEmpty());
    ASSERT_TRUE(windowManager.typeIntoOtherApplication("abc")) << "the other application did not get the keys";
    EXPECT_TRUE(test::waitUntil([&] { return !controller.isShown() && !controller.panel()->isVisible(); }));
}

// Without a window manager, what the panel asks for stays as it asked: window managers that do
// not infer it from the window's type (openbox with a tint2 panel) list a window in the taskbar
// unless it asks them not to, at every show.
class GlobalSearchPanelWindowTest : public test::CoordinatorFixture
{
protected:
    GlobalSearchController controller{settings, files.scheduler};
};

TEST_F(GlobalSearchPanelWindowTest, ThePanelAsksForNoTaskbarEntryOfItsOwnAtEveryShow)
{
    build();
    show();
    for (int shown = 0; shown < 2; ++shown) {
        controller.toggle(window);
        ASSERT_TRUE(test::waitUntil([&] { return controller.panel() && controller.panel()->isVisible(); }));
        EXPECT_TRUE(TaskbarEntry::isSkipRequested(controller.panel()->windowHandle())) << "show " << shown + 1;
        controller.toggle(window);
        ASSERT_TRUE(test::waitUntil([&] { return !controller.panel()->isVisible(); }));
    }
}

} // namespace
