// The search panel of the running application under a window manager with focus-stealing
// prevention (metacity): real key presses sent through XTest while the panel's field has the
// keyboard. The panel is a window of its own over the editor window; the editor window's menus
// and shortcuts work there as in the editor window, an Alt combination that nothing uses types
// nothing, and the panel's own keys stay its own.
#include "app/AppActions.h"
#include "editor/view/EditorTextView.h"
#include "search/GlobalSearchController.h"
#include "search/GlobalSearchView.h"

#include "fakes/AppDelegateFixture.h"
#include "fakes/QStringPrinter.h"
#include "support/TestSupport.h"
#include "support/X11TestClient.h"
#include "support/X11WindowManager.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QWindow>

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

class AppDelegateSearchX11Test : public AppDelegateFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(user.isConnected()) << "needs an X11 session";
        ASSERT_TRUE(windowManager.start()) << "metacity did not start";
        writeSession({scratch(QStringLiteral("One"), QStringLiteral("one")),
                      scratch(QStringLiteral("Two"), QStringLiteral("two"))});
        launch();
        ASSERT_TRUE(waitUntil([&] { return app->isEditorWindowKey(); })) << "the editor window is not active";
        ASSERT_TRUE(openPanel());
    }

    GlobalSearchController &search() const { return *app->globalSearchController(); }
    QLineEdit &field() const { return *search().contentView().searchField(); }

    // Opens the panel as the menu's command does and waits until its field has the keyboard,
    // at the window manager too.
    ::testing::AssertionResult openPanel()
    {
        app->actions().perform(QStringLiteral("globalSearchAction"));
        const auto hasKeyboard = [&] {
            const GlobalSearchController *controller = app->globalSearchController();
            QWidget *panel = controller ? controller->panel() : nullptr;
            return panel && controller->isShown() && QGuiApplication::focusWindow() == panel->windowHandle()
                   && windowManager.activeWindow() == static_cast<xcb_window_t>(panel->winId()) && field().hasFocus();
        };
        if (waitUntil(hasKeyboard))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the panel's field did not get the keyboard";
    }

    bool panelHasKeyboard() const
    {
        return search().isShown() && QGuiApplication::focusWindow() == search().panel()->windowHandle()
               && field().hasFocus();
    }

    // Where the keyboard is, for a failure's message.
    std::string describeKeyboard() const
    {
        const auto name = [](const QObject *object) {
            return object ? std::string(object->metaObject()->className()) + " " + object->objectName().toStdString()
                          : std::string("none");
        };
        return std::string(": panel shown ") + (search().isShown() ? "yes" : "no") + ", focus window "
               + name(QGuiApplication::focusWindow()) + ", focus widget " + name(QApplication::focusWidget());
    }

    void type(const std::vector<xcb_keysym_t> &modifiers, xcb_keysym_t key) { user.typeCombination(modifiers, key); }

    static QString openMenu()
    {
        QWidget *popup = QApplication::activePopupWidget();
        return popup ? popup->objectName() : QString();
    }

    qsizetype storeTabCount() const { return store->tabs().size(); }

    X11TestClient user;
    X11WindowManager windowManager{user};
};

} // namespace

TEST_F(AppDelegateSearchX11Test, AnAltCombinationThatNothingUsesTypesNothingInTheField)
{
    struct Key
    {
        std::vector<xcb_keysym_t> modifiers;
        xcb_keysym_t key;
    };
    const Key keys[] = {{{}, XK_q}, {{XK_Alt_L}, XK_z}, {{XK_Alt_L}, XK_k}, {{XK_Alt_L}, XK_1},
                        {{XK_Alt_L, XK_Shift_L}, XK_k}, {{}, XK_w}};
    for (const Key &k : keys)
        type(k.modifiers, k.key);
    EXPECT_TRUE(waitUntil([&] { return field().text() == QStringLiteral("qw"); })) << field().text().toStdString();
    EXPECT_TRUE(panelHasKeyboard());
}

