/*
 * Checks that the answers of language detection, kept in a file in the cache folder, spare a
 * restored tab a second detection as long as the tab and the detector are as they were. The
 * fixture runs two stores one after the other over the same harness. Between them the detector's
 * answer changes from what was stored to rust, so both the recorded calls and the resulting
 * language tell a stored answer from a new one. The last test needs no store and checks which part
 * of a text is examined.
 */
#include "fakes/TabStoreHarness.h"
#include "support/StrictPermissions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace quillet;

namespace {

// Two rows below replace "python" and the confidence 12 in the written file, so a change here must
// be made there as well, or their replacements find nothing.
const LanguageDetection::Result kPython{QStringLiteral("python"), 12};
const LanguageDetection::Result kRust{QStringLiteral("rust"), 99};

// Two launches over one folder: the first detects the tabs' languages and quits, the second
// restores the tabs as the first left them, or as a test changes them in between.
class DetectedLanguageCacheTest : public ::testing::Test
{
protected:
    // The first launch, with every answer in and the session written as at quitting.
    void launchAndQuit(const QList<TabData> &tabs)
    {
        SessionData session;
        session.tabs = tabs;
        // The session has to be on disk before the store is made, as the store restores its tabs
        // from it.
        h.writeSession(session);
        auto store = h.makeStore();
        settle();
        store->saveSession();
    }

    // The next launch over the tabs; the detector answers differently now, so that an answer
    // taken again shows.
    std::unique_ptr<TabStore> relaunch(const QList<TabData> &tabs)
    {
        SessionData session;
        session.tabs = tabs;
        h.writeSession(session);
        // Forgets the calls of the first launch, so that a test counts only those of the second.
        h.detection.calls.clear();
        // Answers set for particular texts would win over the fallback and hide a second
        // detection.
        h.detection.answers.clear();
        h.detection.fallback = kRust;
        auto store = h.makeStore();
        settle();
        return store;
    }

    QString cachePath() const { return h.dir.filePath(QStringLiteral("cache/Quillet/detected-languages.json")); }
    QJsonObject cachedTabs() const
    {
        // Content that is not JSON ends up as an empty object here, not as an error.
        return QJsonDocument::fromJson(test::readFile(cachePath())).object().value(QStringLiteral("tabs")).toObject();
    }

    // Moves the harness's scheduler on by ten seconds. The tests rely on detection being finished
    // and the cache being written after this.
    void settle() { h.scheduler.advance(Seconds(10)); }

    test::TabStoreHarness h;
};

TabData unlockedTab(const QString &content, const QString &language = QStringLiteral("plain"))
{
    TabData tab = test::TabStoreHarness::scratchTab(content);
    tab.language = language;
    return tab;
}

} // namespace

TEST_F(DetectedLanguageCacheTest, ARelaunchTakesTheLastAnswerForATabThatIsAsItWas)
{
    // What the restore makes of a stored answer is what it makes of the detector's.
    const struct
    {
        const char *name;
        LanguageDetection::Result answer; // at the first launch
        QString languageAtRelaunch;       // in the session the second launch reads
        QString expected;
    } cases[] = {
        {"a confident answer replaces the language", kPython, "plain", "python"},
        {"so does the relevance of a long script", {"ruby", 1480}, "plain", "ruby"},
        {"markdown signals replace it too", {"markdown", 10}, "bash", "markdown"},
        {"plain without confidence makes the tab plain", {"plain", 0}, "bash", "plain"},
        {"plain from a .txt name", {"plain", 100}, "json", "plain"},
    };
    QList<TabData> tabs;
    for (const auto &c : cases) {
        // The name of the case doubles as the text of its tab, which keeps the texts distinct, as
        // the answers are looked up by text.
        tabs.append(unlockedTab(QString::fromUtf8(c.name)));
        h.detection.answers.insert(tabs.constLast().content, c.answer);
    }
    TabData locked = unlockedTab(QStringLiteral("locked"), QStringLiteral("go"));
    locked.languageLocked = true;
    tabs.append(locked);
    launchAndQuit(tabs);
    // Six tabs but five calls: the locked one is not asked about.
    ASSERT_EQ(h.detection.calls.size(), qsizetype(std::size(cases))) << "the first launch asks for every unlocked tab";

    // Each language written here differs from the expected one, so a tab reaches the expected one
    // only if the stored answer is applied again.
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        tabs[i].language = cases[i].languageAtRelaunch;
    auto store = relaunch(tabs);
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        EXPECT_EQ(store->tabs().at(i).language, cases[i].expected) << cases[i].name;
    EXPECT_EQ(store->tab(locked.id)->language, QStringLiteral("go"));
    EXPECT_TRUE(h.detection.calls.isEmpty()) << "nothing is detected again";
}

