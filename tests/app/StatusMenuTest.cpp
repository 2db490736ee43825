// The tray item's menu: its rows, and the show/hide shortcut shown beside the first one.
#include "app/StatusMenu.h"

#include <QMenu>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

constexpr std::uint64_t kCommand = ShortcutKeys::kCommand;
constexpr std::uint64_t kShift = ShortcutKeys::kShift;
constexpr std::uint64_t kOption = ShortcutKeys::kOption;
constexpr std::uint64_t kControl = ShortcutKeys::kControl;

QStringList rowTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

} // namespace

TEST(StatusMenuKeyEquivalent, IsTheCharacterOfTheKeyOnAUSKeyboard)
{
    // The US layout's rows, read off the keyboard, and the key codes of their keys.
    const std::pair<const char *, std::vector<std::uint16_t>> rows[] = {
        {"1234567890-=", {18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24}},
        {"qwertyuiop[]", {12, 13, 14, 15, 17, 16, 32, 34, 31, 35, 33, 30}},
        {"asdfghjkl;'\\", {0, 1, 2, 3, 5, 4, 38, 40, 37, 41, 39, 42}},
        {"zxcvbnm,./", {6, 7, 8, 9, 11, 45, 46, 43, 47, 44}},
    };
    for (const auto &[keys, codes] : rows) {
        for (size_t i = 0; i < codes.size(); ++i)
            EXPECT_EQ(StatusMenu::keyEquivalent(codes[i]), QChar::fromLatin1(keys[i])) << "key code " << codes[i];
    }
}

TEST(StatusMenuKeyEquivalent, HasNoneOutsideTheTable)
{
    // 10 the ISO section key, 36 Return, 48 Tab, 49 Space, 50 the grave accent, 122 F1.
    for (const std::uint16_t code : {10, 36, 48, 49, 50, 53, 122, 65535})
        EXPECT_EQ(StatusMenu::keyEquivalent(code), std::nullopt) << "key code " << code;
}

TEST(StatusMenuHint, ShowsATripleTapAsThreeGlyphsAndTheSide)
{
    const std::pair<const char *, QString> cases[] = {
        {"left-option", QStringLiteral("  \u2325\u2325\u2325 L")},
        {"right-command", QStringLiteral("  \u2318\u2318\u2318 R")},
        {"left-control", QStringLiteral("  \u2303\u2303\u2303 L")},
        {"right-shift", QStringLiteral("  \u21e7\u21e7\u21e7 R")},
        // Without a side the glyphs stand alone.
        {"option", QStringLiteral("  \u2325\u2325\u2325")},
        // The first word found in the order option, control, shift, command wins.
        {"left-shift-command", QStringLiteral("  \u21e7\u21e7\u21e7 L")},
        {"left-hyper", QStringLiteral("   L")},
    };
    for (const auto &[modifier, hint] : cases) {
        const StatusMenu::ShowHideHint shown =
            StatusMenu::showHideHint(ShortcutKeys::tripleTap(QString::fromLatin1(modifier)));
        EXPECT_EQ(shown.tapHint, hint) << modifier;
        EXPECT_TRUE(shown.keySequence.isEmpty()) << modifier;
    }
}

TEST(StatusMenuHint, ShowsAKeyCombinationAsAKeySequence)
{
    struct Case
    {
        ShortcutKeys keys;
        QKeySequence shown;
    };
    const Case cases[] = {
        // Command is the Super key of global shortcuts.
        {ShortcutKeys::combination(kCommand | kShift, 14), QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_E)},
        {ShortcutKeys::combination(kControl | kOption, 40), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K)},
        {ShortcutKeys::combination(kOption, 43), QKeySequence(Qt::ALT | Qt::Key_Comma)},
        {ShortcutKeys::combination(kControl, 42), QKeySequence(Qt::CTRL | Qt::Key_Backslash)},
        // Keys outside the table, such as Space and F1, show nothing.
        {ShortcutKeys::combination(kControl | kOption, 49), QKeySequence()},
        {ShortcutKeys::combination(kCommand, 122), QKeySequence()},
    };
    for (const Case &c : cases) {
        const StatusMenu::ShowHideHint shown = StatusMenu::showHideHint(c.keys);
        EXPECT_EQ(shown.keySequence, c.shown) << c.keys.toJson().constData();
        EXPECT_TRUE(shown.tapHint.isEmpty());
    }
}

TEST(StatusMenuHint, IsEmptyWithoutAShortcutOrATapModifier)
{
    EXPECT_EQ(StatusMenu::showHideHint(std::nullopt), StatusMenu::ShowHideHint{});
    ShortcutKeys tapWithoutModifier = ShortcutKeys::tripleTap(QStringLiteral("left-option"));
    tapWithoutModifier.tapModifier.reset();
    EXPECT_EQ(StatusMenu::showHideHint(tapWithoutModifier), StatusMenu::ShowHideHint{});
}

TEST(StatusMenu, HasItsRowsWithTheirKeysAndActions)
{
    QStringList called;
    const StatusMenu::Actions actions{[&] { called.append(QStringLiteral("show")); },
                                      [&] { called.append(QStringLiteral("settings")); },
                                      [&] { called.append(QStringLiteral("updates")); },
                                      [&] { called.append(QStringLiteral("quit")); }};
    QMenu menu;
    StatusMenu::fill(menu, false, ShortcutKeys::combination(kCommand | kShift, 14), actions);

    EXPECT_EQ(rowTexts(menu), (QStringList{QStringLiteral("Show Quillet"), QStringLiteral("---"),
                                           QStringLiteral("Settings..."), QStringLiteral("Check for updates..."),
                                           QStringLiteral("---"), QStringLiteral("Quit Quillet")}));
    const QList<QAction *> rows = menu.actions();
    EXPECT_EQ(rows[0]->shortcut(), QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_E));
    EXPECT_EQ(rows[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_TRUE(rows[3]->shortcut().isEmpty());
    EXPECT_EQ(rows[5]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    for (const int row : {0, 2, 3, 5})
        rows[row]->trigger();
    EXPECT_EQ(called, (QStringList{QStringLiteral("show"), QStringLiteral("settings"), QStringLiteral("updates"),
                                   QStringLiteral("quit")}));
}

TEST(StatusMenu, OffersToHideTheActiveWindowAndShowsATripleTapHint)
{
    QMenu shown;
    StatusMenu::fill(shown, true, std::nullopt, {});
    EXPECT_EQ(shown.actions().first()->text(), QStringLiteral("Hide Quillet"));
    EXPECT_TRUE(shown.actions().first()->shortcut().isEmpty());

    QMenu hidden;
    StatusMenu::fill(hidden, false, ShortcutKeys::tripleTap(QStringLiteral("right-command")), {});
    EXPECT_EQ(hidden.actions().first()->text(), QStringLiteral("Show Quillet\t  \u2318\u2318\u2318 R"));
    EXPECT_TRUE(hidden.actions().first()->shortcut().isEmpty());
}
