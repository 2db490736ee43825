#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;

namespace quillet {

class AppDelegate;
class EditorCoordinator;
class EditorTextView;
class SettingsStore;
class TabStore;

// The program's own commands, reached from the main menu, the toolbar and the keyboard.
//
// Every command is one row of a table: its name, its title, its shortcuts, its symbol image,
// what it does and when it is enabled or checked. The main menu and the toolbar are built from
// the same rows, so a command, its shortcut and its validation are written once. Each row has
// one action object that carries its shortcuts; the toolbar's buttons trigger the same rows.
//
// The commands are thin: they forward to the editor coordinator, the focused text view, the
// settings store or the application delegate, and do nothing while their receiver is absent.
// Everything runs on the main thread.
class AppActions final : public QObject
{
    Q_OBJECT

public:
    // Whether a row's action is enabled and, for a row with a check mark, whether it is on.
    struct Validation
    {
        bool enabled = true;
        std::optional<bool> checked;
    };

    struct Row
    {
        // The command's name, and the object name of its action (with the tag, when it has one:
        // "findAction:12", "selectTabByNumber:3").
        const char *name;
        // The title's key in the string tables; the tab items take their number as argument.
        const char *titleKey;
        // Portable key sequences ("Ctrl+Shift+F"); the first is the one a menu shows.
        QStringList shortcuts;
        // A symbol name (see SymbolIcons); none for an item without a picture.
        const char *symbol;
        // The find command's text finder action or the tab number; 0 for the others.
        int tag = 0;
        void (AppActions::*handler)(int tag) = nullptr;
        // Null: always enabled, no check mark.
        Validation (AppActions::*validate)() const = nullptr;
    };

    // The find bar's commands by tag.
    enum FindTag {
        ShowFindInterface = 1,
        NextMatch = 2,
        PreviousMatch = 3,
        SetSearchString = 7,
        HideFindInterface = 11,
        ShowReplaceInterface = 12,
    };

    AppActions(AppDelegate &delegate, SettingsStore &settings, std::function<TabStore &()> tabStore,
               QObject *parent = nullptr);
    ~AppActions() override;

    // Every row, in the order of the menus.
    static const std::vector<Row> &rows();

    // The action of a row, made on first use; null for an unknown row.
    QAction *action(const QString &name, int tag = 0);
    // The actions of every row that has a shortcut, made where not yet made.
    QList<QAction *> shortcutActions();
    // A second action, for a toolbar button, that runs the row's command and follows its
    // validation; it has no shortcut of its own.
    QAction *makeButtonAction(const QString &name, const QString &symbol, const QString &label,
                              const QString &toolTip, QObject *parent);

    // Brings every action's enabled state and check mark up to date; the menus call it before
    // they open, and the application after focus, settings and Markdown-state changes.
    void validate();
    Validation validation(const QString &name) const;

    // Runs a row's command, as choosing its menu item does.
    void perform(const QString &name, int tag = 0);

    // Fills the Open recent submenu, as it is about to open.
    void fillRecentFilesMenu(QMenu &menu);
    // Fills the toolbar's tab list, as it is about to open.
    void fillTabsMenu(QMenu &menu);

    // Control-Tab and Control-Shift-Tab in the editor window select the next and previous tab
    // of the focused pane, and the key goes no further.
    void installTabSwitchMonitor();

    // Where the find commands and the Help items go; tests put recorders in their place.
    std::function<void(EditorTextView &, int tag)> performFindPanelAction;
    std::function<bool(const EditorTextView &)> isFindBarVisible;
    std::function<void(const QUrl &)> openURL;

    // The addresses behind the Help items.
    static QUrl helpURL(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static std::vector<Row> makeRows();

    // The commands.
    void about(int);
    void openSettings(int);
    void checkForUpdates(int);
    void hideApp(int);
    void quitApp(int);
    void newTabAction(int);
    void openFileAction(int);
    void saveFileAction(int);
    void saveFileAsAction(int);
    void closeTabAction(int);
    void clearRecentFiles(int);
    void standardEditCommand(const char *slot);
    void undo(int) { standardEditCommand("undo"); }
    void redo(int) { standardEditCommand("redo"); }
    void cut(int) { standardEditCommand("cut"); }
    void copy(int) { standardEditCommand("copy"); }
    void paste(int) { standardEditCommand("paste"); }
    void selectAll(int) { standardEditCommand("selectAll"); }
    void findAction(int tag);
    void globalSearchAction(int);
    void toggleChecklistAction(int);
    void indentAction(int);
    void outdentAction(int);
    void moveLineUpAction(int);
    void moveLineDownAction(int);
    void toggleFileBrowser(int);
    void openFolderInSidebar(int);
    void increaseFontSize(int);
    void decreaseFontSize(int);
    void resetFontSize(int);
    void toggleWordWrap(int);
    void toggleLineNumbers(int);
    void togglePin(int);
    void togglePreviewAction(int);
    void nextTabAction(int);
    void previousTabAction(int);
    void splitRight(int);
    void splitDown(int);
    void selectTabByNumber(int tag);
    void openHelpURL(int tag);

    // Their validation.
    Validation validateWordWrap() const;
    Validation validateLineNumbers() const;
    Validation validateFileBrowser() const;
    Validation validatePin() const;
    Validation validatePreview() const;

    void split(bool down);
    void setFontSize(double size);
    void stepFontSize(int direction);
    EditorCoordinator *coordinator() const;
    EditorTextView *focusedTextView() const;
    const Row *row(const QString &name, int tag) const;
    void apply(QAction &action, const Row &row) const;
    static QString key(const QString &name, int tag);

    AppDelegate &m_delegate;
    SettingsStore &m_settings;
    std::function<TabStore &()> m_tabStore;
    // The row's own action, and the toolbar buttons that trigger the same row.
    QHash<QString, QAction *> m_actions;
    QList<std::pair<QPointer<QAction>, const Row *>> m_buttons;
    bool m_monitorInstalled = false;
};

} // namespace quillet
