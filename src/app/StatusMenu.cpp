#include "app/StatusMenu.h"

#include "editor/theme/SymbolIcons.h"
#include "model/ShortcutKeyNames.h"
#include "platform/core/Strings.h"

#include <QKeySequence>
#include <QMenu>

namespace quillet {

namespace {

QAction *addRow(QMenu &menu, const char *titleKey, const char *symbol, const std::function<void()> &action)
{
    QAction *row = menu.addAction(SymbolIcons::icon(QString::fromLatin1(symbol)), Strings::text(titleKey));
    if (action)
        QObject::connect(row, &QAction::triggered, &menu, [action] { action(); });
    return row;
}

// Shown beside the row, and taken only while the menu itself has the keyboard, so the rows of a
// closed menu never compete with the editor's own shortcuts.
void showKeySequence(QAction *row, const QKeySequence &sequence)
{
    row->setShortcut(sequence);
    row->setShortcutContext(Qt::WidgetShortcut);
}

} // namespace

QString StatusMenu::showHideHint(const std::optional<ShortcutKeys> &shortcut)
{
    return shortcut ? ShortcutKeyNames::displayText(*shortcut) : QString();
}

void StatusMenu::fill(QMenu &menu, bool windowIsKey, const std::optional<ShortcutKeys> &shortcut,
                      const Actions &actions)
{
    QAction *showHide = windowIsKey ? addRow(menu, "statusbar.hide", "macwindow.badge.minus", actions.showQuillet)
                                    : addRow(menu, "statusbar.show", "macwindow", actions.showQuillet);
    // Shown as text rather than as the row's key sequence: Qt would name the Super key "Meta",
    // and the global shortcut is taken by the desktop before the open menu could see it.
    if (const QString hint = showHideHint(shortcut); !hint.isEmpty())
        showHide->setText(showHide->text() + u'\t' + hint);
    menu.addSeparator();
    showKeySequence(addRow(menu, "statusbar.settings", "gearshape", actions.openSettings),
                    QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // A build without the update check has no row for it.
    if (actions.checkForUpdates)
        addRow(menu, "statusbar.check_for_updates", "arrow.triangle.2.circlepath", actions.checkForUpdates);
    menu.addSeparator();
    showKeySequence(addRow(menu, "statusbar.quit", "power", actions.quitApp), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

} // namespace quillet
