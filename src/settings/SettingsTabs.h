#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quillet {

// The four pages of the settings window, in the order of its sidebar.
enum class SettingsTab { general, editor, appearance, clipboard };

struct SettingsTabInfo
{
    SettingsTab tab;
    const char *rawValue;
    const char *titleKey;
    const char *symbolName; // see SymbolIcons
};

class SettingsTabs final
{
public:
    SettingsTabs() = delete;

    static const std::array<SettingsTabInfo, 4> &all();
    static const SettingsTabInfo &info(SettingsTab tab);
    // Exactly the four raw values; nothing for any other string.
    static std::optional<SettingsTab> fromRawValue(const QString &rawValue);
    static QString title(SettingsTab tab);
};

} // namespace quillet
