#include "app/MenuBuilder.h"

#include "app/AppActions.h"
#include "editor/theme/SymbolIcons.h"
#include "platform/core/Strings.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace quillet {

namespace {

constexpr const char *kSeparator = nullptr;

} // namespace

MenuBuilder::MenuBuilder(AppActions &actions)
    : m_actions(actions)
{
}

QMenuBar *MenuBuilder::buildMenuBar(QMenu *recentFilesMenu, QWidget *parent)
{
    auto *bar = new QMenuBar(parent);
    bar->setObjectName(QStringLiteral("mainMenu"));
    for (QMenu *menu : {buildAppMenu(bar), buildFileMenu(recentFilesMenu, bar), buildEditMenu(bar),
                        buildViewMenu(bar), buildHelpMenu(bar)})
        bar->addMenu(menu);
    return bar;
}

void MenuBuilder::addItems(QMenu &menu, std::initializer_list<Item> items)
{
    for (const Item &item : items) {
        if (item.name == kSeparator)
            menu.addSeparator();
        else if (QAction *action = m_actions.action(QString::fromLatin1(item.name), item.tag))
            menu.addAction(action);
    }
}

QMenu *MenuBuilder::buildMenu(const char *titleKey, std::initializer_list<Item> items, QWidget *parent)
{
    auto *menu = new QMenu(Strings::text(titleKey), parent);
    menu->setObjectName(QString::fromLatin1(titleKey));
    // Enabling and check marks are right every time the menu is seen.
    QObject::connect(menu, &QMenu::aboutToShow, &m_actions, [actions = &m_actions] { actions->validate(); });
    addItems(*menu, items);
    return menu;
}

QMenu *MenuBuilder::buildAppMenu(QWidget *parent)
{
    return buildMenu("menu.app", {{"about"}, {kSeparator}, {"openSettings"}, {"checkForUpdates"}, {kSeparator},
                                  {"hide"}, {kSeparator}, {"quitApp"}},
                     parent);
}

QMenu *MenuBuilder::buildFileMenu(QMenu *recentFilesMenu, QWidget *parent)
{
    QMenu *menu = buildMenu("menu.file", {{"newTabAction"}, {"openFileAction"}}, parent);
    if (recentFilesMenu) {
        recentFilesMenu->setTitle(Strings::text("menu.file.open_recent"));
        recentFilesMenu->setIcon(SymbolIcons::icon(QStringLiteral("clock")));
        menu->addMenu(recentFilesMenu);
    }
    addItems(*menu, {{"saveFileAction"}, {"saveFileAsAction"}, {kSeparator}, {"closeTabAction"}});
    return menu;
}

QMenu *MenuBuilder::buildEditMenu(QWidget *parent)
{
    QMenu *menu = buildMenu("menu.edit", {{"undo"}, {"redo"}, {kSeparator}, {"cut"}, {"copy"}, {"paste"},
                                          {"selectAll"}, {kSeparator}},
                            parent);
    QMenu *find = buildMenu("menu.edit.find",
                            {{"globalSearchAction"}, {kSeparator}, {"findAction:", AppActions::ShowFindInterface},
                             {"findAction:", AppActions::ShowReplaceInterface}, {"findAction:", AppActions::NextMatch},
                             {"findAction:", AppActions::PreviousMatch}, {"findAction:", AppActions::SetSearchString}},
                            menu);
    find->setIcon(SymbolIcons::icon(QStringLiteral("magnifyingglass")));
    menu->addMenu(find);
    addItems(*menu, {{kSeparator}, {"toggleChecklistAction"}, {"outdentAction"}, {"indentAction"},
                     {"moveLineUpAction"}, {"moveLineDownAction"}});
    return menu;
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
    for (int n = 1; n <= 9; ++n)
        addItems(*menu, {{"selectTabByNumber:", n}});
    return menu;
}

QMenu *MenuBuilder::buildHelpMenu(QWidget *parent)
{
    return buildMenu("menu.help", {{"openHelpURL:", 1}, {"openHelpURL:", 2}, {"openHelpURL:", 3}}, parent);
}

} // namespace quillet
