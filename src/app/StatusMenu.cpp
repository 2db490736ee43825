#include "app/StatusMenu.h"

#include "editor/SymbolIcons.h"
#include "platform/Strings.h"

#include <QMenu>

#include <string_view>

namespace quillet {

namespace {

// Key codes 0 to 47 of a US keyboard; a space marks the codes without a key equivalent
// (10, the ISO section key, and 36, Return).
constexpr std::string_view kUSKeys = "asdfhgzxcv bqweryt123465=97-80]ou[ip lj'k;\\,/nm.";
static_assert(kUSKeys.size() == 48);

struct TapGlyph
{
    const char *word;
    const char *glyph;
};

// Tested in this order: the first word that the modifier name contains chooses the glyph.
constexpr TapGlyph kTapGlyphs[] = {
    {"option", "\u2325"}, {"control", "\u2303"}, {"shift", "\u21e7"}, {"command", "\u2318"}};

QString tapHint(const QString &tapModifier)
{
    QString glyph;
    for (const TapGlyph &candidate : kTapGlyphs) {
        if (tapModifier.contains(QLatin1String(candidate.word))) {
            glyph = QString::fromUtf8(candidate.glyph);
            break;
        }
    }
    QString side;
    if (tapModifier.startsWith(QLatin1String("left-")))
        side = QStringLiteral(" L");
    else if (tapModifier.startsWith(QLatin1String("right-")))
        side = QStringLiteral(" R");
    return QStringLiteral("  ") + glyph.repeated(3) + side;
}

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

StatusMenu::ShowHideHint StatusMenu::showHideHint(const std::optional<ShortcutKeys> &shortcut)
{
    if (!shortcut)
        return {};
    if (shortcut->isTripleTap) {
        if (!shortcut->tapModifier)
            return {};
        return {tapHint(*shortcut->tapModifier), {}};
    }
    const std::optional<QChar> character = keyEquivalent(shortcut->keyCode);
    if (!character)
        return {};
    return {{}, keySequence(*character, shortcut->modifiers)};
}

std::optional<QChar> StatusMenu::keyEquivalent(std::uint16_t keyCode)
{
    if (keyCode >= kUSKeys.size() || kUSKeys[keyCode] == ' ')
        return std::nullopt;
    return QChar::fromLatin1(kUSKeys[keyCode]);
}

QKeySequence StatusMenu::keySequence(QChar character, std::uint64_t modifiers)
{
    Qt::KeyboardModifiers qtModifiers;
    qtModifiers.setFlag(Qt::MetaModifier, modifiers & ShortcutKeys::kCommand);
    qtModifiers.setFlag(Qt::AltModifier, modifiers & ShortcutKeys::kOption);
    qtModifiers.setFlag(Qt::ControlModifier, modifiers & ShortcutKeys::kControl);
    qtModifiers.setFlag(Qt::ShiftModifier, modifiers & ShortcutKeys::kShift);
    // Qt's key values of Latin-1 symbols are their upper-case code points.
    const auto key = static_cast<Qt::Key>(character.toUpper().unicode());
    return QKeySequence(QKeyCombination(qtModifiers, key));
}

void StatusMenu::fill(QMenu &menu, bool windowIsKey, const std::optional<ShortcutKeys> &shortcut,
                      const Actions &actions)
{
    QAction *showHide = windowIsKey ? addRow(menu, "statusbar.hide", "macwindow.badge.minus", actions.showQuillet)
                                    : addRow(menu, "statusbar.show", "macwindow", actions.showQuillet);
    const ShowHideHint hint = showHideHint(shortcut);
    if (!hint.tapHint.isEmpty())
        showHide->setText(showHide->text() + u'\t' + hint.tapHint);
    else if (!hint.keySequence.isEmpty())
        showKeySequence(showHide, hint.keySequence);
    menu.addSeparator();
    showKeySequence(addRow(menu, "statusbar.settings", "gearshape", actions.openSettings),
                    QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addRow(menu, "statusbar.check_for_updates", "arrow.triangle.2.circlepath", actions.checkForUpdates);
    menu.addSeparator();
    showKeySequence(addRow(menu, "statusbar.quit", "power", actions.quitApp), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

} // namespace quillet
