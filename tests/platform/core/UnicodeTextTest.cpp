/*
 * Checks three operations on Unicode text: comparing by canonical equivalence, cutting after a
 * number of user-perceived characters, and judging whether a replacement leaves a text equivalent
 * to what it was. Handwritten tables name the expected answers, and long or random texts probe
 * places where looking at just a part of the text could go wrong. Comparisons and replacements are
 * also held against a plain reference, the full decomposition (NFD) of both texts. Positions and
 * lengths count UTF-16 code units, not characters.
 */
#include "platform/core/UnicodeText.h"

#include <QRandomGenerator>
#include <QStringList>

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
        // Counts clusters, not code units. The family emoji is eight units but one character, and
        // four regional indicators are two flags, so a count of 1 keeps the first two. A count
        // beyond the end gives the whole text, and 0 gives an empty one.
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
    // The first cluster is 501 units long, so two characters end at unit 502 and three at 503, the
    // end of the text.
    const QString text = zalgo + QStringLiteral("bc");
    EXPECT_EQ(UnicodeText::leftGraphemes(text, 2).toString(), zalgo + QStringLiteral("b"));
    EXPECT_EQ(UnicodeText::leftGraphemes(text, 3).toString(), text);
    // Here the long cluster also ends the text, so no following letter marks where it stops.
    EXPECT_EQ(UnicodeText::leftGraphemes(zalgo, 1).toString(), zalgo);
}

// Long texts that differ in a small stretch: the comparison looks at the stretch, and must still
// see marks and compositions that reach across its edges.
TEST(UnicodeText, CanonicalEquivalenceAcrossTheEdgesOfALocalChange)
{
    // The ideographs next to the change neither decompose nor compose with it, so the table's
    // middle parts alone decide the answer. Each side adds 10002 equal units.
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
        // Checks the same answer against full normalization, so a wrong expectation in the table
        // can't go unnoticed.
        EXPECT_EQ(UnicodeText::canonicallyEqual(a, b), a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D));
    }
    // A combining mark right after the common beginning belongs to the letter before it.
    EXPECT_TRUE(UnicodeText::canonicallyEqual(head + QStringLiteral("e\u0301") + tail, head + QStringLiteral("\u00e9") + tail));
    EXPECT_FALSE(UnicodeText::canonicallyEqual(head + QStringLiteral("e") + tail, head + QStringLiteral("e\u0301") + tail));
    // Without the head, the difference starts at index 0, where there is no earlier letter to step
    // back to.
    EXPECT_TRUE(UnicodeText::canonicallyEqual(QStringLiteral("e\u0301") + tail, QStringLiteral("\u00e9") + tail));
}

