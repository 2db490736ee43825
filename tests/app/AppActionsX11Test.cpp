// The main menu's shortcuts typed as a person types them: real key presses sent by a second X
// client through XTest, to the active editor window. New tab (also the hidden Ctrl+N), close
// tab, Control-Tab, the tab switch and find keys, font size and pin, also with the keyboard
// focus in the clipboard tab.
#include "app/AppActions.h"
#include "editor/view/EditorTextView.h"

#include "fakes/AppDelegateFixture.h"
#include "support/TestSupport.h"
#include "support/X11TestClient.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <X11/keysym.h>

#include <gtest/gtest.h>


using namespace quillet;
using namespace quillet::test;

namespace {

// Drives the launched application with key presses from a second X connection and checks what they
// do to the tab store, the tabs of the focused pane, the settings, the find bar and the menus. A
// press goes to whatever window has the keyboard, so SetUp insists on an active editor window
// before the first one. The tests send keys through type(), which lets the events arrive and then
// runs the work that is due on the fake scheduler. What a key did is polled with waitUntil,
// because the X server delivers it at a time of its own.
class AppActionsX11Test : public AppDelegateFixture
{
protected:
    // The clipboard setting and the session are in place before launch(), so the pane starts as
    // One, Two, Three and the clipboard tab. A failed ASSERT here makes googletest skip the test
    // body, so no key is typed into some other window.
    void SetUp() override
    {
        ASSERT_TRUE(user.isConnected()) << "needs an X11 session";
        settings.setClipboardEnabled(true);
        writeSession({scratch(QStringLiteral("One"), QStringLiteral("one")),
                      scratch(QStringLiteral("Two"), QStringLiteral("two")),
                      scratch(QStringLiteral("Three"), QStringLiteral("three"))});
        launch();
        ASSERT_TRUE(waitUntil([&] { return app->isEditorWindowKey(); })) << "the editor window is not active";
        // Selects One, whichever tab the launch left selected; the tests count their steps from
        // there.
        kit().selectTab(kit().tabs(kit().focusedPane()).first().id);
    }

    xcb_window_t xWindow() const { return static_cast<xcb_window_t>(panel().winId()); }

    // The order matters: the 50 ms let the key cross the X server and reach its handler, and only
    // then does runDue() find what the handler put on the scheduler. The wait is no guarantee of
    // arrival, so callers still poll for the result.
    void type(const std::vector<xcb_keysym_t> &modifiers, xcb_keysym_t key)
    {
        user.typeCombination(modifiers, key);
        processEventsFor(std::chrono::milliseconds(50));
        files.scheduler.runDue();

    }

    // An empty title stands for no selected tab, so a comparison fails instead of reading a
    // missing tab.
    QString selectedTitle() const
    {
        const std::optional<KitTab> tab = kit().selectedTab(kit().focusedPane());
        return tab ? tab->title : QString();
    }
    // Needs the clipboard tab to exist, which SetUp ensures by switching the clipboard on; both
    // optionals are read unchecked.
    QString clipboardTitle() const { return kit().tab(*editor().clipboardTabID())->title; }
    qsizetype storeTabCount() const { return store->tabs().size(); }

    // Asks the native window for its flag, not the application for its own idea of being pinned.
    // Without a native window the answer is false.
    bool staysOnTop() const
    {
        return panel().windowHandle() && panel().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    }

    X11TestClient user;
};

} // namespace

TEST_F(AppActionsX11Test, CtrlTAndTheHiddenCtrlNOpenTabsAndCtrlWClosesOne)
{
    // The tests compare with a count taken first, so they hold for any number of tabs at the
    // start: here one more, two more, then one more again.
    const qsizetype before = storeTabCount();
    type({XK_Control_L}, XK_t);
    EXPECT_TRUE(waitUntil([&] { return storeTabCount() == before + 1; }));
    type({XK_Control_L}, XK_n);
    EXPECT_TRUE(waitUntil([&] { return storeTabCount() == before + 2; })) << "Ctrl+N has no item of its own";
    type({XK_Control_L}, XK_w);
    EXPECT_TRUE(waitUntil([&] { return storeTabCount() == before + 1; }));
}