TEST_F(DetectedLanguageCacheTest, ATabThatIsNotAsItWasIsDetectedAgain)
{
    // Thirty thousand characters, which must stay more than detection examines: the row that
    // appends text at the end expects no new detection.
    const QString longText = QStringLiteral("import os\n").repeated(3000);
    const struct
    {
        const char *name;
        std::function<void(TabData &)> change;
        bool detectedAgain;
    } cases[] = {
        {"nothing changed", [](TabData &) {}, false},
        {"its text", [](TabData &tab) { tab.content = QStringLiteral("fn main() {}"); }, true},
        {"its name", [](TabData &tab) { tab.name = QStringLiteral("main.rs"); }, true},
        {"its file",
         [this](TabData &tab) { tab.fileURL = QUrl::fromLocalFile(h.filePath(QStringLiteral("b"))); },
         true},
        {"its text past what detection reads",
         [](TabData &tab) { tab.content = tab.content.toString() + QStringLiteral("fn main() {}"); },
         false},
        {"the detector",
         [this](TabData &) { h.detection.detectorRevision = "fake detector 2"; }, true},
        {"the file became garbage",
         [this](TabData &) { test::writeFile(cachePath(), "\x01{\"tabs\":"); }, true},
        {"the file was deleted", [this](TabData &) { QFile::remove(cachePath()); }, true},
        {"an answer no detector gives",
         [this](TabData &) {
             test::writeFile(cachePath(), test::readFile(cachePath()).replace("\"python\"", "\"<b>x</b>\""));
         },
         true},
        {"a confidence of another type",
         [this](TabData &) {
             test::writeFile(cachePath(), test::readFile(cachePath()).replace("\"confidence\":12", "\"confidence\":\"12\""));
         },
         true},
        {"the file grew past its bound",
         [this](TabData &) {
             QByteArray bytes = test::readFile(cachePath());
             // Blanks before the last byte leave the JSON well formed, so the size alone is the
             // reason to refuse the file.
             bytes.insert(bytes.size() - 1, QByteArray(DetectedLanguageCache::kMaxFileSize, ' '));
             test::writeFile(cachePath(), bytes);
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, because an earlier row may have changed the revision and
        // relaunch() leaves the fallback at rust.
        h.detection.detectorRevision = "fake detector 1";
        h.detection.fallback = kPython;
        TabData tab = unlockedTab(longText);
        tab.fileURL = QUrl::fromLocalFile(h.filePath(QStringLiteral("a")));
        launchAndQuit({tab});
        // Without a stored answer, the rows that expect a new detection would pass whatever their
        // change does.
        ASSERT_EQ(cachedTabs().size(), 1);

        // Runs between the two launches, after the cache is written and before it is read. It may
        // change the tab, the detector or the file itself.
        c.change(tab);
        auto store = relaunch({tab});
        EXPECT_EQ(h.detection.calls.size(), c.detectedAgain ? 1 : 0);
        EXPECT_EQ(store->tab(tab.id)->language, c.detectedAgain ? kRust.language : kPython.language);
    }
}

// A cache is not the user's to lose, but whatever stands in its place may be: it is neither read
// nor written, and every tab is detected as at a first launch.
TEST_F(DetectedLanguageCacheTest, WhatCannotBeReadInItsPlaceIsLeftAsItIs)
{
    const test::StrictPermissions strict;
    const TabData tab = unlockedTab(QStringLiteral("import os\n"));
    int row = 0;
    for (const test::UnusableFile &c : test::unusableFiles(h.dir.filePath(QStringLiteral("elsewhere")),
                                                           DetectedLanguageCache::kMaxFileSize)) {
        SCOPED_TRACE(c.label);
        c.make(cachePath());
        // No first launch comes before this one, so what the row has just made is all the store
        // finds in the cache's place.
        auto store = relaunch({tab});
        EXPECT_EQ(h.detection.calls.size(), 1);
        // Saving and then ending the store gives it every occasion to write before the place is
        // looked at.
        store->saveSession();
        store.reset();
        EXPECT_TRUE(c.isAsMade(cachePath()));
        // A suffix of its own for each row, from .moved1 on, keeps what earlier rows left from
        // colliding.
        test::moveAway(cachePath(), QStringLiteral(".moved%1").arg(++row));
    }
}

TEST_F(DetectedLanguageCacheTest, TheAnswersAreTheUsersOnlyAndGoWithTheirTabs)
{
    const TabData kept = unlockedTab(QStringLiteral("kept"));
    const TabData closed = unlockedTab(QStringLiteral("closed"));
    SessionData session;
    session.tabs = {kept, closed};
    h.writeSession(session);
    auto store = h.makeStore();
    settle();
    EXPECT_EQ(test::fileMode(cachePath()), 0600);
    EXPECT_EQ(test::fileMode(QFileInfo(cachePath()).absolutePath()), 0700);
    // The file keys its entries by the id in capitals without braces, while QUuid writes small
    // letters.
    const QString keptKey = kept.id.toString(QUuid::WithoutBraces).toUpper();
    const QString closedKey = closed.id.toString(QUuid::WithoutBraces).toUpper();
    QStringList both{keptKey, closedKey};
    // QJsonObject returns its keys sorted, but the ids come in no particular order.
    both.sort();
    EXPECT_EQ(cachedTabs().keys(), both);

    // The answer of a closed tab goes while the store is still running; no relaunch is needed.
    store->closeTab(closed.id);
    settle();
    EXPECT_EQ(cachedTabs().keys(), QStringList{keptKey});
    // A tab whose language is chosen is no longer detected; its answer goes at the next launch.
    store->setLanguage(kept.id, QStringLiteral("go"));
    store->saveSession();
    // The old store ends before the next is made, since both work on the same session and cache
    // files.
    store.reset();
    h.makeStore();
    settle();
    EXPECT_TRUE(cachedTabs().isEmpty());
}

TEST(DetectedLanguageCache, DetectionExaminesTheFirstCharactersAsTheUserSeesThem)
{
    constexpr int count = LanguageDetection::kExaminedCharacters;
    // Two UTF-16 units that the user sees as one character. The limit counts such clusters, so the
    // accented text is cut after count of them, which is twice as many units.
    const QString accented = QStringLiteral("e\u0301");
    // A single cluster of 5 * count + 1 units. It counts as one character and must not be cut in
    // the middle: after count - 1 letters it is the last one examined, and the "b" behind it is
    // left out.
    const QString longCluster = QStringLiteral("x") + QString(5 * count, QChar(0x0301));
    const struct
    {
        const char *name;
        QString text;
        QString examined;
    } cases[] = {
        {"a short text whole", QStringLiteral("abc"), QStringLiteral("abc")},
        {"letters", QString(count + 5, u'a'), QString(count, u'a')},
        {"letters with accents, two units each", accented.repeated(count + 1), accented.repeated(count)},
        {"a cluster longer than the part first read", longCluster + QStringLiteral("yz"), longCluster + QStringLiteral("yz")},
        {"a cluster that ends the part examined",
         QString(count - 1, u'a') + longCluster + QStringLiteral("b"), QString(count - 1, u'a') + longCluster},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DetectedLanguageCache::examinedText(c.text), c.examined) << c.name;
}
