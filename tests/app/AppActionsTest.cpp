// The commands of the main menu and the toolbar over a real editor coordinator: the table's
// shortcuts, the menus built from it, what each command changes, and the validation that the
// menus and the toolbar show. Offscreen, on fake time.
#include "app/AppActions.h"
#include "app/EditorToolbar.h"
#include "browser/FileBrowserSplitViewController.h"
#include "editor/view/EditorTextView.h"

#include "fakes/AppDelegateFixture.h"
#include "fakes/QStringPrinter.h"
#include "platform/core/NotificationNames.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

using namespace quillet;
using namespace quillet::test;

namespace {

// Reaches the commands of a launched app by name and tag, and its menus and toolbar items by
// object name, so the tests do not depend on where an item sits. The accessors go through app, so
// they are of use only after launch().
class AppActionsTest : public AppDelegateFixture
{
protected:
    AppActions &actions() const { return app->actions(); }
    // The tag tells apart commands that share a name, such as the tab numbers and the find
    // actions; the other commands in these tests are looked up with 0.
    QAction *action(const char *name, int tag = 0) const { return actions().action(QString::fromLatin1(name), tag); }
    void perform(const char *name, int tag = 0) { actions().perform(QString::fromLatin1(name), tag); }

    QMenuBar *menuBar() const { return panel().findChild<QMenuBar *>(QStringLiteral("mainMenu")); }
    // Every action of the main menu, submenus included.
    static void collect(const QMenu &menu, QList<QAction *> &into)
    {
        // An item goes in before the items of its submenu, so the submenu's own entry is in the
        // list as well.
        for (QAction *item : menu.actions()) {
            into.append(item);
            if (item->menu())
                collect(*item->menu(), into);
        }
    }
    QList<QAction *> menuActions() const
    {
        QList<QAction *> all;
        for (QAction *top : menuBar()->actions())
            collect(*top->menu(), all);
        return all;
    }
    // The menu's object name is its title key, such as "menu.view", so the lookup does not depend
    // on the text shown.
    QMenu *menu(const char *titleKey) const { return panel().findChild<QMenu *>(QString::fromLatin1(titleKey)); }

    // Opens the menu as the user would, so it validates its items; closes it again.
    static void openAndClose(QMenu &menu)
    {
        // The signals are sent by hand, so the handlers run at once and no popup has to appear or
        // be dismissed.
        Q_EMIT menu.aboutToShow();
        Q_EMIT menu.aboutToHide();
    }

    QAction *toolbarItem(const char *identifier) const
    {
        return app->toolbar()->findChild<QAction *>(QString::fromLatin1(identifier));
    }

    // Three text tabs in one pane, the first selected; the clipboard history is off.
    void launchWithThreeTabs(const QString &secondLanguage = QStringLiteral("plain"))
    {
        // Without the clipboard tab, tab numbers and the rows of the tab list count just these
        // three.
        settings.setClipboardEnabled(false);
        first = scratch(QStringLiteral("One"), QStringLiteral("one"));
        second = scratch(QStringLiteral("Two"), QStringLiteral("# two"), secondLanguage);
        third = scratch(QStringLiteral("Three"), QStringLiteral("three"));
        // The session has to be on disk before launch(), which restores the tabs from it; the
        // second argument names the selected tab.
        writeSession({first, second, third}, first.id);
        launch();
    }
    QString selectedName() const
    {
        // With no selected tab the name is empty, so a comparison with an expected title fails
        // instead of reading through an empty optional.
        const std::optional<KitTab> tab = kit().selectedTab(kit().focusedPane());
        return tab ? tab->title : QString();
    }

    // The tabs as they were written to the session. Their ids are store ids, and kitID() turns one
    // into the id that the tab view works with.
    TabData first, second, third;
};

} // namespace

