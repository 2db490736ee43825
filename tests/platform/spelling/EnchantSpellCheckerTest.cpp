// The spell checker over Enchant with the system's dictionaries, and a personal word list in a
// temporary folder so the user's own is never touched.
#include "platform/spelling/EnchantSpellChecker.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// One row of the language table; name becomes the suffix of the test's name, so gtest needs it to
// be unique and made of letters and digits.
struct LocaleCase
{
    const char *name;
    QLocale locale;
    QStringList languages;
};

class EnchantLanguages : public ::testing::TestWithParam<LocaleCase>
{
};

TEST_P(EnchantLanguages, TheUsersLocaleComesFirstAndAmericanEnglishLast)
{
    // Joined into one text, a single comparison checks the members, their number and their order,
    // and a failure prints both lists readably. German in Germany must give "de_DE de en_US".
    EXPECT_EQ(EnchantSpellChecker::languagesFor(GetParam().locale).join(u' ').toStdString(),
              GetParam().languages.join(u' ').toStdString());
}

// American English is the row where the fallback is already the user's own language: en_US stays
// in front and is not repeated after "en". The C locale names no language, so the fallback stands
// alone.
INSTANTIATE_TEST_SUITE_P(
    Locales, EnchantLanguages,
    ::testing::Values(LocaleCase{"German", QLocale(QLocale::German, QLocale::Germany), {"de_DE", "de", "en_US"}},
                      LocaleCase{"BrazilianPortuguese", QLocale(QLocale::Portuguese, QLocale::Brazil), {"pt_BR", "pt", "en_US"}},
                      LocaleCase{"AmericanEnglish", QLocale(QLocale::English, QLocale::UnitedStates), {"en_US", "en"}},
                      LocaleCase{"TheCLocale", QLocale::c(), {"en_US"}}),
    [](const auto &info) { return std::string(info.param.name); });

class EnchantSpellCheckerTest : public ::testing::Test
{
protected:
    std::unique_ptr<EnchantSpellChecker> make(const QStringList &languages = {QStringLiteral("en_US")})
    {
        // Checkers made within one test share the personal folder, so a second one finds the words
        // that the first one stored.
        return std::make_unique<EnchantSpellChecker>(EnchantSpellChecker::Options{languages, personalFolder()});
    }

    // Asks for the dictionary and waits until it is loaded, or found missing.
    static void load(EnchantSpellChecker &checker)
    {
        // Called for its effect, not its answer: asking is what starts the load.
        checker.isReady();
        // Loading also ends when no dictionary was found, so a caller that needs one has to check
        // isReady() or a word itself.
        EXPECT_TRUE(quillet::test::waitUntil([&] { return !checker.isLoading(); }, std::chrono::milliseconds(20000)));
    }

    // Nothing here creates this folder, which lets a test tell whether the checker did.
    QString personalFolder() const { return home.filePath(QStringLiteral("config/enchant")); }

    // gtest builds a new fixture for each test, so no word added in one test is known in another.
    QTemporaryDir home;
};

TEST_F(EnchantSpellCheckerTest, FindsNothingWrongUntilTheDictionaryIsLoaded)
{
    const auto checker = make();
    // The spy has to listen before isReady() starts the load, or it could miss the signal.
    QSignalSpy changed(checker.get(), &SpellChecker::dictionaryChanged);
    EXPECT_FALSE(checker->isReady());
    // With no dictionary yet, a misspelling passes as correct; the same word must fail at the end,
    // once en_US is loaded.
    EXPECT_TRUE(checker->isCorrect(QStringLiteral("helo")));
    ASSERT_TRUE(changed.wait(20000));
    EXPECT_TRUE(checker->isReady());
    EXPECT_EQ(checker->language(), QStringLiteral("en_US"));
    EXPECT_FALSE(checker->isCorrect(QStringLiteral("helo")));
}

struct WordCase
{
    const char *name;
    QString word;
    bool correct;
};

class EnchantWords : public EnchantSpellCheckerTest, public ::testing::WithParamInterface<WordCase>
{
};

