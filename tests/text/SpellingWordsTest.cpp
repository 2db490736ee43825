/*
 * Checks which words of a text are offered for spell checking, for whole texts and for a range
 * inside a line. Both groups are tables of cases run through one parameterised test each. The
 * words found are positions in the text, so a helper cuts them out and joins them into one string
 * that a row can state.
 */
#include "text/SpellingWords.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Cuts the words out of the text itself, so a wrong start or length shows up as wrong letters:
// "alpha" and "beta" give "alpha|beta". No words give an empty string.
QString joined(QStringView text, const QList<SpellingWords::Word> &words)
{
    QStringList parts;
    for (const auto &word : words)
        parts.append(text.sliced(word.start, word.length).toString());
    return parts.join(u'|');
}

struct WordsCase
{
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and must differ from row to row.
    const char *name;
    QString text;
    QString words;
};

class SpellingWordsFind : public ::testing::TestWithParam<WordsCase>
{
};

TEST_P(SpellingWordsFind, FindsTheWordsWorthChecking)
{
    EXPECT_EQ(joined(GetParam().text, SpellingWords::find(GetParam().text)).toStdString(), GetParam().words.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SpellingWordsFind,
    ::testing::Values(
        WordsCase{"PunctuationAroundWords", QStringLiteral("(Teh) cat, sat. 'quoted' \"end\"!"),
                  QStringLiteral("Teh|cat|sat|quoted|end")},
        WordsCase{"ApostrophesInsideKeepAWordWhole", QStringLiteral("don't it\u2019s dogs' rock'n'roll"),
                  QStringLiteral("don't|it\u2019s|dogs|rock'n'roll")},
        WordsCase{"AddressesAreLeftOut",
                  QStringLiteral("see https://example.org/teh/path, me@example.org and www.example.org/x ok"),
                  QStringLiteral("see|and|ok")},
        WordsCase{"NamesAndCodeAreLeftOut", QStringLiteral("HTTP iPhone setText abc123 snake_case 3rd Paris"),
                  QStringLiteral("Paris")},
        WordsCase{"LettersBeyondAscii", QStringLiteral("naïve café Straße"), QStringLiteral("naïve|café|Straße")},
        WordsCase{"ListMarkersAndNumbersAreNotWords", QStringLiteral("- [ ] 12. * buy"), QStringLiteral("buy")},
        WordsCase{"Nothing", QStringLiteral("  \t "), QString()}),
    [](const auto &info) { return std::string(info.param.name); });

struct RangeCase
{
    const char *name;
    // Offsets into the fixed text of the test below.
    qsizetype from;
    qsizetype to;
    QString words;
};

class SpellingWordsRange : public ::testing::TestWithParam<RangeCase>
{
};

// A part of a line gives the words there as the whole line would: a word or an address cut
// by an end of the part is taken whole or left out whole.
TEST_P(SpellingWordsRange, APartOfATextGivesWholeWords)
{
    // "alpha" starts at 0, "beta" at 6, the address at 11 and "delta" at 37. The range 30 to 38
    // therefore begins inside the address, which is left out, and reaches one letter into "delta",
    // which comes back whole.
    const QString text = QStringLiteral("alpha beta https://example.org/gamma delta");
    EXPECT_EQ(joined(text, SpellingWords::find(text, GetParam().from, GetParam().to)).toStdString(),
              GetParam().words.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Parts, SpellingWordsRange,
                         ::testing::Values(RangeCase{"InsideOneWord", 7, 8, QStringLiteral("beta")},
                                           RangeCase{"AcrossTwoWords", 3, 8, QStringLiteral("alpha|beta")},
                                           RangeCase{"InsideAnAddress", 20, 25, QString()},
                                           RangeCase{"FromAnAddressOn", 30, 38, QStringLiteral("delta")},
                                           RangeCase{"Empty", 3, 3, QString()}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
