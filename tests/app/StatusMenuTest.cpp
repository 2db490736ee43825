// The tray item's menu: its rows, and the show/hide shortcut shown beside the first one.
#include "app/StatusMenu.h"

#include <QMenu>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Fills a real QMenu through StatusMenu::fill and reads back its actions, without ever showing the
// menu. The first test compares the whole row list, then triggers the rows to see which callback
// each one runs. The second goes through a table of window states and shortcuts and looks at the
// first row alone.
constexpr std::uint64_t kCommand = ShortcutKeys::kCommand;
constexpr std::uint64_t kShift = ShortcutKeys::kShift;

// Separators become "---", so one list comparison checks their places along with the order and
// wording of the rows.
QStringList rowTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

} // namespace

TEST(StatusMenu, HasItsRowsWithTheirKeysAndActions)
{
    QStringList called;
    const StatusMenu::Actions actions{[&] { called.append(QStringLiteral("show")); },
                                      [&] { called.append(QStringLiteral("settings")); },
                                      [&] { called.append(QStringLiteral("updates")); },
                                      [&] { called.append(QStringLiteral("quit")); }};
    QMenu menu;
    StatusMenu::fill(menu, false, ShortcutKeys::combination(kCommand | kShift, 14), actions);

    // Key 14 with kCommand and kShift reads "Super+Shift+E". It follows a tab within the row's
    // text, which QMenu draws in its shortcut column.
    EXPECT_EQ(rowTexts(menu), (QStringList{QStringLiteral("Show Quillet\tSuper+Shift+E"), QStringLiteral("---"),
                                           QStringLiteral("Settings..."), QStringLiteral("Check for updates..."),
                                           QStringLiteral("---"), QStringLiteral("Quit Quillet")}));
    const QList<QAction *> rows = menu.actions();
    // The keys beside the first row are only text: the action itself holds no key sequence.
    EXPECT_TRUE(rows[0]->shortcut().isEmpty());
    EXPECT_EQ(rows[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_TRUE(rows[3]->shortcut().isEmpty());
    EXPECT_EQ(rows[5]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Rows 1 and 4 are the separators. Triggering runs the callbacks at once, so a swapped pair
    // would show as swapped words in the list.
    for (const int row : {0, 2, 3, 5})
        rows[row]->trigger();
    EXPECT_EQ(called, (QStringList{QStringLiteral("show"), QStringLiteral("settings"), QStringLiteral("updates"),
                                   QStringLiteral("quit")}));
}

TEST(StatusMenu, OffersToHideTheActiveWindowAndNamesTheShortcutAsLinuxDoes)
{
    struct Case
    {
        bool windowIsKey;
        // With no shortcut the row is the bare label, without a tab.
        std::optional<ShortcutKeys> shortcut;
        const char *firstRow;
    };
    const Case cases[] = {
        {true, std::nullopt, "Hide Quillet"},
        {false, ShortcutKeys::tripleTap(QStringLiteral("right-command")), "Show Quillet\tRight Super \u00d73"},
        {true, ShortcutKeys::tripleTap(QStringLiteral("left-option")), "Hide Quillet\tLeft Alt \u00d73"},
        {false, ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 40),
         "Show Quillet\tCtrl+Alt+K"},
        // Keys without a character go by their names; a key with no name leaves the row plain.
        {false, ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 49),
         "Show Quillet\tCtrl+Alt+Space"},
        {false, ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 10), "Show Quillet"},
    };
    for (const Case &c : cases) {
        QMenu menu;
        // Empty callbacks will do, as no row is triggered here.
        StatusMenu::fill(menu, c.windowIsKey, c.shortcut, {});
        // The multiplication sign takes two bytes in UTF-8; fromLatin1 would make two characters
        // of it.
        EXPECT_EQ(menu.actions().first()->text(), QString::fromUtf8(c.firstRow));
        EXPECT_TRUE(menu.actions().first()->shortcut().isEmpty()) << c.firstRow;
    }
}