TEST_F(AppActionsTest, NoTwoCommandsShareAKeySequence)
{
    std::set<QString> seen;
    for (const AppActions::Row &row : AppActions::rows()) {
        for (const QString &shortcut : row.shortcuts) {
            // Parsing a shortcut and writing it out again gives one spelling for one chord, so
            // "ctrl+n" and "Ctrl+N" would count as the same.
            const QKeySequence sequence = QKeySequence::fromString(shortcut, QKeySequence::PortableText);
            ASSERT_FALSE(sequence.isEmpty()) << row.name << " " << shortcut.toStdString();
            const QString normal = sequence.toString(QKeySequence::PortableText);
            // insert() reports false in second when the sequence is already in the set, which
            // means an earlier shortcut has taken it.
            EXPECT_TRUE(seen.insert(normal).second) << normal.toStdString() << " is taken twice";
        }
    }
}

TEST_F(AppActionsTest, EveryCommandIsInTheMainMenuWithItsShortcuts)
{
    launch();
    ASSERT_NE(menuBar(), nullptr);
    const QList<QAction *> items = menuActions();
    // The table is the source here: a row added to it has to get an action, a menu item and a
    // title, or this loop fails and names the row.
    for (const AppActions::Row &row : AppActions::rows()) {
        QAction *own = action(row.name, row.tag);
        ASSERT_NE(own, nullptr) << row.name;
        // Clearing the recent files is in the Open recent submenu, which fills itself on opening.
        if (QLatin1String(row.name) != QLatin1String("clearRecentFiles")) {
            EXPECT_TRUE(items.contains(own)) << own->objectName().toStdString() << " is in no menu";
        }
        // Only the number of shortcuts is compared, which shows one that was dropped on the way
        // from the table to the action.
        EXPECT_EQ(own->shortcuts().size(), row.shortcuts.size()) << row.name;
        // With the window context a shortcut works whichever widget of the window has the focus.
        EXPECT_EQ(own->shortcutContext(), Qt::WindowShortcut) << row.name;
        EXPECT_FALSE(own->text().isEmpty()) << row.name;
        // A title that still begins with "menu." is the lookup key itself, left standing because
        // no text was found for it.
        EXPECT_FALSE(own->text().startsWith(QLatin1String("menu."))) << row.name << ": title not in the string table";
    }
    // Ctrl+N has no item of its own but the visible New tab item, which is shown.
    QAction *newTab = action("newTabAction");
    EXPECT_TRUE(newTab->isVisible());
    EXPECT_TRUE(newTab->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_N)));
    // The digit is the tab item's underlined letter.
    EXPECT_EQ(action("selectTabByNumber:", 3)->text(), QStringLiteral("Tab &3"));
    EXPECT_EQ(action("selectTabByNumber:", 10), nullptr) << "there is no item for a tenth tab";
}

TEST_F(AppActionsTest, TheFindCommandsSendTheirTagAndFindHidesAVisibleBar)
{
    // tag is what the menu item carries and expected is what the text view must be sent. The two
    // differ in one case alone: ShowFindInterface with the bar visible becomes HideFindInterface.
    // Replace with the bar visible goes through unchanged.
    struct Case
    {
        const char *name;
        int tag;
        bool barVisible;
        int expected;
    };
    const Case cases[] = {
        {"find shows a hidden bar", AppActions::ShowFindInterface, false, AppActions::ShowFindInterface},
        {"find hides a visible bar", AppActions::ShowFindInterface, true, AppActions::HideFindInterface},
        {"next with the bar shown", AppActions::NextMatch, true, AppActions::NextMatch},
        {"next with the bar hidden", AppActions::NextMatch, false, AppActions::NextMatch},
        {"previous", AppActions::PreviousMatch, false, AppActions::PreviousMatch},
        {"use selection", AppActions::SetSearchString, true, AppActions::SetSearchString},
        {"replace with the bar shown", AppActions::ShowReplaceInterface, true, AppActions::ShowReplaceInterface},
    };
    launchWithThreeTabs();
    for (const Case &c : cases) {
        QList<std::pair<EditorTextView *, int>> sent;
        // The two hooks stand in for the find bar: one answers whether it is visible, the other
        // records the view and the tag instead of acting on them.
        actions().isFindBarVisible = [&](const EditorTextView &) { return c.barVisible; };
        actions().performFindPanelAction = [&](EditorTextView &view, int tag) { sent.append({&view, tag}); };
        action("findAction:", c.tag)->trigger();
        // An assertion that ends the test, because the checks after it read the first entry of the
        // list.
        ASSERT_EQ(sent.size(), 1) << c.name;
        EXPECT_EQ(sent.first().first, editor().focusedTextView()) << c.name;
        EXPECT_EQ(sent.first().second, c.expected) << c.name;
    }
}