// Alt with a menu's letter opens that menu of the editor window; the letter alone chooses an item
// there, and Escape gives the keyboard back to the panel.
TEST_F(AppDelegateSearchX11Test, AltWithAMenusLetterOpensTheEditorWindowsMenu)
{
    struct MenuKey
    {
        xcb_keysym_t key;
        const char *menu;
    };
    const MenuKey menus[] = {
        {XK_f, "menu.file"}, {XK_e, "menu.edit"}, {XK_v, "menu.view"}, {XK_h, "menu.help"}, {XK_q, "menu.app"},
    };
    for (const MenuKey &c : menus) {
        SCOPED_TRACE(c.menu);
        type({XK_Alt_L}, c.key);
        EXPECT_TRUE(waitUntil([&] { return openMenu() == QLatin1String(c.menu); }))
            << "open: " << openMenu().toStdString();
        type({}, XK_Escape);
        EXPECT_TRUE(waitUntil([&] { return openMenu().isEmpty(); }));
        EXPECT_TRUE(waitUntil([&] { return panelHasKeyboard(); }))
            << "the panel did not get the keyboard back" << describeKeyboard();
    }
    // Typing goes on in the field, which no menu's letter reached.
    type({}, XK_x);
    EXPECT_TRUE(waitUntil([&] { return field().text() == QStringLiteral("x"); })) << field().text().toStdString();

    // In the open File menu, N chooses New tab.
    const qsizetype before = storeTabCount();
    type({XK_Alt_L}, XK_f);
    ASSERT_TRUE(waitUntil([&] { return openMenu() == QLatin1String("menu.file"); }));
    type({}, XK_n);
    EXPECT_TRUE(waitUntil([&] { return storeTabCount() == before + 1; })) << storeTabNames();
    EXPECT_TRUE(waitUntil([&] { return openMenu().isEmpty(); }));
    EXPECT_EQ(field().text(), QStringLiteral("x"));

    // Escape still closes the panel, and the editor window has the keyboard in its text again.
    ASSERT_TRUE(waitUntil([&] { return panelHasKeyboard(); }));
    type({}, XK_Escape);
    EXPECT_TRUE(waitUntil([&] { return !search().isShown() && app->isEditorWindowKey(); }));
    EditorTextView *text = editor().focusedTextView();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == text; })) << describeKeyboard();
    const qsizetype length = text->text().size();
    type({}, XK_y);
    EXPECT_TRUE(waitUntil([&] { return text->text().size() == length + 1; })) << "typing does not reach the text";
    EXPECT_EQ(panel().menuBar()->activeAction(), nullptr) << "the menu bar still holds the keyboard";
}

TEST_F(AppDelegateSearchX11Test, TheEditorWindowsShortcutsWorkAndTheFieldKeepsItsOwnKeys)
{
    const qsizetype before = storeTabCount();
    type({XK_Control_L}, XK_t);
    EXPECT_TRUE(waitUntil([&] { return storeTabCount() == before + 1; })) << "Ctrl+T";
    type({XK_Control_L}, XK_n);
    EXPECT_TRUE(waitUntil([&] { return storeTabCount() == before + 2; })) << "Ctrl+N";
    type({XK_Control_L, XK_Shift_L}, XK_t);
    EXPECT_TRUE(waitUntil([&] { return app->isPinned(); })) << "Ctrl+Shift+T";

    // The field's own editing keys: Ctrl+A and Backspace edit the query, not a tab.
    for (const xcb_keysym_t letter : {XK_a, XK_b})
        type({}, letter);
    ASSERT_TRUE(waitUntil([&] { return field().text() == QStringLiteral("ab"); })) << field().text().toStdString();
    type({XK_Control_L}, XK_a);
    EXPECT_TRUE(waitUntil([&] { return field().selectedText() == QStringLiteral("ab"); }));
    type({}, XK_BackSpace);
    EXPECT_TRUE(waitUntil([&] { return field().text().isEmpty(); })) << field().text().toStdString();
    EXPECT_EQ(store->tabs().first().content, QStringLiteral("one")) << "a key reached the text";
    EXPECT_TRUE(panelHasKeyboard());

    // The search command's own shortcut closes the panel it opened.
    type({XK_Control_L, XK_Shift_L}, XK_f);
    EXPECT_TRUE(waitUntil([&] { return !search().isShown() && app->isEditorWindowKey(); }));
}
