#pragma once

#include <QLatin1String>
#include <QString>

#include <array>

namespace quillet {

// One colour theme of syntax highlighting: a pair of highlight.js style sheets, one for dark
// and one for light appearance, named by resource (file name without ".css").
struct SyntaxThemeDefinition
{
    QLatin1String id;
    QLatin1String displayName;
    QLatin1String darkResource;
    QLatin1String lightResource;

    // The application's own theme: the default of the setting and the fallback of the lookup.
    static constexpr QLatin1String kDefaultID{"quillet"};

    static constexpr std::array<SyntaxThemeDefinition, 9> all()
    {
        return {{
            {QLatin1String("atom-one"), QLatin1String("Atom One"), QLatin1String("atom-one-dark.min"),
             QLatin1String("atom-one-light.min")},
            {QLatin1String("catppuccin"), QLatin1String("Catppuccin"), QLatin1String("catppuccin-mocha.min"),
             QLatin1String("catppuccin-latte.min")},
            {QLatin1String("gruvbox"), QLatin1String("Gruvbox"), QLatin1String("gruvbox-dark.min"),
             QLatin1String("gruvbox-light.min")},
            {QLatin1String("intellij"), QLatin1String("IntelliJ / Darcula"), QLatin1String("androidstudio.min"),
             QLatin1String("intellij-light.min")},
            {QLatin1String("quillet"), QLatin1String("Quillet"), QLatin1String("quillet-dark.min"),
             QLatin1String("quillet-light.min")},
            {QLatin1String("solarized"), QLatin1String("Solarized"), QLatin1String("solarized-dark.min"),
             QLatin1String("solarized-light.min")},
            {QLatin1String("stackoverflow"), QLatin1String("Stack Overflow"), QLatin1String("stackoverflow-dark.min"),
             QLatin1String("stackoverflow-light.min")},
            {QLatin1String("tokyo-night"), QLatin1String("Tokyo Night"), QLatin1String("tokyo-night-dark.min"),
             QLatin1String("tokyo-night-light.min")},
            {QLatin1String("vs"), QLatin1String("Visual Studio"), QLatin1String("vs2015.min"), QLatin1String("vs.min")},
        }};
    }

    static bool isKnownID(const QString &themeID)
    {
        for (const auto &row : all()) {
            if (row.id == themeID)
                return true;
        }
        return false;
    }

    // The style sheet for the theme and appearance; an unknown id (compared case-sensitively)
    // falls back to the application's own theme.
    static QString resourceName(const QString &themeID, bool isDark)
    {
        for (const auto &row : all()) {
            if (row.id == themeID)
                return isDark ? QString(row.darkResource) : QString(row.lightResource);
        }
        return resourceName(QString(kDefaultID), isDark);
    }
};

} // namespace quillet