TEST_F(AppActionsTest, TheFindCommandsDoNothingInTheClipboardTab)
{
    launch();
    // The clipboard history is left on in this test, since its tab is the one to select.
    ASSERT_TRUE(editor().clipboardTabID());
    kit().selectTab(*editor().clipboardTabID());
    int sent = 0;
    actions().performFindPanelAction = [&](EditorTextView &, int) { ++sent; };
    // The command is run directly, so it has to hold back by itself and cannot lean on a disabled
    // menu item.
    perform("findAction:", AppActions::ShowFindInterface);
    EXPECT_EQ(sent, 0);
}

TEST_F(AppActionsTest, FontSizeStaysBetween8And36AndIsSavedWithANotice)
{
    struct Case
    {
        double start;
        const char *command;
        double expected;
    };
    // The limits hold for sizes that start outside them too: 40 increased gives 36 and not 41, and
    // 3 decreased gives 8 and not 4. Reset goes to 14 from any size listed.
    const Case cases[] = {
        {14, "increaseFontSize", 15}, {36, "increaseFontSize", 36}, {40, "increaseFontSize", 36},
        {14, "decreaseFontSize", 13}, {8, "decreaseFontSize", 8},   {3, "decreaseFontSize", 8},
        {30, "resetFontSize", 14},    {14, "resetFontSize", 14},
    };
    launch();
    QObject owner;
    int posted = 0;
    files.notifications.addObserver(notifications::settingsChanged, &owner, [&](const Notification &) { ++posted; });
    for (const Case &c : cases) {
        settings.setEditorFontSize(c.start);
        // Set to zero after the starting size is in place, so that only notices sent by the
        // command itself are counted.
        posted = 0;
        perform(c.command);
        EXPECT_EQ(settings.editorFontSize(), c.expected) << c.command << " from " << c.start;
        // Read from the stored defaults as well as from the settings object, to show that the new
        // size was saved.
        EXPECT_EQ(files.defaults.object(QStringLiteral("editorFontSize")).toDouble(), c.expected) << c.command;
        // One notice is expected even where the size stays the same, as with 36 increased or 14
        // reset.
        EXPECT_EQ(posted, 1) << c.command << " from " << c.start;
    }
}

TEST_F(AppActionsTest, PinningTwiceReturnsTheWindowAndTheSettingToWhereTheyWere)
{
    launch();
    QMenu *view = menu("menu.view");
    ASSERT_NE(view, nullptr);
    QAction *pin = action("togglePin");
    // The first round pins and the second unpins, so the window, the stored setting and the check
    // mark are compared in both states.
    for (const bool expected : {true, false}) {
        pin->trigger();
        // The check mark is brought up to date when the menu opens, so the menu has to open before
        // isChecked() is read.
        openAndClose(*view);
        EXPECT_EQ(app->isPinned(), expected);
        EXPECT_EQ(panel().isPinned(), expected);
        EXPECT_EQ(files.defaults.object(QStringLiteral("alwaysOnTop")), QVariant(expected));
        EXPECT_TRUE(pin->isCheckable());
        EXPECT_EQ(pin->isChecked(), expected);
    }
}

