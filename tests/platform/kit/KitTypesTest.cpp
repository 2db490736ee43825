/*
 * Checks the kit's value types on their own, with no pane or tab bar built: identifiers,
 * orientation names, tab menu rows and theme colours. The tests make values by hand and read them
 * back, through Qt's containers and QVariant where those have to carry them. The theme cases share
 * one parameterised test, in which a table gives a bar colour and the text colour expected once
 * the theme is resolved against a fixed palette.
 */
#include "platform/kit/KitIdentifier.h"
#include "platform/kit/KitOrientation.h"
#include "platform/kit/KitTabMenuItem.h"
#include "platform/kit/KitTheme.h"

#include <QAction>
#include <QHash>
#include <QPalette>
#include <QSet>
#include <QVariant>

#include <gtest/gtest.h>

using namespace quillet;

// ---- Identifiers

TEST(KitIdentifier, IsAHashableValueThatMenuActionsCanCarry)
{
    const KitTabID a = KitTabID::create();
    const KitTabID b = KitTabID::create();
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.isNull());
    EXPECT_TRUE(KitTabID().isNull());

    QHash<KitTabID, QString> names{{a, QStringLiteral("a")}, {b, QStringLiteral("b")}};
    // The key is a second object built from the same UUID, so the lookup works only if equality
    // and hash both go by the UUID.
    EXPECT_EQ(names.value(KitTabID(a.uuid())), QStringLiteral("a"));
    // The third entry equals the first, so the set keeps two.
    EXPECT_EQ((QSet<KitTabID>{a, b, KitTabID(a.uuid())}).size(), 2);

    QAction action;
    action.setData(QVariant::fromValue(a));
    ASSERT_TRUE(action.data().canConvert<KitTabID>());
    EXPECT_EQ(action.data().value<KitTabID>(), a);
    // A represented object of another kind is no tab id.
    action.setData(QStringLiteral("https://example.org"));
    EXPECT_NE(action.data().metaType(), QMetaType::fromType<KitTabID>());
}

TEST(KitIdentifier, ItsTextIsTheUpperCaseUuidAndReadsBack)
{
    const KitPaneID id = KitPaneID::create();
    const QString text = id.toString();
    EXPECT_EQ(text, id.uuid().toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(KitPaneID::fromString(text), id);
    // QUuid's plain toString() gives braces and lower case, so reading has to accept that form
    // besides the kit's own.
    EXPECT_EQ(KitPaneID::fromString(id.uuid().toString()), id);
    EXPECT_FALSE(KitPaneID::fromString(u"not a uuid"));
    EXPECT_FALSE(KitPaneID::fromString(u""));
}

TEST(KitOrientation, NamesAreTheStoredOnes)
{
    EXPECT_EQ(kitOrientationName(KitOrientation::Horizontal), QStringLiteral("horizontal"));
    EXPECT_EQ(kitOrientationName(KitOrientation::Vertical), QStringLiteral("vertical"));
}

// ---- Menu rows

TEST(KitTabMenuItem, SeparatorsAndInformationRowsAreInert)
{
    for (const KitTabMenuItem &row : {KitTabMenuItem::separator(), KitTabMenuItem::information(QStringLiteral("Words: 3"), QStringLiteral("textformat"))}) {
        EXPECT_FALSE(row.isEnabled());
        EXPECT_FALSE(row.checkState().has_value());
        // Nothing is asserted here: the call passes if triggering a row without an action simply
        // returns.
        row.trigger();
    }
    EXPECT_EQ(KitTabMenuItem::separator().kind(), KitTabMenuItem::Kind::Separator);
    EXPECT_TRUE(KitTabMenuItem::separator().icon().isEmpty());
    EXPECT_EQ(KitTabMenuItem::information(QStringLiteral("Words: 3"), QStringLiteral("textformat")).icon(),
              QStringLiteral("textformat"));
}

TEST(KitTabMenuItem, OnlyEnabledActionRowsRunTheirAction)
{
    int runs = 0;
    KitTabMenuItem::action(QStringLiteral("Pin tab"), QStringLiteral("pin"), true, std::nullopt, [&] { ++runs; }).trigger();
    // Adding 10 tells the two rows apart: had the disabled row run as well, the sum would be 11.
    KitTabMenuItem::action(QStringLiteral("Copy path"), {}, false, std::nullopt, [&] { runs += 10; }).trigger();
    EXPECT_EQ(runs, 1);
}

TEST(KitTabMenuItem, EveryRowHasItsOwnIdentifier)
{
    const KitTabMenuItem a = KitTabMenuItem::separator();
    const KitTabMenuItem b = KitTabMenuItem::separator();
    EXPECT_NE(a.identifier(), b.identifier());
    EXPECT_FALSE(a.identifier().isNull());
}

// ---- Theme

namespace {

struct ThemeCase
{
    const char *name;
    // An invalid colour stands for a theme that sets none.
    QColor barBackground;
    QColor expectedText;
};

class KitThemeResolution : public ::testing::TestWithParam<ThemeCase>
{
};

const ThemeCase themeCases[] = {
    {"DarkBarGetsWhiteText", QColor(15, 15, 15), QColor(Qt::white)},
    {"LightBarGetsBlackText", QColor(245, 245, 245), QColor(Qt::black)},
    {"NoBarColourFollowsThePalette", QColor(), QColor(1, 2, 3)},
};

} // namespace

TEST_P(KitThemeResolution, FillsMissingColoursSoTheTextReads)
{
    // Each role gets its own colour, so a resolved colour shows which role it was taken from.
    QPalette palette;
    palette.setColor(QPalette::WindowText, QColor(1, 2, 3));
    palette.setColor(QPalette::Window, QColor(4, 5, 6));
    palette.setColor(QPalette::Highlight, QColor(7, 8, 9));
    KitTheme theme;
    theme.barBackground = GetParam().barBackground;
    // A colour that is set has to survive; the accent is left unset and takes Highlight.
    theme.separator = QColor(100, 100, 100);
    const KitTheme resolved = theme.resolved(palette);
    EXPECT_EQ(resolved.text, GetParam().expectedText);
    EXPECT_EQ(resolved.barBackground, GetParam().barBackground.isValid() ? GetParam().barBackground : QColor(4, 5, 6));
    EXPECT_EQ(resolved.separator, QColor(100, 100, 100));
    EXPECT_EQ(resolved.accent, QColor(7, 8, 9));
}

// The case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(KitTheme, KitThemeResolution, ::testing::ValuesIn(themeCases),
                         [](const auto &info) { return std::string(info.param.name); });
