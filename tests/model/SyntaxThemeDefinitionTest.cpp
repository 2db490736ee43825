/*
 * Pins the list of themes and the way a theme id and a dark flag lead to a resource name. The
 * first test walks all() for order, display names and resources, and the second asks resourceName
 * about known and unknown ids. Ids are matched with their case in both.
 */
#include "model/SyntaxThemeDefinition.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace quillet;

TEST(SyntaxThemeDefinition, ListsTheNineThemesInPickerOrder)
{
    QStringList ids;
    QSet<QString> resources;
    for (const SyntaxThemeDefinition &theme : SyntaxThemeDefinition::all()) {
        ids.append(theme.id);
        resources.insert(theme.darkResource);
        resources.insert(theme.lightResource);
        EXPECT_FALSE(QString(theme.displayName).isEmpty());
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("atom-one"), QStringLiteral("catppuccin"), QStringLiteral("gruvbox"),
                                QStringLiteral("intellij"), QStringLiteral("quillet"), QStringLiteral("solarized"),
                                QStringLiteral("stackoverflow"), QStringLiteral("tokyo-night"), QStringLiteral("vs")}));
    // Nine themes with a dark and a light resource each make 18. The set drops duplicates, so a
    // smaller size means two entries share a resource.
    EXPECT_EQ(resources.size(), 18);
    EXPECT_TRUE(SyntaxThemeDefinition::isKnownID(QStringLiteral("gruvbox")));
    EXPECT_FALSE(SyntaxThemeDefinition::isKnownID(QStringLiteral("Gruvbox")));
}

TEST(SyntaxThemeDefinition, ResolvesResourceNamesWithTheOwnThemeAsFallback)
{
    // An unknown id still honours the dark flag: "Gruvbox" differs from a known id only in case
    // and falls back to quillet-dark.min or quillet-light.min.
    const std::tuple<const char *, bool, const char *> cases[] = {
        {"vs", true, "vs2015.min"},
        {"vs", false, "vs.min"},
        {"intellij", true, "androidstudio.min"},
        {"intellij", false, "intellij-light.min"},
        {"catppuccin", true, "catppuccin-mocha.min"},
        {"catppuccin", false, "catppuccin-latte.min"},
        {"quillet", true, "quillet-dark.min"},
        {"no-such-theme", true, "quillet-dark.min"},
        {"", false, "quillet-light.min"},
        {"Gruvbox", true, "quillet-dark.min"},
        {"Gruvbox", false, "quillet-light.min"},
    };
    for (const auto &[id, dark, resource] : cases)
        EXPECT_EQ(SyntaxThemeDefinition::resourceName(QString::fromUtf8(id), dark), QString::fromUtf8(resource))
            << id << (dark ? " dark" : " light");
}