TEST_F(AppActionsTest, TheViewTogglesInvertTheirSettingAndTheMenuShowsIt)
{
    launch();
    QMenu *view = menu("menu.view");
    ASSERT_NE(view, nullptr);
    struct Case
    {
        // setting reads the present state afresh on each call, so the same loop can serve two
        // stored settings and the sidebar.
        const char *command;
        std::function<bool()> setting;
    };
    const Case cases[] = {{"toggleWordWrap", [&] { return settings.wordWrap(); }},
                          {"toggleLineNumbers", [&] { return settings.showLineNumbers(); }},
                          {"toggleFileBrowser", [&] {
                               // A sidebar that does not exist reads as not shown, the same as a
                               // collapsed one.
                               const FileBrowserSplitViewController *sidebar = app->fileBrowserSplitVC();
                               return sidebar && !sidebar->isSidebarCollapsed();
                           }}};
    for (const Case &c : cases) {
        // Two rounds take the toggle both ways and leave the state as it was found. As the value
        // before is read in each round, the test does not depend on the defaults.
        for (int round = 0; round < 2; ++round) {
            const bool before = c.setting();
            action(c.command)->trigger();
            EXPECT_EQ(c.setting(), !before) << c.command;
            openAndClose(*view);
            EXPECT_EQ(action(c.command)->isChecked(), !before) << c.command;
        }
    }
    // A change made elsewhere (the settings window) shows the next time the menu opens.
    settings.setWordWrap(!settings.wordWrap());
    // No command has run since the change, so the check mark can only be right if opening the menu
    // reads the setting again.
    openAndClose(*view);
    EXPECT_EQ(action("toggleWordWrap")->isChecked(), settings.wordWrap());
}

TEST_F(AppActionsTest, TheTabNumberSelectsThatTabOfTheFocusedPaneAndNineDoesNothingWithFewer)
{
    launchWithThreeTabs();
    perform("selectTabByNumber:", 3);
    EXPECT_EQ(selectedName(), QStringLiteral("Three"));
    perform("selectTabByNumber:", 9);
    EXPECT_EQ(selectedName(), QStringLiteral("Three"));
    perform("selectTabByNumber:", 1);
    EXPECT_EQ(selectedName(), QStringLiteral("One"));
    perform("nextTabAction");
    EXPECT_EQ(selectedName(), QStringLiteral("Two"));
    // From Two the first step back reaches One, and the second goes past the start to Three.
    perform("previousTabAction");
    perform("previousTabAction");
    EXPECT_EQ(selectedName(), QStringLiteral("Three")) << "wraps around";
}

TEST_F(AppActionsTest, ThePreviewItemFollowsTheFocusedTabInTheMenuAndTheToolbar)
{
    // Only the second tab is Markdown, so moving from the first to the second to the third takes
    // the preview item from off to on and off again.
    launchWithThreeTabs(QStringLiteral("markdown"));
    QAction *item = action("togglePreviewAction");
    QAction *button = toolbarItem("markdownPreview");
    ASSERT_NE(button, nullptr);
    // A plain-text tab at launch.
    EXPECT_FALSE(item->isEnabled());
    // Where there is nothing to preview, the menu item stays in place but disabled, while the
    // toolbar button goes away altogether.
    EXPECT_FALSE(button->isVisible());

    kit().selectTab(kitID(second.id));
    // Work put off until after the selection change runs here, on the fake scheduler; the items
    // are compared once it is done.
    files.scheduler.runDue();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());
    // Between the fixed space after the tab list and the search button.
    const QList<QAction *> bar = app->toolbar()->actions();
    EXPECT_EQ(bar.indexOf(button) + 1, bar.indexOf(toolbarItem("findReplace")));

    // The preview is switched on from the toolbar and then looked for in the menu item too, which
    // shows that both follow one state.
    button->trigger();
    files.scheduler.runDue();
    EXPECT_TRUE(editor().previewManager().isPreviewing(kitID(second.id)));
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(button->isChecked());

    kit().selectTab(kitID(third.id));
    files.scheduler.runDue();
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(item->isChecked()) << "off whenever it is disabled";
    EXPECT_FALSE(button->isVisible());
}