TEST_P(EnchantWords, AsksTheInstalledDictionary)
{
    const auto checker = make();
    load(*checker);
    // Twice: the second answer comes from the checker's memo and must agree.
    EXPECT_EQ(checker->isCorrect(GetParam().word), GetParam().correct);
    EXPECT_EQ(checker->isCorrect(GetParam().word), GetParam().correct);
}

INSTANTIATE_TEST_SUITE_P(Words, EnchantWords,
                         ::testing::Values(WordCase{"Known", QStringLiteral("paragraph"), true},
                                           WordCase{"Misspelled", QStringLiteral("paragarph"), false},
                                           WordCase{"Capitalised", QStringLiteral("Monday"), true},
                                           WordCase{"TypographicApostrophe", QStringLiteral("don\u2019t"), true},
                                           WordCase{"NotEnglish", QStringLiteral("Straße"), false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EnchantSpellCheckerTest, SuggestsTheLikelyWord)
{
    const auto checker = make();
    load(*checker);
    // Only membership is checked, since the other suggestions and their order depend on the
    // dictionary installed.
    EXPECT_TRUE(checker->suggestions(QStringLiteral("paragarph")).contains(QStringLiteral("paragraph")));
}

TEST_F(EnchantSpellCheckerTest, AnAddedWordIsKnownAtOnceAndAfterTheNextLaunch)
{
    {
        // The inner block ends the first checker before the file is read and the next one is made,
        // as quitting the application would.
        const auto checker = make();
        load(*checker);
        // If the dictionary knew the word already, the checks after adding it would prove nothing.
        ASSERT_FALSE(checker->isCorrect(QStringLiteral("Zorblax")));
        QSignalSpy changed(checker.get(), &SpellChecker::dictionaryChanged);
        checker->addToDictionary(QStringLiteral("Zorblax"));
        // No event loop runs in between, so the signal has to come from within the call. The
        // unknown word was also asked about before, so a remembered "wrong" must not survive the
        // addition.
        EXPECT_EQ(changed.size(), 1);
        EXPECT_TRUE(checker->isCorrect(QStringLiteral("Zorblax")));
    }
    // Enchant's own word-list file in the personal folder, which is the user's alone.
    QFile list(QDir(personalFolder()).filePath(QStringLiteral("en_US.dic")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // Splitting into lines makes this a match of the whole entry, not of a part of a longer word.
    EXPECT_TRUE(list.readAll().split('\n').contains("Zorblax"));
    // Mode 0700 leaves 0 here; 0755 would leave all three of the masked bits set.
    EXPECT_EQ(QFile::permissions(personalFolder()) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);

    const auto next = make();
    load(*next);
    EXPECT_TRUE(next->isCorrect(QStringLiteral("Zorblax")));
    // One letter more is still wrong, so the stored word is matched whole and the dictionary is
    // really in use.
    EXPECT_FALSE(next->isCorrect(QStringLiteral("Zorblaxx")));
}

TEST_F(EnchantSpellCheckerTest, WithoutADictionaryOfTheLanguagesNothingIsMisspelled)
{
    const auto checker = make({QStringLiteral("zz_ZZ"), QStringLiteral("zz")});
    load(*checker);
    EXPECT_FALSE(checker->isReady());
    EXPECT_TRUE(checker->language().isEmpty());
    EXPECT_TRUE(checker->isCorrect(QStringLiteral("paragarph")));
    EXPECT_TRUE(checker->suggestions(QStringLiteral("paragarph")).isEmpty());
    // With no dictionary in use there is no word list to add to, so neither the load nor this call
    // may create the personal folder.
    checker->addToDictionary(QStringLiteral("Zorblax"));
    EXPECT_FALSE(QFile::exists(personalFolder()));
}

TEST_F(EnchantSpellCheckerTest, TheFirstInstalledLanguageIsTaken)
{
    // The first entry has no dictionary, so the search must go on to the second, and language()
    // must name the one taken.
    const auto checker = make({QStringLiteral("zz_ZZ"), QStringLiteral("en_US")});
    load(*checker);
    EXPECT_EQ(checker->language(), QStringLiteral("en_US"));
}

} // namespace
