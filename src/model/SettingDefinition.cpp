/*
 * Builds the one table that describes each user setting and hands out its rows, either all
 * together or one by setting. The table is made on the first call to all() and never changes after
 * that; of() only indexes into it, so a row's position must equal the numeric value of its
 * Setting. The settings store walks the rows in this order when it loads, and numbers read back
 * from it are held to a row's bounds with NumberRange::clamp().
 */
#include "model/SettingDefinition.h"

#include "model/ShortcutKeys.h"
#include "model/SyntaxThemeDefinition.h"

#include <algorithm>
#include <cmath>

namespace quillet {

// Infinities count as unusable along with NaN, so both give the fallback rather than the nearest
// bound. With the tab width's usable range of 1 to 16 and a fallback of 4, 40 becomes 16, 0
// becomes 1 and NaN becomes 4. The minimum must not exceed the maximum, as std::clamp requires;
// step plays no part.
double NumberRange::clamp(double value, double fallback) const
{
    return std::isfinite(value) ? std::clamp(value, minimum, maximum) : fallback;
}

namespace {

using Type = SettingDefinition::Type;
using Accept = SettingDefinition::Accept;
using OnChange = SettingDefinition::OnChange;

// Sizes in points (logical pixels); the usable bounds are wider than what the window offers,
// so a value typed into a field beyond the stepper's range still works.
constexpr NumberRange kUsableFontSizes{4, 288};

std::vector<SettingDefinition> makeTable()
{
    // Must stay equal to SettingsStore::kSystemMonoFont: editorFont() compares the stored name
    // with that constant, and the font picker's first choice carries it.
    const QString systemMono = QStringLiteral("System Mono");
    const QVariant leftAltTaps = QVariant::fromValue(ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    // QLatin1String keeps only a pointer, so the key passed in must be a string literal or
    // something else that outlives the table.
    const auto toggle = [](Setting setting, const char *key, bool defaultValue, Accept accept = Accept::Boolean,
                           OnChange onChange = OnChange::SaveAndPost) {
        return SettingDefinition{setting, QLatin1String(key), Type::Bool, defaultValue, accept, onChange};
    };
    // Defaults are decoded as UTF-8 because the shortcut text holds characters outside Latin-1.
    const auto text = [](Setting setting, const char *key, const char *defaultValue, OnChange onChange = OnChange::SaveAndPost) {
        return SettingDefinition{setting, QLatin1String(key), Type::String, QString::fromUtf8(defaultValue), Accept::AnyString, onChange};
    };

    // The order has to match the Setting enum, and it is also the loading order: the shortcut text
    // must come before shortcutKeys, whose loading reads it. Where a row ends in two ranges, the
    // first is the offered one and the second the usable one; the editor font size is offered from
    // 8 to 36 but used from 4 to 288.
    return {
        {Setting::launchAtLogin, QLatin1String("launchAtLogin"), Type::Bool, false, Accept::NotStored, OnChange::LoginItem},
        text(Setting::shortcut, "shortcut", "⌥⌥⌥ L"),
        {Setting::editorFontName, QLatin1String("editorFontName"), Type::String, systemMono, Accept::AnyString,
         OnChange::SaveAndPost},
        {Setting::editorFontSize, QLatin1String("editorFontSize"), Type::Double, 14.0, Accept::Positive,
         OnChange::SaveAndPost, NumberRange{8, 36, 1}, kUsableFontSizes},
        text(Setting::appearanceOverride, "appearanceOverride", "system"),
        {Setting::syntaxTheme, QLatin1String("syntaxTheme"), Type::String, QString(SyntaxThemeDefinition::kDefaultID),
         Accept::ThemeID, OnChange::SaveAndPost},
        toggle(Setting::showInDock, "showInDock", true),
        toggle(Setting::showInMenuBar, "showInMenuBar", true),
        toggle(Setting::newTabOnLaunch, "newTabOnLaunch", false, Accept::AnyAsBoolean, OnChange::Save),
        toggle(Setting::showLineNumbers, "showLineNumbers", true),
        toggle(Setting::highlightCurrentLine, "highlightCurrentLine", false, Accept::AnyAsBoolean),
        toggle(Setting::indentUsingSpaces, "indentUsingSpaces", true),
        {Setting::tabWidth, QLatin1String("tabWidth"), Type::Integer, 4, Accept::AtLeastOne, OnChange::SaveAndPost,
         NumberRange{1, 8, 1}, NumberRange{1, 16}},
        toggle(Setting::wordWrap, "wordWrap", true),
        toggle(Setting::bulletListsEnabled, "bulletListsEnabled", true),
        toggle(Setting::numberedListsEnabled, "numberedListsEnabled", true),
        toggle(Setting::checklistsEnabled, "checklistsEnabled", true),
        toggle(Setting::clickableLinks, "clickableLinks", true),
        toggle(Setting::spellChecking, "spellChecking", true),
        {Setting::lineSpacing, QLatin1String("lineSpacing"), Type::Double, 1.0, Accept::Positive, OnChange::SaveAndPost,
         NumberRange{1, 2, 0.1}, NumberRange{0.5, 10}},
        {Setting::letterSpacing, QLatin1String("letterSpacing"), Type::Double, 0.0, Accept::AnyNumber,
         OnChange::SaveAndPost, NumberRange{0, 5, 0.5}, NumberRange{-50, 50}},
        // Saved, and sync started or stopped, only through the store's own switch.
        toggle(Setting::icloudSync, "icloudSync", true, Accept::Boolean, OnChange::Publish),
        toggle(Setting::clipboardEnabled, "clipboardEnabled", true),
        // The triple tap is the default only while a shortcut text exists (see the store).
        {Setting::shortcutKeys, QLatin1String("shortcutKeys"), Type::Shortcut, leftAltTaps, Accept::Record,
         OnChange::SaveAndPost},
        text(Setting::clipboardShortcut, "clipboardShortcut", ""),
        {Setting::clipboardShortcutKeys, QLatin1String("clipboardShortcutKeys"), Type::Shortcut, QVariant(),
         Accept::Record, OnChange::SaveAndPost},
        text(Setting::clipboardViewMode, "clipboardViewMode", "grid"),
        {Setting::clipboardPreviewLines, QLatin1String("clipboardPreviewLines"), Type::Integer, 5, Accept::AtLeastOne,
         OnChange::SaveAndPost, NumberRange{1, 20, 1}, NumberRange{1, 200}},
        {Setting::clipboardFontSize, QLatin1String("clipboardFontSize"), Type::Double, 11.0, Accept::Positive,
         OnChange::SaveAndPost, NumberRange{8, 24, 1}, kUsableFontSizes},
        text(Setting::clipboardClickAction, "clipboardClickAction", "copy", OnChange::Save),
        text(Setting::clipboardAutoDelete, "clipboardAutoDelete", "never"),
    };
}

} // namespace

const std::vector<SettingDefinition> &SettingDefinition::all()
{
    // A local static is built on first use, so other files can read the table while their own
    // globals are still being initialised.
    static const std::vector<SettingDefinition> table = [] {
        std::vector<SettingDefinition> rows = makeTable();
        // Rows are looked up by position: each sits at its setting's place.
        for (std::size_t i = 0; i < rows.size(); ++i)
            Q_ASSERT(static_cast<std::size_t>(rows[i].setting) == i);
        // Q_ASSERT does nothing in release builds, so run a debug build after adding or moving a
        // row.
        Q_ASSERT(rows.size() == static_cast<std::size_t>(kSettingCount));
        return rows;
    }();
    return table;
}

const SettingDefinition &SettingDefinition::of(Setting setting)
{
    // There is no range check: the argument must be one of the enumerators.
    return all()[static_cast<std::size_t>(setting)];
}

} // namespace quillet