TEST_F(AppActionsTest, TheTabListShowsEveryTabWithTheSelectedOneCheckedAndSelectsTheChosenOne)
{
    launchWithThreeTabs();
    QToolButton *switcher = app->toolbar()->tabSwitcher();
    ASSERT_NE(switcher->menu(), nullptr);
    QMenu &list = *switcher->menu();
    openAndClose(list);
    const QList<QAction *> rows = list.actions();
    // Four rows for three tabs: the first is the list's hidden title, so the tabs are rows 1 to 3.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_FALSE(rows[0]->isVisible()) << "the list's title is never shown";
    QStringList titles;
    // A star marks a checked row, so one string comparison covers the order, the names and which
    // tab is selected.
    for (const QAction *row : rows.mid(1))
        titles.append(row->text() + (row->isChecked() ? QStringLiteral("*") : QString()));
    EXPECT_EQ(titles.join(u','), QStringLiteral("One*,Two,Three"));

    rows[3]->trigger();
    EXPECT_EQ(selectedName(), QStringLiteral("Three"));
    // The list is filled anew on opening, so the actions are asked for again below and the
    // pointers in rows are not used any more.
    openAndClose(list);
    EXPECT_TRUE(list.actions().value(3)->isChecked()) << "rebuilt each time it opens";
    EXPECT_FALSE(list.actions().value(1)->isChecked());
}

TEST_F(AppActionsTest, OpenRecentListsTheFilesNewestFirstAndClearEmptiesIt)
{
    launch();
    QMenu *recent = app->recentFilesMenu();
    ASSERT_NE(recent, nullptr);
    openAndClose(*recent);
    // With no files the menu holds a single disabled row that says so, and no separator or clear
    // item.
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions().first()->text(), QStringLiteral("No recent files"));
    EXPECT_FALSE(recent->actions().first()->isEnabled());

    const QString older = files.filePath(QStringLiteral("older.txt"));
    const QString newer = files.filePath(QStringLiteral("newer.txt"));
    recentDocuments.noteNewRecentDocumentURL(QUrl::fromLocalFile(older));
    // Noted in the order older, newer; the menu is expected to turn that round.
    recentDocuments.noteNewRecentDocumentURL(QUrl::fromLocalFile(newer));
    openAndClose(*recent);
    QStringList rows;
    // Separators have no text to compare, so they are written as "---".
    for (const QAction *row : recent->actions())
        rows.append(row->isSeparator() ? QStringLiteral("---") : row->text());
    EXPECT_EQ(rows, QStringList({newer, older, QStringLiteral("---"), QStringLiteral("Clear menu")}));
    EXPECT_EQ(recent->actions().first()->toolTip(), newer);

    // The last row is "Clear menu". It has to empty the list of recent documents itself, and the
    // next opening then brings back the single placeholder row.
    recent->actions().last()->trigger();
    EXPECT_TRUE(recentDocuments.recentDocumentURLs().isEmpty());
    openAndClose(*recent);
    EXPECT_EQ(recent->actions().size(), 1);
}

TEST_F(AppActionsTest, ChoosingARecentFileOpensItInATab)
{
    launch();
    const QString path = files.filePath(QStringLiteral("notes.txt"));
    // The file must exist before its row is chosen, since the tab's content is read from it.
    writeFile(path, QByteArrayLiteral("from disk"));
    recentDocuments.noteNewRecentDocumentURL(QUrl::fromLocalFile(path));
    QMenu *recent = app->recentFilesMenu();
    openAndClose(*recent);
    recent->actions().first()->trigger();
    // Lets the work scheduled by the opening finish before the focused tab is looked at.
    files.scheduler.runDue();
    const std::optional<QUuid> focused = editor().focusedStoreTabID();
    ASSERT_TRUE(focused);
    EXPECT_EQ(store->tab(*focused)->content, QStringLiteral("from disk"));
}

