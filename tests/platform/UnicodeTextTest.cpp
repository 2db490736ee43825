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

// Long texts that differ in a small stretch: the comparison looks at the stretch, and must still
// see marks and compositions that reach across its edges.
TEST(UnicodeText, CanonicalEquivalenceAcrossTheEdgesOfALocalChange)
{
    const QString head = QString(10000, u'x') + QStringLiteral("中文");
    const QString tail = QStringLiteral("文字") + QString(10000, u'y');
    const struct
    {
        const char16_t *a;
        const char16_t *b;
        bool equal;
    } cases[] = {
        {u"e\u0301", u"\u00e9", true},
        {u"q\u0307\u0323", u"q\u0323\u0307", true},
        {u"\u1100\u1161", u"\uac00", true}, // Hangul jamo and syllable
        {u"a\u0301", u"a\u0300", false},
        {u"e", u"e\u0301", false},
        {u"", u"\u0301", false},
        {u"\U0001D15E", u"\U0001D157\U0001D165", true}, // a musical symbol outside the BMP
        {u"x", u"y", false},
    };
    for (const auto &c : cases) {
        const QString a = head + QString::fromUtf16(c.a) + tail;
        const QString b = head + QString::fromUtf16(c.b) + tail;
        EXPECT_EQ(UnicodeText::canonicallyEqual(a, b), c.equal) << QString::fromUtf16(c.a).toStdString();
        EXPECT_EQ(UnicodeText::canonicallyEqual(a, b), a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D));
    }
    // A combining mark right after the common beginning belongs to the letter before it.
    EXPECT_TRUE(UnicodeText::canonicallyEqual(head + QStringLiteral("e\u0301") + tail, head + QStringLiteral("\u00e9") + tail));
    EXPECT_FALSE(UnicodeText::canonicallyEqual(head + QStringLiteral("e") + tail, head + QStringLiteral("e\u0301") + tail));
    EXPECT_TRUE(UnicodeText::canonicallyEqual(QStringLiteral("e\u0301") + tail, QStringLiteral("\u00e9") + tail));
}