namespace {

// Works on a copy, since QString::replace edits in place and the callers still need the old text
// for the comparison. The position may fall between the halves of a surrogate pair.
QString replaced(const QString &text, qsizetype position, qsizetype removed, const QString &inserted)
{
    return QString(text).replace(position, removed, inserted);
}

// The reference answer: NFD splits precomposed characters and puts combining marks into canonical
// order, so equivalent texts become identical. It reads both texts in full, whatever the size of
// the edit.
bool fullyEquivalent(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

} // namespace

// The answer for a replacement comes from the stretch around it; it must be the answer for the
// whole texts, also where marks, compositions or surrogate pairs reach across the stretch's edges.
TEST(UnicodeText, AReplacementIsJudgedLikeTheWholeText)
{
    const struct
    {
        const char *name;
        const char16_t *text;
        // In code units, so an edit can split a pair. In "a\U0001D15Eb" the units are a, D834,
        // DD5E, b; replacing the one at 2 with DD57 and U+1D165 leaves D834 DD57, which is
        // U+1D157. Together with U+1D165 that is the decomposition of U+1D15E, so the texts stay
        // equivalent.
        qsizetype position;
        qsizetype removed;
        const char16_t *inserted;
        // Compares the text before the edit with the text after it, not the removed part with the
        // inserted one.
        bool equivalent;
    } cases[] = {
        {"mark typed after its letter", u"caf\u00e9 au lait", 3, 1, u"e\u0301", true},
        {"mark alone replaced by precomposed", u"cafe\u0301!", 3, 2, u"\u00e9", true},
        {"mark inserted at the start of the change", u"cafe!", 4, 0, u"\u0301", false},
        {"letter before a mark replaced", u"cafe\u0301!", 3, 1, u"a", false},
        {"mark removed before the next mark", u"q\u0307\u0323x", 1, 1, u"", false},
        {"marks swapped in place", u"q\u0307\u0323x", 1, 2, u"\u0323\u0307", true},
        {"mark moved to the other side of its neighbour", u"q\u0307\u0323x", 1, 1, u"\u0323\u0307\u0323", false},
        {"marks of equal class swapped", u"a\u0301\u0300", 1, 2, u"\u0300\u0301", false},
        {"Hangul syllable and its jamo", u"\ud55c\uae00 text", 0, 1, u"\u1112\u1161\u11ab", true},
        {"jamo composed into a syllable", u"x\u1100\u1161y", 1, 2, u"\uac00", true},
        {"trailing jamo added to a syllable", u"\uac00y", 1, 0, u"\u11a8", false},
        {"musical symbol decomposed", u"a\U0001D15Eb", 1, 2, u"\U0001D157\U0001D165", true},
        {"half of a surrogate pair replaced", u"a\U0001F600b", 2, 1, u"\xde01", false},
        {"low half replaced by the rest of a decomposition", u"a\U0001D15Eb", 2, 1, u"\xdd57\U0001D165", true},
        {"high half kept before a new pair", u"a\U0001D157\U0001D165b", 2, 3, u"\xdd5e", true},
        {"emoji before a mark", u"\U0001F600\u0301\U0001F600", 2, 1, u"\u0301", true},
        {"nothing replaced by nothing", u"abc", 1, 0, u"", true},
        {"same text written over itself", u"a\u0301bc", 0, 3, u"a\u0301b", true},
        {"CR LF replaced by LF", u"one\r\ntwo", 3, 2, u"\n", false},
        {"LF after CR", u"one\rtwo", 4, 0, u"\n", false},
        {"angstrom sign", u"x\u212by", 1, 1, u"A\u030a", true},
        {"whole text", u"e\u0301", 0, 2, u"\u00e9", true},
        {"at the very end", u"abce", 4, 0, u"\u0301", false},
        {"Greek dialytika tonos", u"\u03b9\u0344", 1, 1, u"\u0308\u0301", true},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString inserted = QString::fromUtf16(c.inserted);
        EXPECT_EQ(UnicodeText::replacementKeepsEquivalence(text, c.position, c.removed, inserted), c.equivalent) << c.name;
        // Tests the table itself: a failure here means a wrong expectation, a failure in the line
        // above alone a wrong judgement of the stretch.
        EXPECT_EQ(fullyEquivalent(text, replaced(text, c.position, c.removed, inserted)), c.equivalent) << c.name;
    }
}

TEST(UnicodeText, RandomReplacementsAreJudgedLikeTheWholeText)
{
    // Letters, marks of several classes, precomposed letters, Hangul, surrogate pairs with and
    // without decompositions, and line breaks.
    const QStringList pieces{QStringLiteral("a"), QStringLiteral("e"), QStringLiteral("\u00e9"), QStringLiteral("\u0301"),
                             QStringLiteral("\u0323"), QStringLiteral("\u0307"), QStringLiteral("\u0344"), QStringLiteral("\u1100"),
                             QStringLiteral("\u1161"), QStringLiteral("\u11a8"), QStringLiteral("\uac00"), QStringLiteral("\uac01"),
                             QStringLiteral("\U0001D15E"), QStringLiteral("\U0001D157"), QStringLiteral("\U0001D165"),
                             QStringLiteral("\U0001F600"), QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\u212b"),
                             QStringLiteral("A"), QStringLiteral("\u030a"), QStringLiteral("\u00c5")};
    // The fixed seed gives the same cases in every run, so a failing round can be repeated.
    QRandomGenerator random(20);
    // Joins between none and maxPieces pieces, so empty texts and texts starting with a mark come
    // up too.
    const auto randomText = [&](int maxPieces) {
        QString text;
        for (int n = int(random.bounded(maxPieces + 1)); n > 0; --n)
            text += pieces.at(random.bounded(int(pieces.size())));
        return text;
    };
    int equivalent = 0;
    for (int round = 0; round < 20000; ++round) {
        const QString text = randomText(8);
        // The bound is exclusive, hence the + 1: in a text of 5 units the position runs from 0 to
        // 5, and at 5 nothing is left to remove. An empty text gives bounded(1), which is 0.
        const qsizetype position = random.bounded(int(text.size()) + 1);
        const qsizetype removed = random.bounded(int(text.size() - position) + 1);
        // Often the same characters in another composition, so that both answers are tried.
        QString inserted = random.bounded(2) ? randomText(3) : text.sliced(position, removed).normalized(QString::NormalizationForm_C);
        const bool expected = fullyEquivalent(text, replaced(text, position, removed, inserted));
        equivalent += expected;
        // Stops at the first mismatch, as thousands of rounds could otherwise fail for one cause;
        // the message holds all that is needed to rebuild the case.
        ASSERT_EQ(UnicodeText::replacementKeepsEquivalence(text, position, removed, inserted), expected)
            << "round " << round << ": " << text.toStdString() << " @" << position << " -" << removed << " +" << inserted.toStdString();
    }
    // If nearly every edit changed the text, the rounds would hardly test the equivalent answer.
    EXPECT_GT(equivalent, 1000) << "the cases must try both answers";
}

// A replacement of a long stretch full of accents, like replacing every match in a long text:
// the answer is the same as for short ones, wherever the stretches differ.
TEST(UnicodeText, LongReplacementsFullOfAccentsAreJudgedLikeShortOnes)
{
    // 30000 units here against 60000 in the decomposed form, so the two can't be matched unit by
    // unit.
    const QString composed = QString(30000, QChar(0x00e9));
    QString decomposed;
    for (int i = 0; i < 30000; ++i)
        decomposed += QStringLiteral("e\u0301");
    // The brackets stay outside the replaced stretch, which therefore starts at 1.
    const QString text = QStringLiteral("<") + composed + QStringLiteral(">");
    // The differences lie at the first letter, at the last accent or in the length, so a
    // comparison that gave up before either end would miss one. chopped(2) takes off a letter with
    // its accent, chopped(1) just the accent.
    const struct
    {
        const char *name;
        QString inserted;
        bool equivalent;
    } cases[] = {
        {"the same letters decomposed", decomposed, true},
        {"one letter fewer", decomposed.chopped(2), false},
        {"another last accent", decomposed.chopped(1) + QChar(0x0300), false},
        {"another first letter", QStringLiteral("a") + decomposed.sliced(1), false},
        {"a mark that joins the letter after the stretch", decomposed + QChar(0x0301), false},
    };
    for (const auto &c : cases) {
        // Removes all 30000 letters and leaves both brackets.
        EXPECT_EQ(UnicodeText::replacementKeepsEquivalence(text, 1, composed.size(), c.inserted), c.equivalent) << c.name;
        EXPECT_EQ(fullyEquivalent(text, replaced(text, 1, composed.size(), c.inserted)), c.equivalent) << c.name;
    }
}