TEST_F(AppActionsX11Test, ControlTabCyclesTabsAndTheTextNeverGetsTheKey)
{
    // With the order One, Two, Three, clipboard the steps below visit Two, One, clipboard, Three,
    // clipboard, One and clipboard, so both ends of the pane are crossed in both directions.
    EXPECT_EQ(selectedTitle(), QStringLiteral("One"));
    type({XK_Control_L}, XK_Tab);
    EXPECT_TRUE(waitUntil([&] { return selectedTitle() == QStringLiteral("Two"); })) << selectedTitle().toStdString();
    type({XK_Control_L, XK_Shift_L}, XK_Tab);
    EXPECT_TRUE(waitUntil([&] { return selectedTitle() == QStringLiteral("One"); })) << selectedTitle().toStdString();
    // Wraps around to the clipboard tab at the end of the pane, and goes on from there too.
    type({XK_Control_L, XK_Shift_L}, XK_Tab);
    EXPECT_TRUE(waitUntil([&] { return selectedTitle() == clipboardTitle(); })) << selectedTitle().toStdString();
    type({XK_Control_L, XK_Shift_L}, XK_Tab);
    EXPECT_TRUE(waitUntil([&] { return selectedTitle() == QStringLiteral("Three"); })) << selectedTitle().toStdString();
    // The menu's own tab keys, which need Shift on the bracket keys.
    type({XK_Control_L, XK_Shift_L}, XK_bracketright);
    EXPECT_TRUE(waitUntil([&] { return selectedTitle() == clipboardTitle(); })) << selectedTitle().toStdString();
    type({XK_Control_L}, XK_Tab);
    EXPECT_TRUE(waitUntil([&] { return selectedTitle() == QStringLiteral("One"); })) << selectedTitle().toStdString();
    type({XK_Control_L, XK_Shift_L}, XK_bracketleft);
    EXPECT_TRUE(waitUntil([&] { return selectedTitle() == clipboardTitle(); })) << selectedTitle().toStdString();
    // A text view that got the Tab key would have inserted a tab character. The selection has
    // moved through several tabs by now, so the text of each is searched.
    for (const TabData &tab : store->tabs())
        EXPECT_FALSE(tab.content.toString().contains(u'\t')) << tab.name.toStdString();
}

TEST_F(AppActionsX11Test, FindKeysReachTheFindBarAsInOtherLinuxEditors)
{
    struct Case
    {
        std::vector<xcb_keysym_t> modifiers;
        xcb_keysym_t key;
        int tag;
    };
    const Case cases[] = {
        {{XK_Control_L}, XK_f, AppActions::ShowFindInterface},
        {{XK_Control_L}, XK_h, AppActions::ShowReplaceInterface},
        {{XK_Control_L}, XK_r, AppActions::ShowReplaceInterface},
        {{XK_Control_L, XK_Alt_L}, XK_f, AppActions::ShowReplaceInterface},
        {{XK_Control_L}, XK_g, AppActions::NextMatch},
        {{}, XK_F3, AppActions::NextMatch},
        {{XK_Control_L, XK_Shift_L}, XK_g, AppActions::PreviousMatch},
        {{XK_Shift_L}, XK_F3, AppActions::PreviousMatch},
        {{XK_Control_L}, XK_e, AppActions::SetSearchString},
    };
    QList<int> tags;
    // The recorder takes the place of the real find action: only the tag that a key asks for is
    // noted, and the keyboard stays where it was for the next row.
    app->actions().performFindPanelAction = [&](EditorTextView &, int tag) { tags.append(tag); };
    QList<int> expected;
    for (const Case &c : cases) {
        type(c.modifiers, c.key);
        expected.append(c.tag);
        // One press has to give one tag before the next key is sent. The size alone would accept a
        // wrong tag, which the comparison of both lists after the loop finds.
        EXPECT_TRUE(waitUntil([&] { return tags.size() == expected.size(); })) << "key " << c.key;
    }
    EXPECT_EQ(tags, expected);
    EXPECT_EQ(store->tabs().first().content, QStringLiteral("one")) << "no key reached the text";
    EXPECT_TRUE(panel().isVisible()) << "Ctrl+H replaces, it does not hide the window";
}

