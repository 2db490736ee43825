// The underlined letters of menu titles: the letter asked for where the title has it and it is
// free, else a free letter that starts a word, else any free letter; "&&" stays one "&".
#include "app/MenuMnemonics.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace quillet;

namespace {

// One call of mark: the letters in use before it, and both the title and the letters in use it
// must leave.
struct MarkCase
{
    const char *name;
    const char *title;
    // '\0' asks for no particular letter.
    char preferred;
    // Letters in use are upper case whatever their case in the title: marking "Save &as..." adds
    // "A".
    const char *takenBefore;
    const char *marked;
    const char *takenAfter;
};

// With "ML" in use, both word starts of "Move line" are gone, so the first free letter inside,
// "o", is marked and "MLO" results. A mark already in the title wins over the letter asked for:
// "&Fichier" stays, though it has an "e".
const MarkCase kMarkCases[] = {
    {"at the start", "File", 'F', "", "&File", "F"},
    {"at a word's start first", "Save as...", 'A', "", "Save &as...", "A"},
    {"inside a word when no word starts with it", "Cut", 'T', "", "Cu&t", "T"},
    {"asked for but taken: the next word's start", "Find next", 'F', "F", "Find &next", "FN"},
    {"asked for but absent (a translation)", "Fichier", 'Q', "", "&Fichier", "F"},
    {"nothing asked for", "Toggle checklist", '\0', "T", "Toggle &checklist", "TC"},
    {"a digit starts a word", "Tab 3", '\0', "T", "Tab &3", "T3"},
    {"every word's start taken", "Move line", '\0', "ML", "M&ove line", "MLO"},
    {"an escaped ampersand is kept", "Tom && Jerry", 'J', "", "Tom && &Jerry", "J"},
    {"its own letter kept", "&Fichier", 'E', "", "&Fichier", "F"},
    {"no letter free", "ab", '\0', "AB", "ab", "AB"},
};

class MenuMnemonicsMark : public ::testing::TestWithParam<MarkCase>
{
};

} // namespace

TEST_P(MenuMnemonicsMark, MarksTheLetter)
{
    const MarkCase &c = GetParam();
    // A variable, since mark adds the letter it chose to it.
    QString taken = QString::fromLatin1(c.takenBefore);
    EXPECT_EQ(MenuMnemonics::mark(QString::fromLatin1(c.title), QChar::fromLatin1(c.preferred), taken),
              QString::fromLatin1(c.marked));
    EXPECT_EQ(taken, QString::fromLatin1(c.takenAfter));
}

INSTANTIATE_TEST_SUITE_P(Titles, MenuMnemonicsMark, ::testing::ValuesIn(kMarkCases),
                         [](const ::testing::TestParamInfo<MarkCase> &info) {
                             // GoogleTest rejects spaces and punctuation in these names and needs
                             // them unique: "at the start" becomes "at_the_start".
                             std::string name = info.param.name;
                             for (char &c : name) {
                                 // Without the cast, a negative char would be undefined behaviour
                                 // in isalnum.
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

TEST(MenuMnemonics, ALiteralTextShowsEveryAmpersand)
{
    // Unlike in mark, "&&" is no escape here: both are doubled, giving four.
    EXPECT_EQ(MenuMnemonics::literal(QStringLiteral("R&D & Q&&A")), QStringLiteral("R&&D && Q&&&&A"));
}