TEST_F(AppActionsTest, QuitWritesTheSessionBeforeTheApplicationEnds)
{
    writeSession({scratch(QStringLiteral("Notes"), QStringLiteral("notes"))});
    launch();
    // The session's only tab is the only one with text to change; its id is the handle for the
    // edit below.
    const QUuid id = store->tabs().first().id;
    store->updateContent(id, QStringLiteral("typed just before quitting"));
    // No time passes: the delayed save has not run when the quit comes.
    perform("quitApp");
    // The session file held "notes" at launch, so finding the new text there shows that it was
    // written on the way out.
    EXPECT_EQ(files.readSession().tabs.first().content, QStringLiteral("typed just before quitting"));
}

TEST_F(AppActionsTest, ControlTabCyclesTheFocusedPaneAndNeverReachesTheText)
{
    launchWithThreeTabs();
    EditorTextView *text = editor().focusedTextView();
    ASSERT_NE(text, nullptr);
    // The text view has the focus, so a key that is not caught on the way would reach it and type
    // a tab character.
    text->setFocus();
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *expected;
    };
    // Shift with Tab can arrive as Backtab or as Tab with the Shift modifier, so both forms are
    // sent. The selection goes One, Two, Three, One, then back to Three and Two, wrapping in both
    // directions.
    const Case cases[] = {
        {Qt::Key_Tab, Qt::ControlModifier, "Two"},
        {Qt::Key_Tab, Qt::ControlModifier, "Three"},
        {Qt::Key_Tab, Qt::ControlModifier, "One"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "Three"},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, "Two"},
    };
    for (const Case &c : cases) {
        // The focus is looked up again for each key, because selecting a tab can move it to
        // another text view.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, c.key, c.modifiers);
        EXPECT_EQ(selectedName(), QString::fromLatin1(c.expected));
    }
    // All three tabs are searched, since a stray character would be in whichever one was selected
    // when the key came.
    for (const TabData *tab : {&first, &second, &third})
        EXPECT_FALSE(store->tab(tab->id)->content.toString().contains(u'\t')) << "the key reached the text";
}

TEST_F(AppActionsTest, ControlTabInAnotherWindowIsPassedOn)
{
    launchWithThreeTabs();
    // A top-level window of its own, outside the panel that holds the tabs.
    QPlainTextEdit other;
    other.show();
    other.activateWindow();
    // The key is sent only once this window is active, so that the app sees it as typed outside
    // the panel.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_Tab, Qt::ControlModifier);
    // The first tab is still selected, so the key was not taken as a tab command.
    EXPECT_EQ(selectedName(), QStringLiteral("One"));
}

TEST_F(AppActionsTest, TheToolbarShowsItsButtonsInOrderEachWithAPictureAndAToolTip)
{
    // A Markdown tab, because the preview button is visible only for one and is expected in the
    // order below.
    writeSession({scratch(QStringLiteral("Notes"), QStringLiteral("# notes"), QStringLiteral("markdown"))});
    launch();
    QStringList order;
    for (QAction *item : app->toolbar()->actions()) {
        // A widget put into the toolbar, such as the tab switcher, has the name itself; for a
        // plain button the name is on the action. Named widgets skip the action checks, and the
        // tab switcher's picture is looked at after the loop.
        if (QWidget *widget = app->toolbar()->widgetForAction(item); widget && !widget->objectName().isEmpty()) {
            order.append(widget->objectName());
            continue;
        }
        // Items without a name, such as spaces, have no place in the expected order.
        if (item->objectName().isEmpty())
            continue;
        order.append(item->objectName());
        // Icon themes lack some of these; the bundled pictures stand in.
        EXPECT_FALSE(item->icon().isNull()) << item->objectName().toStdString();
        EXPECT_FALSE(item->toolTip().isEmpty()) << item->objectName().toStdString();
        EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
    }
    EXPECT_EQ(order.join(u','),
              QStringLiteral("fileBrowser,newTab,openFile,saveFile,tabSwitcher,markdownPreview,findReplace"));
    EXPECT_FALSE(app->toolbar()->tabSwitcher()->icon().isNull());
}

