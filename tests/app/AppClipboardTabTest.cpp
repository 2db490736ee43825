// The clipboard tab in the application: the clipboard hotkey (and "quillet --clipboard")
// brings the window with the tab's search field ready for typing, and a paste hides the window
// itself rather than toggling it.
#include "clipboard/tab/ClipboardContentView.h"
#include "clipboard/tab/ClipboardTabView.h"
#include "fakes/AppDelegateFixture.h"
#include "fakes/ClipboardViewHarness.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

class AppClipboardTabTest : public AppDelegateFixture
{
protected:
    void SetUp() override
    {
        makeDelegate();
        // The application's view, over a history of its own, on the delegate's notifications.
        app->setClipboardViewFactory([this] {
            view = new ClipboardContentView({*history.store, settings, files.notifications, files.scheduler,
                                             files.scheduler, files.alerts, history.fakePaster,
                                             [this] { app->hideEditorWindow(); }});
            return new ClipboardTabView(view);
        });
        history.addTexts({QStringLiteral("copied earlier")});
        launch();
        ASSERT_NE(view, nullptr);
    }
    QWidget *focus() const { return QApplication::focusWidget(); }

    ClipboardViewHarness history;
    ClipboardContentView *view = nullptr;
};

TEST_F(AppClipboardTabTest, TheClipboardHotkeyOpensTheTabReadyForTyping)
{
    ASSERT_NE(focus(), view->searchField()) << "a text tab has the keyboard at launch";
    activateOtherWindow();
    app->toggleClipboardTab();
    files.scheduler.runDue();
    ASSERT_TRUE(waitForPanelActive());
    EXPECT_TRUE(waitUntil([&] { return focus() == view->searchField(); }, std::chrono::seconds(5)));

    // Asked again while the tab is selected but the keyboard is in another pane's text.
    app->toggleClipboardTab(); // hides the active window
    ASSERT_FALSE(panel().isVisible());
    app->toggleClipboardTab();
    files.scheduler.runDue();
    ASSERT_TRUE(waitForPanelActive());
    EXPECT_TRUE(waitUntil([&] { return focus() == view->searchField(); }, std::chrono::seconds(5)));
}

// Pasting goes back to the application in front before: the window goes away even when the
// window manager already gave the keyboard elsewhere, where a toggle would bring it forward.
TEST_F(AppClipboardTabTest, PastingHidesTheWindowWhereverTheKeyboardIs)
{
    activateOtherWindow();
    ASSERT_TRUE(panel().isVisible());
    view->pasteEntry(0);
    EXPECT_EQ(history.fakePaster.pastes, 1);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(app->windowWasVisible());
}

} // namespace
