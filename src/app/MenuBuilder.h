#pragma once

#include <initializer_list>

class QMenu;
class QMenuBar;
class QWidget;

namespace quillet {

class AppActions;

// Builds the editor window's main menu from the command table: the application menu, File,
// Edit (with its Find submenu), View and Help. Each item is the command's own action, so its
// shortcut and validation come with it. The menus validate their items each time they open.
class MenuBuilder final
{
public:
    explicit MenuBuilder(AppActions &actions);

    // The menu bar with all five menus; the File menu holds the given Open recent submenu.
    QMenuBar *buildMenuBar(QMenu *recentFilesMenu, QWidget *parent);

    QMenu *buildAppMenu(QWidget *parent);
    QMenu *buildFileMenu(QMenu *recentFilesMenu, QWidget *parent);
    QMenu *buildEditMenu(QWidget *parent);
    QMenu *buildViewMenu(QWidget *parent);
    QMenu *buildHelpMenu(QWidget *parent);

private:
    struct Item
    {
        // The command's name; null for a separator.
        const char *name;
        int tag = 0;
    };
    QMenu *buildMenu(const char *titleKey, std::initializer_list<Item> items, QWidget *parent);
    void addItems(QMenu &menu, std::initializer_list<Item> items);

    AppActions &m_actions;
};

} // namespace quillet
