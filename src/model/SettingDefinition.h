#pragma once

#include <QLatin1String>
#include <QVariant>

#include <optional>
#include <vector>

namespace quillet {

// Every user setting, in the order the store loads them (the shortcut text before its record).
enum class Setting {
    launchAtLogin,
    shortcut,
    editorFontName,
    editorFontSize,
    appearanceOverride,
    syntaxTheme,
    showInDock,
    showInMenuBar,
    newTabOnLaunch,
    showLineNumbers,
    highlightCurrentLine,
    indentUsingSpaces,
    tabWidth,
    wordWrap,
    bulletListsEnabled,
    numberedListsEnabled,
    checklistsEnabled,
    clickableLinks,
    spellChecking,
    lineSpacing,
    letterSpacing,
    icloudSync,
    clipboardEnabled,
    shortcutKeys,
    clipboardShortcut,
    clipboardShortcutKeys,
    clipboardViewMode,
    clipboardPreviewLines,
    clipboardFontSize,
    clipboardClickAction,
    clipboardAutoDelete,
};

inline constexpr int kSettingCount = static_cast<int>(Setting::clipboardAutoDelete) + 1;

struct NumberRange
{
    double minimum;
    double maximum;
    double step = 1;

    // Within the range; a value that is not a number gives the fallback.
    double clamp(double value, double fallback) const;
};

// One setting, declared once: its preferences key, type and default, how a stored value is
// accepted when loading, what a change does, and its ranges. The store's loading and saving,
// the menu commands that step a size and the settings window's controls all read this table.
struct SettingDefinition
{
    enum class Type { Bool, Integer, Double, String, Shortcut };

    // Which stored values loading accepts; anything else gives the default.
    enum class Accept {
        Boolean,      // only a stored Boolean: the string "no" is not one
        AnyAsBoolean, // the preferences' own reading of any value as a Boolean; missing is false
        Positive,     // a number above 0
        AtLeastOne,   // a whole number of 1 or more
        AnyNumber,    // any number as stored; missing reads as 0
        AnyString,
        ThemeID,      // one of the ids of the syntax theme table
        Record,       // a shortcut record that decodes
        NotStored,    // asked of the desktop instead (the login item)
    };

    // What a change does once the new value is published.
    enum class OnChange {
        SaveAndPost, // saves, then posts "settingsChanged"
        Save,        // saves only: read again when next needed
        Publish,     // nothing: a switch with an operation of its own
        LoginItem,   // registers or unregisters the login item
    };

    Setting setting;
    QLatin1String key;
    Type type;
    // What a missing or refused stored value gives.
    QVariant defaultValue;
    Accept accept;
    OnChange onChange;
    // The range the settings window's steppers and the menu's size commands keep to.
    std::optional<NumberRange> offered = std::nullopt;
    // The bounds readers hold a stored number to, so a hand-edited preferences file cannot make
    // a view divide by zero or allocate without limit.
    std::optional<NumberRange> usable = std::nullopt;

    static const std::vector<SettingDefinition> &all();
    static const SettingDefinition &of(Setting setting);
};

} // namespace quillet
