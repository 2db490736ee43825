/*
 * Checks how a key code and its flags become a modifier name, how shortcuts pass through JSON, and
 * how the app version text is put together. Round trips feed toJson into fromJson, while a table
 * of handwritten JSON pins the stored format itself, so an encoder and decoder sharing the same
 * mistake could not agree unnoticed. The tests share no state and can run in any order.
 */
#include "model/ShortcutKeys.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quillet;

TEST(TapModifierName, NamesTheSideSpecificModifierOnlyWhileItIsDown)
{
    struct Case
    {
        std::uint16_t keyCode;
        std::uint64_t flags;
        std::optional<QString> name;
    };
    // The key code picks the name and side, and the flags only tell whether that modifier is down.
    // So 58 with 0x80000 is left-option, but 58 with 0 is its release and gives nothing. Extra
    // bits do no harm: 55 with 0x180000 is still left-command. The bit has to belong to the key,
    // so 62 with 0x80000 gives nothing, and codes 57, 63 and 0 have no name whatever bits are set.
    const Case cases[] = {
        {58, 0x80000, QStringLiteral("left-option")},
        {58, 0, std::nullopt},
        {61, 0x80000, QStringLiteral("right-option")},
        {55, 0x180000, QStringLiteral("left-command")},
        {54, 0x100000, QStringLiteral("right-command")},
        {56, 0x20000, QStringLiteral("left-shift")},
        {60, 0x20000, QStringLiteral("right-shift")},
        {59, 0x40000, QStringLiteral("left-control")},
        {62, 0x40000 | 0x1, QStringLiteral("right-control")},
        {62, 0x80000, std::nullopt},
        {57, 0x1F0000, std::nullopt},
        {63, 0x1F0000, std::nullopt},
        {0, 0x1F0000, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tapModifierName(c.keyCode, c.flags), c.name) << c.keyCode << " " << c.flags;
}

TEST(ShortcutKeys, ACombinationEncodesExactlyTheThreeRequiredKeys)
{
    // The bits 0x108 belong to neither modifier and have to be dropped: 0x120108 goes in and
    // 0x120000 is stored.
    const ShortcutKeys keys = ShortcutKeys::combination(ShortcutKeys::kCommand | ShortcutKeys::kShift | 0x108, 37);
    const QJsonObject object = QJsonDocument::fromJson(keys.toJson()).object();
    // QJsonObject returns its keys sorted, hence the alphabetical list. Comparing the whole list
    // also shows that a combination writes no tapModifier key.
    EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("isTripleTap"), QStringLiteral("keyCode"), QStringLiteral("modifiers")}));
    EXPECT_EQ(object.value(QStringLiteral("modifiers")).toInteger(), 0x120000);
    EXPECT_EQ(object.value(QStringLiteral("keyCode")).toInt(), 37);
    EXPECT_EQ(ShortcutKeys::fromJson(keys.toJson()), keys);
}

TEST(ShortcutKeys, ATripleTapRoundTripsWithItsModifierName)
{
    const ShortcutKeys keys = ShortcutKeys::tripleTap(QStringLiteral("right-command"));
    EXPECT_EQ(ShortcutKeys::fromJson(keys.toJson()), keys);
    // Searches the raw bytes, so this also depends on compact JSON without a space after the
    // colon.
    EXPECT_TRUE(keys.toJson().contains("\"tapModifier\":\"right-command\""));
}

TEST(ShortcutKeys, DecodingFollowsTheStoredFormat)
{
    struct Case
    {
        const char *json;
        std::optional<ShortcutKeys> expected;
    };
    const ShortcutKeys combo{0x100000, 37, false, std::nullopt};
    const ShortcutKeys tap{0, 0, true, QStringLiteral("left-option")};
    // 1048576 is 0x100000 in decimal. A null tapModifier counts as absent and unknown keys are
    // ignored, but the other three keys must be present with the right type: 1 is not a bool and a
    // quoted number is not a number. Key codes end at 65535, so 65536 is refused rather than
    // wrapped to 0.
    const Case cases[] = {
        {R"({"modifiers":1048576,"keyCode":37,"isTripleTap":false})", combo},
        {R"({"modifiers":1048576,"keyCode":37,"isTripleTap":false,"tapModifier":null})", combo},
        {R"({"modifiers":0,"keyCode":0,"isTripleTap":true,"tapModifier":"left-option","extra":1})", tap},
        {R"({"modifiers":1048576,"keyCode":37})", std::nullopt},
        {R"({"modifiers":1048576,"isTripleTap":false})", std::nullopt},
        {R"({"keyCode":37,"isTripleTap":false})", std::nullopt},
        {R"({"modifiers":1048576,"keyCode":37,"isTripleTap":1})", std::nullopt},
        {R"({"modifiers":"1048576","keyCode":37,"isTripleTap":false})", std::nullopt},
        {R"({"modifiers":-1,"keyCode":37,"isTripleTap":false})", std::nullopt},
        {R"({"modifiers":1.5,"keyCode":37,"isTripleTap":false})", std::nullopt},
        {R"({"modifiers":0,"keyCode":65536,"isTripleTap":false})", std::nullopt},
        {R"({"modifiers":0,"keyCode":1,"isTripleTap":true,"tapModifier":7})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShortcutKeys::fromJson(c.json), c.expected) << c.json;
}

TEST(ShortcutKeys, TapsOfDifferentSidesAreDifferentShortcuts)
{
    EXPECT_NE(ShortcutKeys::tripleTap(QStringLiteral("left-option")), ShortcutKeys::tripleTap(QStringLiteral("right-option")));
    // A triple tap without a name is a value of its own and must not compare equal to a named one.
    EXPECT_NE((ShortcutKeys{0, 0, true, std::nullopt}), ShortcutKeys::tripleTap(QStringLiteral("left-option")));
}

TEST(AppVersion, JoinsVersionAndBuildWithUnknownForMissingParts)
{
    EXPECT_EQ(formatAppVersion(QStringLiteral("2.1"), QStringLiteral("57")), QStringLiteral("2.1 (57)"));
    EXPECT_EQ(formatAppVersion(QStringLiteral("2.1"), std::nullopt), QStringLiteral("2.1 (unknown)"));
    EXPECT_EQ(formatAppVersion(std::nullopt, std::nullopt), QStringLiteral("unknown (unknown)"));
    EXPECT_FALSE(appVersion().isEmpty());
}