// Alt with the letter of a menu of the bar opens it, and the letter alone chooses an item of an
// open menu: each menu's letters differ, and no letter of the bar is an Alt shortcut of a command.
TEST_F(AppActionsTest, EveryMenuHasLettersOfItsOwnAndTheBarsLettersAreNoShortcut)
{
    launch();
    ASSERT_NE(menuBar(), nullptr);
    QStringList barLetters;
    for (QAction *top : menuBar()->actions())
        barLetters.append(top->menu()->objectName() + u'=' + QKeySequence::mnemonic(top->text()).toString());
    EXPECT_EQ(barLetters.join(u','),
              QStringLiteral("menu.app=Alt+Q,menu.file=Alt+F,menu.edit=Alt+E,menu.view=Alt+V,menu.help=Alt+H"));

    // A lambda cannot refer to itself by name, so it is handed to itself as self. The return type
    // has to be written out, since the body calls self before a type could be deduced.
    const auto checkLetters = [](const QMenu &menu, const auto &self) -> void {
        // A new set for each menu: letters compete only within one open menu, so a submenu may use
        // its parent's letters again.
        std::set<QString> seen;
        for (QAction *item : menu.actions()) {
            // A separator or a hidden item cannot be chosen with a key, so neither needs a letter.
            if (item->isSeparator() || !item->isVisible())
                continue;
            const QString letter = QKeySequence::mnemonic(item->text()).toString();
            EXPECT_FALSE(letter.isEmpty()) << menu.objectName().toStdString() << ": " << item->text().toStdString();
            EXPECT_TRUE(seen.insert(letter).second) << menu.objectName().toStdString() << ": " << letter.toStdString()
                                                    << " twice";
            // A submenu that fills itself on opening is still empty here and has no letters to
            // check.
            if (item->menu() && !item->menu()->actions().isEmpty())
                self(*item->menu(), self);
        }
    };
    for (QAction *top : menuBar()->actions())
        checkLetters(*top->menu(), checkLetters);

    for (const AppActions::Row &row : AppActions::rows()) {
        // The bar's letters are key sequences with Alt in them, so they can be compared directly
        // with a command's shortcuts.
        for (const QKeySequence &shortcut : action(row.name, row.tag)->shortcuts()) {
            for (QAction *top : menuBar()->actions())
                EXPECT_NE(shortcut, QKeySequence::mnemonic(top->text())) << row.name;
        }
    }
    // The clipboard tab's Alt with a digit is no letter of the bar either.
    for (QAction *top : menuBar()->actions())
        EXPECT_FALSE(QKeySequence::mnemonic(top->text()).toString().back().isDigit());
}