TEST_F(AppActionsX11Test, CtrlFThenTypingAndReturnFindInTheTextAndEscapeGoesBack)
{
    EditorTextView *view = editor().focusedTextView();
    ASSERT_NE(view, nullptr);
    // The two matches start at 4 and 9: "one " takes 0 to 3, "two" 4 to 6, and the line end counts
    // as two characters, 7 and 8.
    view->setText(QStringLiteral("one two\r\ntwo one"));
    view->setFocus();
    type({XK_Control_L}, XK_f);
    ASSERT_TRUE(waitUntil([&] { return view->isFindBarVisible(); }));
    for (const xcb_keysym_t key : {XK_t, XK_w, XK_o})
        type({}, key);
    EXPECT_TRUE(waitUntil([&] { return view->selectedRange() == TextRange{4, 3}; })) << "the match as it is typed";
    type({}, XK_Return);
    EXPECT_TRUE(waitUntil([&] { return view->selectedRange() == TextRange{9, 3}; })) << "past the line end";
    // The selection is at 9, the last match, so the next one is the first again, at 4. F3 then
    // goes to 9 and Shift+F3 back to 4.
    type({XK_Control_L}, XK_g);
    EXPECT_TRUE(waitUntil([&] { return view->selectedRange() == TextRange{4, 3}; })) << "wrapped around";
    type({}, XK_F3);
    EXPECT_TRUE(waitUntil([&] { return view->selectedRange() == TextRange{9, 3}; })) << "F3 in the find bar";
    type({XK_Shift_L}, XK_F3);
    EXPECT_TRUE(waitUntil([&] { return view->selectedRange() == TextRange{4, 3}; })) << "Shift+F3 in the find bar";
    // Hiding the bar is not enough: the text view must have the keyboard again, or typing would go
    // nowhere.
    type({}, XK_Escape);
    EXPECT_TRUE(waitUntil([&] { return !view->isFindBarVisible() && QApplication::focusWidget() == view; }));
    EXPECT_EQ(view->text(), QStringLiteral("one two\r\ntwo one")) << "no key reached the text";
    // The find key hides a bar that is shown.
    type({XK_Control_L}, XK_f);
    ASSERT_TRUE(waitUntil([&] { return view->isFindBarVisible(); }));
    type({XK_Control_L}, XK_f);
    EXPECT_TRUE(waitUntil([&] { return !view->isFindBarVisible(); }));
}

TEST_F(AppActionsX11Test, FontSizeKeysStepAndReset)
{
    // A known start for the steps: 14, 15, 16, 15, and back to 14 with Ctrl+0.
    settings.setEditorFontSize(14);
    // Plus is Shift and the equals key on most layouts; Ctrl with the equals key alone too.
    type({XK_Control_L, XK_Shift_L}, XK_equal);
    EXPECT_TRUE(waitUntil([&] { return settings.editorFontSize() == 15; })) << settings.editorFontSize();
    type({XK_Control_L}, XK_equal);
    EXPECT_TRUE(waitUntil([&] { return settings.editorFontSize() == 16; })) << settings.editorFontSize();
    type({XK_Control_L}, XK_minus);
    EXPECT_TRUE(waitUntil([&] { return settings.editorFontSize() == 15; })) << settings.editorFontSize();
    type({XK_Control_L}, XK_0);
    EXPECT_TRUE(waitUntil([&] { return settings.editorFontSize() == 14; })) << settings.editorFontSize();
}

TEST_F(AppActionsX11Test, CtrlShiftTPinsTheWindowAboveOthersAndUnpinsIt)
{
    ASSERT_FALSE(app->isPinned());
    type({XK_Control_L, XK_Shift_L}, XK_t);
    EXPECT_TRUE(waitUntil([&] { return staysOnTop(); }));
    EXPECT_TRUE(app->isPinned());
    // The preference is checked as well as the window, since a launch takes the pinned state from
    // this key.
    EXPECT_EQ(files.defaults.object(QStringLiteral("alwaysOnTop")), QVariant(true));
    type({XK_Control_L, XK_Shift_L}, XK_t);
    EXPECT_TRUE(waitUntil([&] { return !staysOnTop(); }));
    // Qt hides a shown window when its window flags are changed, so it has to be shown again after
    // the switch.
    EXPECT_TRUE(panel().isVisible()) << "a shown window stays shown";
    EXPECT_EQ(files.defaults.object(QStringLiteral("alwaysOnTop")), QVariant(false));
}

TEST_F(AppActionsX11Test, TheShortcutsWorkWithTheFocusInTheClipboardTab)
{
    const std::optional<KitTabID> clipboardTab = editor().clipboardTabID();
    ASSERT_TRUE(clipboardTab);
    kit().selectTab(*clipboardTab);
    // The keyboard goes to a widget inside the tab's content, not to the content widget itself,
    // hence the test for an ancestor.
    ASSERT_TRUE(waitUntil([&] {
        QWidget *focus = QApplication::focusWidget();
        return focus && kit().contentWidget(*clipboardTab)->isAncestorOf(focus);
    })) << "the clipboard tab did not take the focus";
    const qsizetype before = storeTabCount();
    type({XK_Control_L}, XK_t);
    EXPECT_TRUE(waitUntil([&] { return storeTabCount() == before + 1; }));
    type({XK_Control_L}, XK_1);
    EXPECT_TRUE(waitUntil([&] { return selectedTitle() == QStringLiteral("One"); })) << selectedTitle().toStdString();
}

