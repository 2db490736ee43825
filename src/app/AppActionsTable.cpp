// The application's commands: name, text, shortcuts, symbol, tag and handler of each, in the
// order of the menus.
#include "app/AppActions.h"

#include <QString>

namespace quillet {

namespace {

using A = AppActions;

} // namespace

// Builds the table in two steps: a literal list for the fixed commands, then a loop for the
// numbered tabs. A name alone does not identify a row, since "findAction:" stands in five rows and
// "openHelpURL:" in three, told apart by tag. A new row under an existing name therefore needs a
// tag that name does not use yet, or a lookup by name and tag can't tell the two apart.
std::vector<AppActions::Row> AppActions::makeRows()
{
    // Fields are given by position: name, title key, shortcuts, symbol, tag, handler, validator. A
    // row that stops after the handler keeps a null validator. Keep each key sequence in one row
    // only: Qt treats a sequence shared by two enabled actions in the same context as ambiguous
    // and triggers neither. Within a row the order counts too, because menus show the first
    // sequence: New tab shows Ctrl+T, while Ctrl+N works without being shown.
    std::vector<AppActions::Row> rows{
        // The application menu.
        {"about", "menu.app.about", {}, "info.circle", 0, &A::about},
        {"openSettings", "menu.app.settings", {"Ctrl+,"}, "gearshape", 0, &A::openSettings},
        {"checkForUpdates", "menu.app.check_for_updates", {}, "arrow.triangle.2.circlepath", 0, &A::checkForUpdates},
        // Hiding keeps the close button and the global shortcut: Ctrl+H is Replace in Linux editors.
        {"hide", "menu.app.hide", {}, "eye.slash", 0, &A::hideApp},
        {"quitApp", "menu.app.quit", {"Ctrl+Q"}, "power", 0, &A::quitApp},
        // File. Ctrl+N has no item of its own: a hidden item's shortcut would not fire.
        {"newTabAction", "menu.file.new_tab", {"Ctrl+T", "Ctrl+N"}, "plus", 0, &A::newTabAction},
        {"openFileAction", "menu.file.open", {"Ctrl+O"}, "folder", 0, &A::openFileAction},
        {"saveFileAction", "menu.file.save", {"Ctrl+S"}, "square.and.arrow.down", 0, &A::saveFileAction},
        {"saveFileAsAction", "menu.file.save_as", {"Ctrl+Shift+S"}, "square.and.arrow.down.on.square", 0,
         &A::saveFileAsAction},
        {"closeTabAction", "menu.file.close_tab", {"Ctrl+W"}, "xmark", 0, &A::closeTabAction},
        {"clearRecentFiles", "statusbar.clear_menu", {}, nullptr, 0, &A::clearRecentFiles},
        // Edit: the standard commands act on whatever has the keyboard focus.
        {"undo", "menu.edit.undo", {"Ctrl+Z"}, "arrow.uturn.backward", 0, &A::undo},
        {"redo", "menu.edit.redo", {"Ctrl+Shift+Z"}, "arrow.uturn.forward", 0, &A::redo},
        {"cut", "menu.edit.cut", {"Ctrl+X"}, "scissors", 0, &A::cut},
        {"copy", "menu.edit.copy", {"Ctrl+C"}, "doc.on.doc", 0, &A::copy},
        {"paste", "menu.edit.paste", {"Ctrl+V"}, "doc.on.clipboard", 0, &A::paste},
        {"selectAll", "menu.edit.select_all", {"Ctrl+A"}, "selection.pin.in.out", 0, &A::selectAll},
        {"globalSearchAction", "menu.edit.search_all_tabs", {"Ctrl+Shift+F"}, "text.magnifyingglass", 0,
         &A::globalSearchAction},
        {"findAction:", "menu.edit.find_ellipsis", {"Ctrl+F"}, "magnifyingglass", A::ShowFindInterface, &A::findAction},
        // Ctrl+H as in GNOME's editors, Ctrl+R as in Mousepad and Kate.
        {"findAction:", "menu.edit.find_and_replace", {"Ctrl+H", "Ctrl+R", "Ctrl+Alt+F"}, "magnifyingglass.circle",
         A::ShowReplaceInterface, &A::findAction},
        {"findAction:", "menu.edit.find_next", {"Ctrl+G", "F3"}, "chevron.down", A::NextMatch, &A::findAction},
        {"findAction:", "menu.edit.find_previous", {"Ctrl+Shift+G", "Shift+F3"}, "chevron.up", A::PreviousMatch,
         &A::findAction},
        {"findAction:", "menu.edit.use_selection_for_find", {"Ctrl+E"}, "text.cursor", A::SetSearchString,
         &A::findAction},
        {"toggleChecklistAction", "menu.edit.toggle_checklist", {"Ctrl+Shift+L"}, "checklist", 0,
         &A::toggleChecklistAction},
        {"outdentAction", "menu.edit.outdent", {"Ctrl+["}, "decrease.indent", 0, &A::outdentAction},
        {"indentAction", "menu.edit.indent", {"Ctrl+]"}, "increase.indent", 0, &A::indentAction},
        // Desktops take Ctrl+Alt+Up/Down for switching workspaces: Alt+Up/Down too.
        {"moveLineUpAction", "menu.edit.move_line_up", {"Ctrl+Alt+Up", "Alt+Up"}, "arrow.up", 0, &A::moveLineUpAction},
        {"moveLineDownAction", "menu.edit.move_line_down", {"Ctrl+Alt+Down", "Alt+Down"}, "arrow.down", 0,
         &A::moveLineDownAction},
        // View.
        {"toggleFileBrowser", "menu.view.toggle_sidebar", {"Ctrl+B"}, "sidebar.left", 0, &A::toggleFileBrowser,
         &A::validateFileBrowser},
        {"openFolderInSidebar", "menu.view.open_folder_in_sidebar", {"Ctrl+Shift+O"}, "folder.badge.plus", 0,
         &A::openFolderInSidebar},
        // Plus needs Shift on most layouts; Ctrl+= is the same key without it.
        {"increaseFontSize", "menu.view.increase_font_size", {"Ctrl++", "Ctrl+="}, "plus.magnifyingglass", 0,
         &A::increaseFontSize},
        {"decreaseFontSize", "menu.view.decrease_font_size", {"Ctrl+-"}, "minus.magnifyingglass", 0,
         &A::decreaseFontSize},
        {"resetFontSize", "menu.view.reset_font_size", {"Ctrl+0"}, "arrow.counterclockwise", 0, &A::resetFontSize},
        {"toggleWordWrap", "menu.view.word_wrap", {}, "arrow.turn.down.left", 0, &A::toggleWordWrap,
         &A::validateWordWrap},
        {"toggleLineNumbers", "menu.view.show_line_numbers", {}, "list.number", 0, &A::toggleLineNumbers,
         &A::validateLineNumbers},
        {"togglePin", "menu.view.always_on_top", {"Ctrl+Shift+T"}, "pin", 0, &A::togglePin, &A::validatePin},
        {"togglePreviewAction", "menu.view.toggle_preview", {"Ctrl+Shift+P"}, "rectangle.split.2x1", 0,
         &A::togglePreviewAction, &A::validatePreview},
        {"nextTabAction", "menu.view.next_tab", {"Ctrl+Shift+]"}, "chevron.right", 0, &A::nextTabAction},
        {"previousTabAction", "menu.view.previous_tab", {"Ctrl+Shift+["}, "chevron.left", 0, &A::previousTabAction},
        {"splitRight", "menu.view.split_right", {"Ctrl+Shift+D"}, "rectangle.split.2x1", 0, &A::splitRight},
        // Desktops keep Super combinations for themselves: none is offered.
        {"splitDown", "menu.view.split_down", {"Ctrl+Alt+Shift+D"}, "rectangle.split.1x2", 0,
         &A::splitDown},
        // Help.
        {"openHelpURL:", "menu.help.website", {}, "globe", 1, &A::openHelpURL},
        {"openHelpURL:", "menu.help.release_notes", {}, "arrow.up.circle", 2, &A::openHelpURL},
        {"openHelpURL:", "menu.help.report_issue", {}, "exclamationmark.bubble", 3, &A::openHelpURL},
    };
    // One symbol per tab number, stored from index 0, so tab n uses entry n - 1. The array length
    // and the loop's upper bound must change together, or the loop reads past the end. The rows
    // keep only the pointers, which stay valid because string literals live as long as the
    // program.
    static const char *const digitSymbols[] = {"1.square", "2.square", "3.square", "4.square", "5.square",
                                               "6.square", "7.square", "8.square", "9.square"};
    // The number n drives the whole row: for n = 3 the shortcut is Ctrl+3, the symbol is
    // digitSymbols[2], "3.square", and the tag handed to selectTabByNumber is 3. Counting starts
    // at 1 because Ctrl+0 already resets the font size, and it ends at 9 because there is no
    // single key for 10. All nine share one name and one title key, so only the tag separates
    // them.
    for (int n = 1; n <= 9; ++n)
        rows.push_back({"selectTabByNumber:", "menu.view.tab_n", {QStringLiteral("Ctrl+%1").arg(n)},
                        digitSymbols[n - 1], n, &A::selectTabByNumber});
    // The table has to be complete here. Toolbar buttons are remembered with a pointer to their
    // row, and adding a row later could move the vector's storage and leave those pointers
    // dangling.
    return rows;
}

} // namespace quillet
