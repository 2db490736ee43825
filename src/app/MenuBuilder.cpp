/*
 * Builds the main menu bar from tables of command names. Each menu's build method turns its table
 * into a QMenu through buildMenu and addItems, which fetch the QActions from AppActions, and
 * passes the finished menu to withLetters for its underlined letters; buildMenuBar adds the menus
 * to the bar and gives the bar its own letters last. The menus show the actions without owning
 * them, and the state of the actions is refreshed whenever a menu opens.
 */
#include "app/MenuBuilder.h"

#include "app/AppActions.h"
#include "app/MenuMnemonics.h"
#include "editor/theme/SymbolIcons.h"
#include "platform/core/Strings.h"

#include <QAction>
#include <QMenu>
#include <QHash>
#include <QMenuBar>

namespace quillet {

namespace {

// An item whose name is this null pointer stands for a separator line.
constexpr const char *kSeparator = nullptr;

// The underlined letters asked for, by command (or submenu): those of Linux editors where they
// have one ("Save &As", "Cu&t", "Find and &Replace"). Items not named here get the first free
// letter that starts a word of their title, the tab items their digit.
const QHash<QString, QChar> &preferredLetters()
{
    // A key is a command name, with the item's tag after the colon where it has one, or the title
    // key of a menu: "openHelpURL:2" is the item {"openHelpURL:", 2} of the Help menu. A letter
    // has to be unique only within its own menu, so A can serve "about", "saveFileAsAction",
    // "selectAll" and "togglePin", which are in four different menus.
    static const QHash<QString, QChar> letters{
        // The menu bar: none is an Alt combination that a command or the clipboard tab uses.
        {QStringLiteral("menu.app"), u'Q'},
        {QStringLiteral("menu.file"), u'F'},
        {QStringLiteral("menu.edit"), u'E'},
        {QStringLiteral("menu.view"), u'V'},
        {QStringLiteral("menu.help"), u'H'},
        // The application menu.
        {QStringLiteral("about"), u'A'},
        {QStringLiteral("openSettings"), u'S'},
        {QStringLiteral("checkForUpdates"), u'U'},
        {QStringLiteral("hide"), u'H'},
        {QStringLiteral("quitApp"), u'Q'},
        // File.
        {QStringLiteral("newTabAction"), u'N'},
        {QStringLiteral("openFileAction"), u'O'},
        {QStringLiteral("recentFilesMenu"), u'R'},
        {QStringLiteral("saveFileAction"), u'S'},
        {QStringLiteral("saveFileAsAction"), u'A'},
        {QStringLiteral("closeTabAction"), u'C'},
        // Edit and its Find submenu.
        {QStringLiteral("undo"), u'U'},
        {QStringLiteral("redo"), u'R'},
        {QStringLiteral("cut"), u'T'},
        {QStringLiteral("copy"), u'C'},
        {QStringLiteral("paste"), u'P'},
        {QStringLiteral("selectAll"), u'A'},
        {QStringLiteral("menu.edit.find"), u'F'},
        {QStringLiteral("toggleChecklistAction"), u'K'},
        {QStringLiteral("outdentAction"), u'O'},
        {QStringLiteral("indentAction"), u'I'},
        {QStringLiteral("moveLineUpAction"), u'M'},
        {QStringLiteral("moveLineDownAction"), u'D'},
        {QStringLiteral("globalSearchAction"), u'S'},
        {QStringLiteral("findAction:1"), u'F'},
        {QStringLiteral("findAction:12"), u'R'},
        {QStringLiteral("findAction:2"), u'N'},
        {QStringLiteral("findAction:3"), u'P'},
        {QStringLiteral("findAction:7"), u'U'},
        // View.
        {QStringLiteral("toggleFileBrowser"), u'S'},
        {QStringLiteral("openFolderInSidebar"), u'O'},
        {QStringLiteral("increaseFontSize"), u'I'},
        {QStringLiteral("decreaseFontSize"), u'E'},
        {QStringLiteral("resetFontSize"), u'R'},
        {QStringLiteral("toggleWordWrap"), u'W'},
        {QStringLiteral("toggleLineNumbers"), u'L'},
        {QStringLiteral("togglePin"), u'A'},
        {QStringLiteral("togglePreviewAction"), u'P'},
        {QStringLiteral("nextTabAction"), u'N'},
        {QStringLiteral("previousTabAction"), u'V'},
        {QStringLiteral("splitRight"), u'T'},
        {QStringLiteral("splitDown"), u'D'},
        // Help.
        {QStringLiteral("openHelpURL:1"), u'W'},
        {QStringLiteral("openHelpURL:2"), u'N'},
        {QStringLiteral("openHelpURL:3"), u'R'},
    };
    return letters;
}

// Gives the finished menu and its submenus their letters; the Open recent submenu is filled
// only as it opens, with paths shown as they are.
QMenu *withLetters(QMenu *menu)
{
    // Letters go to the items present now, so this has to run after the last item was added.
    MenuMnemonics::assign(menu->actions(), preferredLetters());
    for (QAction *item : menu->actions()) {
        // The recursive call treats a submenu as a set of its own. The F of the Find submenu in
        // Edit therefore does not clash with the F of "findAction:1" inside it.
        if (QMenu *submenu = item->menu(); submenu && !submenu->actions().isEmpty())
            withLetters(submenu);
    }
    return menu;
}

} // namespace

MenuBuilder::MenuBuilder(AppActions &actions)
    : m_actions(actions)
{
}

QMenuBar *MenuBuilder::buildMenuBar(QMenu *recentFilesMenu, QWidget *parent)
{
    auto *bar = new QMenuBar(parent);
    bar->setObjectName(QStringLiteral("mainMenu"));
    // The list is evaluated from left to right, which gives the order of the menus on the bar. The
    // bar is passed as their parent and so deletes them with itself; addMenu alone would not take
    // them over.
    for (QMenu *menu : {buildAppMenu(bar), buildFileMenu(recentFilesMenu, bar), buildEditMenu(bar),
                        buildViewMenu(bar), buildHelpMenu(bar)})
        bar->addMenu(menu);
    // The titles are items of the bar, which withLetters does not touch when it goes through the
    // menus. EditorWindowKeys::lendTo reads the letters from these titles and skips a title
    // without one, so the bar must have its letters before it is lent to a window.
    MenuMnemonics::assign(bar->actions(), preferredLetters());
    return bar;
}

void MenuBuilder::addItems(QMenu &menu, std::initializer_list<Item> items)
{
    for (const Item &item : items) {
        // This test has to come first, as a separator has no name to look up. A command for which
        // AppActions returns no action is left out without an error. QMenu does not take ownership
        // of an action added this way.
        if (item.name == kSeparator)
            menu.addSeparator();
        else if (QAction *action = m_actions.action(QString::fromLatin1(item.name), item.tag))
            menu.addAction(action);
    }
}

QMenu *MenuBuilder::buildMenu(const char *titleKey, std::initializer_list<Item> items, QWidget *parent)
{
    // The handler connected below holds AppActions and not this builder, so the builder may be
    // gone once the bar is built. A submenu made here gets a connection of its own.
    auto *menu = new QMenu(Strings::text(titleKey), parent);
    // The object name is the title key, the same text under which preferredLetters lists the
    // menus.
    menu->setObjectName(QString::fromLatin1(titleKey));
    // Enabling and check marks are right every time the menu is seen.
    QObject::connect(menu, &QMenu::aboutToShow, &m_actions, [actions = &m_actions] { actions->validate(); });
    addItems(*menu, items);
    return menu;
}

QMenu *MenuBuilder::buildAppMenu(QWidget *parent)
{
    return withLetters(buildMenu("menu.app", {{"about"}, {kSeparator}, {"openSettings"}, {"checkForUpdates"}, {kSeparator},
                                  {"hide"}, {kSeparator}, {"quitApp"}},
                     parent));
}

QMenu *MenuBuilder::buildFileMenu(QMenu *recentFilesMenu, QWidget *parent)
{
    // Built in two parts so that the recent files come directly after the open command. With a
    // null recentFilesMenu that entry is missing and the rest stays the same.
    QMenu *menu = buildMenu("menu.file", {{"newTabAction"}, {"openFileAction"}}, parent);
    if (recentFilesMenu) {
        // The caller's menu gets its title and icon here, but addMenu does not change its parent,
        // so it must live as long as this menu shows it.
        recentFilesMenu->setTitle(Strings::text("menu.file.open_recent"));
        recentFilesMenu->setIcon(SymbolIcons::icon(QStringLiteral("clock")));
        menu->addMenu(recentFilesMenu);
    }
    addItems(*menu, {{"saveFileAction"}, {"saveFileAsAction"}, {kSeparator}, {"closeTabAction"}});
    return withLetters(menu);
}

QMenu *MenuBuilder::buildEditMenu(QWidget *parent)
{
    // The table ends with a separator because the Find submenu comes next, and a table can name
    // only commands and separators.
    QMenu *menu = buildMenu("menu.edit", {{"undo"}, {"redo"}, {kSeparator}, {"cut"}, {"copy"}, {"paste"},
                                          {"selectAll"}, {kSeparator}},
                            parent);
    // Five of these items share the name "findAction:" and are told apart by their tag alone. Edit
    // is the parent, so the submenu is deleted with it.
    QMenu *find = buildMenu("menu.edit.find",
                            {{"globalSearchAction"}, {kSeparator}, {"findAction:", AppActions::ShowFindInterface},
                             {"findAction:", AppActions::ShowReplaceInterface}, {"findAction:", AppActions::NextMatch},
                             {"findAction:", AppActions::PreviousMatch}, {"findAction:", AppActions::SetSearchString}},
                            menu);
    find->setIcon(SymbolIcons::icon(QStringLiteral("magnifyingglass")));
    menu->addMenu(find);
    addItems(*menu, {{kSeparator}, {"toggleChecklistAction"}, {"outdentAction"}, {"indentAction"},
                     {"moveLineUpAction"}, {"moveLineDownAction"}});
    return withLetters(menu);
}

QMenu *MenuBuilder::buildViewMenu(QWidget *parent)
{
    QMenu *menu = buildMenu("menu.view",
                            {{"toggleFileBrowser"}, {"openFolderInSidebar"}, {kSeparator}, {"increaseFontSize"},
                             {"decreaseFontSize"}, {"resetFontSize"}, {kSeparator}, {"toggleWordWrap"},
                             {"toggleLineNumbers"}, {"togglePin"}, {"togglePreviewAction"}, {kSeparator},
                             {"nextTabAction"}, {"previousTabAction"}, {kSeparator}, {"splitRight"}, {"splitDown"},
                             {kSeparator}},
                            parent);
    // Nine items after the closing separator of the table, with the tab's number as the tag: n = 3
    // adds "selectTabByNumber:" with tag 3. A tenth tab has no item here.
    for (int n = 1; n <= 9; ++n)
        addItems(*menu, {{"selectTabByNumber:", n}});
    return withLetters(menu);
}

QMenu *MenuBuilder::buildHelpMenu(QWidget *parent)
{
    // One command name serves the three items; the tag tells them apart, here and in
    // preferredLetters.
    return withLetters(buildMenu("menu.help", {{"openHelpURL:", 1}, {"openHelpURL:", 2}, {"openHelpURL:", 3}}, parent));
}

} // namespace quillet