// Alt with a letter opens the menu bar's menu of that letter, as in every Linux editor, and the
// letter alone then chooses an item; an Alt combination that nothing uses types nothing in a
// text tab.
TEST_F(AppActionsX11Test, AltWithAMenusLetterOpensItAndAnAltCombinationNothingUsesTypesNothing)
{
    EditorTextView *view = editor().focusedTextView();
    ASSERT_NE(view, nullptr);
    view->setText(QStringLiteral("one"));
    // With the cursor at the end, a character typed by one of the combinations below would stand
    // between "one" and the final x.
    view->moveCursor(QTextCursor::End);
    view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view; }));

    struct Unused
    {
        std::vector<xcb_keysym_t> modifiers;
        xcb_keysym_t key;
    };
    // A letter, a digit outside the clipboard tab, a bracket that would be paired, a capital.
    const Unused unused[] = {
        {{XK_Alt_L}, XK_a}, {{XK_Alt_L}, XK_1}, {{XK_Alt_L}, XK_z}, {{XK_Alt_L, XK_Shift_L}, XK_9},
        {{XK_Alt_L, XK_Shift_L}, XK_k}, {{XK_Alt_L}, XK_space},
    };
    // Nothing can be awaited for a key that does nothing. Key events arrive in order, so once the
    // plain x below is in the text, these have been handled too.
    for (const Unused &c : unused)
        type(c.modifiers, c.key);
    // A plain key after them arrives after them.
    type({}, XK_x);
    EXPECT_TRUE(waitUntil([&] { return view->text() == QStringLiteral("onex"); })) << view->text().toStdString();

    struct MenuKey
    {
        xcb_keysym_t key;
        const char *menu;
    };
    const MenuKey menus[] = {
        {XK_f, "menu.file"}, {XK_e, "menu.edit"}, {XK_v, "menu.view"}, {XK_h, "menu.help"}, {XK_q, "menu.app"},
    };
    // Gives the object name of the open popup, or an empty string when none is open, so one helper
    // serves to wait for opening and for closing.
    const auto openMenu = [] {
        QWidget *popup = QApplication::activePopupWidget();
        return popup ? popup->objectName() : QString();
    };
    for (const MenuKey &c : menus) {
        type({XK_Alt_L}, c.key);
        EXPECT_TRUE(waitUntil([&] { return openMenu() == QLatin1String(c.menu); }))
            << c.menu << " is not open; open: " << openMenu().toStdString();
        if (const QByteArray folder = qgetenv("QUILLET_SCREENSHOT_DIR"); !folder.isEmpty() && c.key == XK_f) {
            // Once the menu has reached the X server.
            int turns = 0;
            // The condition turns true on its 21st call; until then waitUntil keeps the event loop
            // running, which is all that is wanted here.
            waitUntil([&] { return ++turns > 20; });
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(folder)
                                                                 + QStringLiteral("/file-menu-x11.png"));
        }
        type({}, XK_Escape);
        EXPECT_TRUE(waitUntil([&] { return openMenu().isEmpty(); }));
        // The menu bar keeps the keyboard after a menu closes, until a second Escape.
        if (QApplication::focusWidget() != view)
            type({}, XK_Escape);
        // The next Alt combination has to start from the text view, so a keyboard left elsewhere
        // ends the test.
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view; }));
    }
    EXPECT_EQ(view->text(), QStringLiteral("onex")) << "no key of a menu reached the text";

    // In the open File menu, N chooses New tab.
    const qsizetype before = storeTabCount();
    type({XK_Alt_L}, XK_f);
    // The letter may be sent only once the menu is open; before that it would be typed into the
    // text.
    ASSERT_TRUE(waitUntil([&] { return openMenu() == QLatin1String("menu.file"); }));
    type({}, XK_n);
    EXPECT_TRUE(waitUntil([&] { return storeTabCount() == before + 1; }));
    EXPECT_TRUE(waitUntil([&] { return openMenu().isEmpty(); }));
}