// A path or a tab's name that has "&" in it shows as it is, with no letter underlined.
TEST_F(AppActionsTest, APathOrATabNameWithAnAmpersandShowsAsItIs)
{
    // With the clipboard tab off, the named tab comes right after the hidden title in the tab
    // list.
    settings.setClipboardEnabled(false);
    writeSession({scratch(QStringLiteral("R&D notes"), QStringLiteral("one"))});
    launch();
    const QString path = files.filePath(QStringLiteral("Tom & Jerry.txt"));
    recentDocuments.noteNewRecentDocumentURL(QUrl::fromLocalFile(path));
    QMenu *recent = app->recentFilesMenu();
    ASSERT_NE(recent, nullptr);
    openAndClose(*recent);
    QMenu *list = app->toolbar()->tabSwitcher()->menu();
    ASSERT_NE(list, nullptr);
    openAndClose(*list);
    // Row 0 is the newest file in Open recent; in the tab list row 0 is the hidden title, so the
    // tab is row 1.
    const QList<QAction *> rows{recent->actions().value(0), list->actions().value(1)};
    const QStringList names{path, QStringLiteral("R&D notes")};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ASSERT_NE(rows[i], nullptr) << i;
        EXPECT_TRUE(QKeySequence::mnemonic(rows[i]->text()).isEmpty()) << rows[i]->text().toStdString();
        // Qt underlines the letter after a single "&" and shows "&&" as one, so "R&D notes" must
        // be set as "R&&D notes". The name is copied first because replace() changes the string it
        // is called on.
        EXPECT_EQ(rows[i]->text(), QString(names[i]).replace(u'&', QStringLiteral("&&")));
    }
}

// A file name of 250 characters: the path in Open recent and the tab's name in the list of tabs
// are shortened in their middle, so that the menu fits on the screen (it was as wide as the
// screen, covered the menu it opens from and had its end off the screen), and the tooltip holds
// the whole text.
TEST_F(AppActionsTest, ALongPathOrTabNameIsShortenedInItsMiddleWithTheWholeTextInTheTooltip)
{
    settings.setClipboardEnabled(false);
    // 6 characters in front, 236 in the middle and 8 at the end make 250. The two ends differ from
    // the filling, so it can be seen that both survive the shortening.
    const QString name = QStringLiteral("start-") + QString(236, u'x') + QStringLiteral("-end.txt");
    ASSERT_EQ(name.size(), 250);
    writeSession({scratch(name, QStringLiteral("one"))});
    launch();
    const QString path = files.filePath(name);
    recentDocuments.noteNewRecentDocumentURL(QUrl::fromLocalFile(path));
    // text is the whole string that the row stands for: the full path in one menu, the tab's name
    // alone in the other. row is 1 in the tab list because its hidden title comes first.
    const struct
    {
        const char *name;
        QMenu *menu;
        int row;
        QString text;
    } cases[] = {
        {"Open recent", app->recentFilesMenu(), 0, path},
        {"the list of tabs", app->toolbar()->tabSwitcher()->menu(), 1, name},
    };
    // The width that is free for windows, which leaves out space kept by panels or docks.
    const int screenWidth = panel().screen()->availableGeometry().width();
    const QChar ellipsis(0x2026);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.menu, nullptr);
        openAndClose(*c.menu);
        const QAction *row = c.menu->actions().value(c.row);
        ASSERT_NE(row, nullptr);
        const QString shown = row->text();
        // Exactly one ellipsis: none would mean that the text was not shortened, and the split
        // below needs a single point to cut at.
        ASSERT_EQ(shown.count(ellipsis), 1) << shown.toStdString();
        // What stands before the ellipsis must begin the whole text, and what stands after it must
        // end it, so nothing but the middle is missing.
        EXPECT_TRUE(c.text.startsWith(shown.section(ellipsis, 0, 0))) << shown.toStdString();
        EXPECT_TRUE(c.text.endsWith(shown.section(ellipsis, 1))) << shown.toStdString();
        // The end of the name, with its extension, has to stay readable in full.
        EXPECT_TRUE(shown.endsWith(QStringLiteral("-end.txt"))) << shown.toStdString();
        EXPECT_EQ(row->toolTip(), c.text);
        // The size hint gives the width that the menu would ask for, so it does not have to be
        // shown to be measured.
        EXPECT_LT(c.menu->sizeHint().width(), screenWidth)
            << "the menu is " << c.menu->sizeHint().width() << " wide on a screen of " << screenWidth;
    }
}
