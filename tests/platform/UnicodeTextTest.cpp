#include "platform/UnicodeText.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST(UnicodeText, CanonicalEquivalence)
{
    const struct
    {
        const char16_t *a;
        const char16_t *b;
        bool equal;
    } cases[] = {
        {u"caf\u00e9", u"cafe\u0301", true},
        {u"\u212b", u"\u00c5", true},          // ANGSTROM SIGN and A WITH RING
        {u"q\u0307\u0323", u"q\u0323\u0307", true}, // combining marks in either order
        {u"abc", u"abc", true},
        {u"abc", u"abd", false},
        {u"\ufb01", u"fi", false},             // compatibility only, not canonical
        {u"", u"", true},
        {u"e", u"e\u0301", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UnicodeText::canonicallyEqual(QString::fromUtf16(c.a), QString::fromUtf16(c.b)), c.equal)
            << QString::fromUtf16(c.a).toStdString() << " / " << QString::fromUtf16(c.b).toStdString();
    }
}

TEST(UnicodeText, LeftGraphemesCountsUserPerceivedCharacters)
{
    const struct
    {
        const char16_t *text;
        int count;
        const char16_t *left;
    } cases[] = {
        {u"abcdef", 3, u"abc"},
        {u"ab", 5, u"ab"},
        {u"e\u0301e\u0301e\u0301", 2, u"e\u0301e\u0301"},
        {u"\r\nx", 1, u"\r\n"},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467!", 1, u"\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 1, u"\U0001F1E9\U0001F1EA"},
        {u"abc", 0, u""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UnicodeText::leftGraphemes(QString::fromUtf16(c.text), c.count).toString(), QString::fromUtf16(c.left))
            << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(UnicodeText, LeftGraphemesSeesClustersLongerThanItsFirstWindow)
{
    // One base letter carrying 500 accents is one character.
    const QString zalgo = QStringLiteral("a") + QString(500, QChar(0x0301));
    const QString text = zalgo + QStringLiteral("bc");
    EXPECT_EQ(UnicodeText::leftGraphemes(text, 2).toString(), zalgo + QStringLiteral("b"));
    EXPECT_EQ(UnicodeText::leftGraphemes(text, 3).toString(), text);
    EXPECT_EQ(UnicodeText::leftGraphemes(zalgo, 1).toString(), zalgo);
}
