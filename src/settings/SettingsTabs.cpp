/*
 * Keeps the settings pages in one table, which the lookups by value, by raw string and for the
 * title all read. Its entries must stand in the order of the SettingsTab values, because info()
 * uses the value as an index.
 */
#include "settings/SettingsTabs.h"

#include "platform/core/Strings.h"

namespace quillet {

const std::array<SettingsTabInfo, 4> &SettingsTabs::all()
{
    static constexpr std::array<SettingsTabInfo, 4> tabs{{
        {SettingsTab::general, "general", "settings.tab.general", "gearshape"},
        {SettingsTab::editor, "editor", "settings.tab.editor", "square.and.pencil"},
        {SettingsTab::appearance, "appearance", "settings.tab.appearance", "paintbrush"},
        {SettingsTab::clipboard, "clipboard", "settings.tab.clipboard", "paperclip"},
    }};
    return tabs;
}

const SettingsTabInfo &SettingsTabs::info(SettingsTab tab)
{
    return all()[static_cast<std::size_t>(tab)];
}

std::optional<SettingsTab> SettingsTabs::fromRawValue(const QString &rawValue)
{
    for (const SettingsTabInfo &info : all()) {
        // The match is exact, case included: "editor" finds its page, "Editor" finds none.
        if (rawValue == QLatin1String(info.rawValue))
            return info.tab;
    }
    return std::nullopt;
}

QString SettingsTabs::title(SettingsTab tab)
{
    return Strings::text(info(tab).titleKey);
}

} // namespace quillet
