/*
 * Runs a TabStore against real files in a harness folder, while fakes stand in for the clock,
 * language detection, alerts, panels and cloud sync. The fixture gives each test a settled store
 * with one scratch tab; a test then opens, edits, saves or reloads and checks the tab's data, the
 * bytes on disk and what the fakes recorded. Fake answers, such as modalAnswers or
 * savePanelAnswer, have to be set before the call that asks for them. A restart is played by
 * destroying the store and making another from the same harness, so only what the session and the
 * files hold carries over.
 */
#include "fakes/TabStoreHarness.h"
#include "platform/files/FileBookmark.h"
#include "platform/files/TextFile.h"
#include "support/SmallFileSystem.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quillet;

namespace {

class TabStoreFilesTest : public ::testing::Test
{
protected:
    // The session has to be written before makeStore(), so that the store starts from one scratch
    // tab. Starting up may itself reach the fakes, so their records are cleared once it has
    // settled; tests can then count calls from zero.
    TabStoreFilesTest()
    {
        h.writeSession(SessionData{{test::TabStoreHarness::scratchTab(QString())}, std::nullopt, std::nullopt});
        store = h.makeStore();
        settle();
        h.cloudSync.savedIDs.clear();
        h.detection.calls.clear();
    }

    // Moves the fake clock on ten seconds without waiting, enough for a delayed session save to
    // run. Tests that expect hasPendingSave() to be false rely on this having run after the last
    // change.
    void settle() { h.scheduler.advance(Seconds(10)); }

    // Writing to a name that exists replaces the file, which is how a test changes an open tab's
    // file behind its back.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = h.filePath(name);
        test::writeFile(path, bytes);
        return path;
    }

    // Opens the file and answers the new tab's id, or a null id when no tab was added.
    QUuid open(const QString &path, QString *error = nullptr)
    {
        // The number of tabs decides, not what openFile() answers, so a file that is already open
        // gives a null id just as a failed one does. Tests tell the two apart by the selected tab
        // or the error. A new tab is expected at the end of the list.
        const qsizetype before = store->tabs().size();
        store->openFile(QUrl::fromLocalFile(path), error);
        return store->tabs().size() > before ? store->tabs().constLast().id : QUuid();
    }

    // Declared before the store so that it is destroyed after it: the fakes the store works with
    // are still there while the store goes away.
    test::TabStoreHarness h;
    std::unique_ptr<TabStore> store;
};

} // namespace

// MARK: opening

TEST_F(TabStoreFilesTest, OpeningAddsALockedCleanFileTabAndSelectsIt)
{
    // The upper-case extension also checks that "MD" finds markdown without regard to case, while
    // the tab's name keeps the spelling on disk.
    const QString path = write(QStringLiteral("Notes.MD"), "# Title\n\n- item\n");
    // Sets the opening apart in time from the fixture's setup, so lastModified equal to now() can
    // only be a time taken by the opening.
    h.scheduler.advance(Seconds(2));
    const QUuid id = open(path);
    ASSERT_FALSE(id.isNull());
    const TabData &tab = *store->tab(id);
    EXPECT_EQ(tab.name, QStringLiteral("Notes.MD"));
    EXPECT_EQ(tab.content, QStringLiteral("# Title\n\n- item\n"));
    EXPECT_EQ(tab.language, QStringLiteral("markdown"));
    EXPECT_TRUE(tab.languageLocked);
    EXPECT_FALSE(tab.isDirty);
    EXPECT_FALSE(tab.isPinned);
    EXPECT_EQ(tab.cursorPosition, 0);
    EXPECT_EQ(tab.fileURL, QUrl::fromLocalFile(path));
    ASSERT_TRUE(tab.bookmark);
    EXPECT_EQ(FileBookmark::resolve(*tab.bookmark)->path, path);
    EXPECT_EQ(tab.lastModified, h.scheduler.now());
    EXPECT_EQ(store->selectedTabID(), id);
    EXPECT_TRUE(store->hasPendingSave());
    EXPECT_TRUE(h.detection.calls.isEmpty()) << "a known extension needs no detection";
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty());
    EXPECT_TRUE(h.fileAccess.started.isEmpty()) << "the caller starts access for files it opens";
}

TEST_F(TabStoreFilesTest, AFileWithoutAKnownExtensionIsDetectedOnceAndLocked)
{
    const QString path = write(QStringLiteral("build-script"), "#!/bin/sh\necho hi\n");
    // With no extension to go by, the language has to come from the detector, and this is what the
    // fake one answers.
    h.detection.fallback = {QStringLiteral("bash"), 7};
    const QUuid id = open(path);
    ASSERT_EQ(h.detection.calls.size(), 1);
    EXPECT_EQ(h.detection.calls.first().name, QStringLiteral("build-script"));
    EXPECT_EQ(h.detection.calls.first().fileURL, QUrl::fromLocalFile(path));
    EXPECT_EQ(store->tab(id)->language, QStringLiteral("bash"));
    EXPECT_TRUE(store->tab(id)->languageLocked);

    // The new text looks like another language on purpose. settle() gives a delayed detection time
    // to run; without it, a count that is still 1 would prove nothing.
    store->updateContent(id, QStringLiteral("print('now python')"));
    settle();
    EXPECT_EQ(h.detection.calls.size(), 1) << "edits never re-detect a file's language";
}

// The file's tab comes at once; its language follows when the detector answers, unless the
// tab has changed meanwhile.
TEST_F(TabStoreFilesTest, AnOpenedFilesLanguageFollowsUnlessTheTabChangedMeanwhile)
{
    // Each meanwhile runs after open() has returned and before the detector answers. In the
    // "edited" case the tab opens as plain, its text changes, and the late "bash" is dropped: the
    // language stays plain and no callback is made. Only an untouched tab takes the answer and
    // reports it, once.
    const struct
    {
        const char *name;
        std::function<void(TabStore &, const QUuid &)> meanwhile;
        QString expected;
        int callbacks;
    } cases[] = {
        {"nothing changed", [](TabStore &, const QUuid &) {}, "bash", 1},
        {"edited", [](TabStore &store, const QUuid &id) { store.updateContent(id, QStringLiteral("echo bye\n")); },
         "plain", 0},
        {"language chosen", [](TabStore &store, const QUuid &id) { store.setLanguage(id, QStringLiteral("ruby")); },
         "ruby", 0},
    };
    // Has to be set before open(): from then on the fake holds its answers back until
    // answerPending(), which opens the gap that the cases act in.
    h.detection.deferAnswers = true;
    h.detection.fallback = {QStringLiteral("bash"), 7};
    int callbacks = 0;
    store->setOnLanguageDetected([&](const QUuid &, const QString &) { ++callbacks; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one counter, so it starts over here; otherwise the 1 from the first case
        // would still show in the two that expect 0.
        callbacks = 0;
        const QUuid id = open(write(QString::fromUtf8(c.name), "#!/bin/sh\necho hi\n"));
        ASSERT_FALSE(id.isNull());
        EXPECT_EQ(store->tab(id)->language, QStringLiteral("plain"));
        c.meanwhile(*store, id);
        h.detection.answerPending();
        EXPECT_EQ(store->tab(id)->language, c.expected);
        EXPECT_TRUE(store->tab(id)->languageLocked);
        EXPECT_EQ(callbacks, c.callbacks);
    }
}

TEST_F(TabStoreFilesTest, OpeningAFileThatIsOpenSelectsItsTab)
{
    const QString path = write(QStringLiteral("a.txt"), "first");
    const QUuid id = open(path);
    store->addNewTab();
    // Runs the save left pending by the two added tabs. The last check then shows that selecting a
    // tab that is already open schedules no save of its own.
    settle();
    // Makes a second read visible: had the file been read again, the tab would hold this text
    // instead of "first".
    test::writeFile(path, "changed on disk");
    EXPECT_TRUE(open(path).isNull());
    EXPECT_EQ(store->selectedTabID(), id);
    EXPECT_EQ(store->tab(id)->content, QStringLiteral("first")) << "not read again";
    EXPECT_FALSE(store->hasPendingSave());
}

TEST_F(TabStoreFilesTest, FilesThatAreNotUTF8TextOpenNoTab)
{
    const QString folder = h.filePath(QStringLiteral("folder.txt"));
    QDir().mkpath(folder);
    // In UTF-8, E9 announces two more bytes but a space follows; C3 needs one more and the file
    // ends; ED A0 80 would be the surrogate U+D800; C0 AF is a two-byte form of the one-byte "/".
    // Rows with a NUL give their length, because a QByteArray made from a bare literal stops at
    // the first NUL: "nul \0 inside" would be written as the four bytes "nul ", which is valid
    // text and would open.
    const struct
    {
        const char *name;
        QString path;
    } cases[] = {
        {"invalid byte", write(QStringLiteral("latin1.txt"), "caf\xe9 au lait")},
        {"sequence cut off at the end", write(QStringLiteral("cut.txt"), "ok \xc3")},
        {"encoded surrogate", write(QStringLiteral("surrogate.txt"), "\xed\xa0\x80")},
        {"overlong encoding", write(QStringLiteral("overlong.txt"), "\xc0\xaf")},
        {"UTF-16 with its byte-order mark", write(QStringLiteral("utf16.txt"), QByteArray("\xff\xfeh\0i\0", 6))},
        // NUL is valid UTF-8, yet saving such a file back as text would corrupt it.
        {"a NUL byte inside", write(QStringLiteral("nul.txt"), QByteArray("nul \0 inside", 12))},
        {"UTF-16 without a byte-order mark", write(QStringLiteral("utf16le.txt"), QByteArray("h\0i\0\n\0", 6))},
        {"a folder", folder},
        {"a missing file", h.filePath(QStringLiteral("missing.txt"))},
    };
    // A refused file must not move the selection either, so it is noted before the first attempt
    // and compared after each.
    const auto selected = store->selectedTabID();
    for (const auto &c : cases) {
        QString error;
        EXPECT_TRUE(open(c.path, &error).isNull()) << c.name;
        EXPECT_TRUE(error.contains(QFileInfo(c.path).fileName())) << c.name << ": " << qPrintable(error);
        EXPECT_EQ(store->selectedTabID(), selected) << c.name;
    }
    EXPECT_FALSE(store->hasPendingSave());

    // An address that is not a local file is refused too: the scratch tab remains the only tab,
    // and the error says something.
    QString error;
    store->openFile(QUrl(QStringLiteral("https://example.com/notes.txt")), &error);
    EXPECT_EQ(store->tabs().size(), 1);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(TabStoreFilesTest, AnUnreadableFileOpensNoTab)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    const QString path = write(QStringLiteral("secret.txt"), "x");
    // The file exists and holds valid text, so the missing read permission is the one thing that
    // can refuse it.
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    QString error;
    EXPECT_TRUE(open(path, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

// MARK: saving

TEST_F(TabStoreFilesTest, OpeningAndSavingWithoutEditsKeepsEveryByte)
{
    // Besides the three line endings and a mix of them, the rows hold what text handling tends to
    // alter: a byte-order mark, which has to stay in the tab's text as a character, the line
    // separator U+2028, the no-break space U+00A0, and a character that takes two UTF-16 units in
    // a QString. The empty file has to open as well.
    const QByteArray cases[] = {
        "plain\nlines\n",
        "windows\r\nlines\r\n",
        "old mac\rlines\r",
        "mixed\r\nline\nendings\r",
        "\xef\xbb\xbfwith a byte-order mark\n",
        "no final line break",
        "caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x98\x80 \xc2\xa0",
        "",
    };
    int n = 0;
    for (const QByteArray &bytes : cases) {
        // The counter gives every row a file of its own. With one name for all, the second open()
        // would only select the first tab and answer a null id.
        const QString path = write(QStringLiteral("file%1.txt").arg(n++), bytes);
        const QUuid id = open(path);
        ASSERT_FALSE(id.isNull()) << bytes.toStdString();
        EXPECT_EQ(store->tab(id)->content.toString().toUtf8(), bytes) << "the tab holds exactly what the file says";
        EXPECT_TRUE(store->saveFile(id));
        EXPECT_EQ(test::readFile(path), bytes) << bytes.toStdString();
    }
}

TEST_F(TabStoreFilesTest, NewLinesAreWrittenWithTheFilesOwnLineEndings)
{
    const QString crlf = write(QStringLiteral("crlf.txt"), "one\r\ntwo\r\n");
    const QString cr = write(QStringLiteral("cr.txt"), "one\rtwo\r");
    const QUuid crlfTab = open(crlf);
    const QUuid crTab = open(cr);
    EXPECT_EQ(store->lineEndingStyle(crlfTab), LineEndings::Style::CRLF);
    // An editor that inserts plain line feeds.
    store->updateContent(crlfTab, QStringLiteral("one\r\ntwo\r\nthree\nfour\n"));
    store->updateContent(crTab, QStringLiteral("one\rtwo\rthree\n"));
    EXPECT_TRUE(store->saveFile(crlfTab));
    EXPECT_TRUE(store->saveFile(crTab));
    // The bare line feeds after "three" and "four" become CR LF, while the pairs already there are
    // left alone and not turned into CR CR LF. In the other file, the one line feed becomes a CR.
    EXPECT_EQ(test::readFile(crlf), QByteArray("one\r\ntwo\r\nthree\r\nfour\r\n"));
    EXPECT_EQ(test::readFile(cr), QByteArray("one\rtwo\rthree\r"));
    EXPECT_EQ(store->tab(crlfTab)->content, QStringLiteral("one\r\ntwo\r\nthree\nfour\n")) << "the tab's text stays";

    // After a restart the style comes from the restored text.
    store->saveSession();
    // The old store is destroyed before the new one is made. Assigning alone would call
    // makeStore() first, and for a moment two stores would share the harness.
    store.reset();
    store = h.makeStore();
    // The restored text mixes two CR LF breaks with two bare line feeds and still counts as CR LF,
    // so the line feed after "five" is written as CR LF.
    store->updateContent(crlfTab, QStringLiteral("one\r\nfive\n"));
    EXPECT_TRUE(store->saveFile(crlfTab));
    EXPECT_EQ(test::readFile(crlf), QByteArray("one\r\nfive\r\n"));
}

TEST_F(TabStoreFilesTest, SavingWritesTheFileAndLeavesTheTabClean)
{
    const QString path = write(QStringLiteral("notes.txt"), "old");
    // Read and write for the owner and read for the group make octal 640, the mode checked after
    // the save. A save that puts a new file in the old one's place has to carry the mode over.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const QUuid id = open(path);
    store->updateContent(id, QStringLiteral("new text"));
    // A copy, not a reference: the save changes the tab inside the store, and a reference would
    // compare the tab with itself.
    const TabData before = *store->tab(id);
    // Runs the save that the edit left pending and moves the clock on. So hasPendingSave()
    // afterwards is due to saveFile(), and an equal lastModified shows that writing the file does
    // not count as a change of the tab.
    settle();
    EXPECT_TRUE(store->saveFile(id));
    EXPECT_EQ(test::readFile(path), QByteArray("new text"));
    EXPECT_EQ(test::fileMode(path), 0640) << "the user's file keeps its permissions";
    const TabData &after = *store->tab(id);
    EXPECT_FALSE(after.isDirty);
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.language, before.language);
    EXPECT_EQ(after.lastModified, before.lastModified);
    EXPECT_TRUE(store->hasPendingSave());
    EXPECT_TRUE(h.alerts.alerts.isEmpty());
    // An id that no tab has is answered with false.
    EXPECT_FALSE(store->saveFile(QUuid::createUuid()));
}

TEST_F(TabStoreFilesTest, ATabIsCleanWhenItsTextIsBackToWhatWasLastReadOrWritten)
{
    const QString path = write(QStringLiteral("notes.txt"), "first\r\nsecond\r\n");
    const QUuid id = open(path);
    // Looks the tab up anew on each call, through the fixture's store pointer, so it still works
    // after the store has been replaced further down.
    const auto isDirty = [&] { return store->tab(id)->isDirty; };

    store->updateContent(id, QStringLiteral("first\r\nsecond\r\nthird"));
    EXPECT_TRUE(isDirty());
    store->updateContent(id, QStringLiteral("first\r\nsecond\r\n"));
    EXPECT_FALSE(isDirty()) << "undone back to the opened text";
    // "second" and "secoNd" are equally long, so comparing lengths would miss this edit.
    store->updateContent(id, QStringLiteral("first\r\nsecoNd\r\n"));
    EXPECT_TRUE(isDirty()) << "a change that keeps the length";

    // A line typed into a CR LF file is saved in the file's style; going back to the saved
    // text, as the tab holds it, is clean again.
    store->updateContent(id, QStringLiteral("first\r\nsecond\r\nnew\n"));
    EXPECT_TRUE(store->saveFile(id));
    EXPECT_EQ(test::readFile(path), QByteArray("first\r\nsecond\r\nnew\r\n"));
    store->updateContent(id, QStringLiteral("first\r\nsecond\r\n"));
    EXPECT_TRUE(isDirty()) << "the opened text is no longer what the file holds";
    // The tab's text ends in a bare line feed and has 19 characters; the file ends in CR LF and
    // has 20 bytes. Clean therefore means equal to the tab's own text at the time of the save, not
    // to the bytes written.
    store->updateContent(id, QStringLiteral("first\r\nsecond\r\nnew\n"));
    EXPECT_FALSE(isDirty()) << "back to the saved text";

    // The same name gives the same path, so this changes the open tab's file. Reloading makes
    // "from elsewhere" the text that later edits are compared with.
    write(QStringLiteral("notes.txt"), "from elsewhere");
    EXPECT_TRUE(store->reloadFromDisk(id));
    store->updateContent(id, QStringLiteral("from elsewhere!"));
    store->updateContent(id, QStringLiteral("from elsewhere"));
    EXPECT_FALSE(isDirty()) << "back to the reloaded text";

    // After a restart, the file's text on disk counts as what was last written.
    store->updateContent(id, QStringLiteral("unsaved"));
    // Lets the delayed save write the session before the store goes away; the other restarts call
    // saveSession() for this.
    settle();
    store.reset();
    store = h.makeStore();
    ASSERT_TRUE(store->tab(id));
    EXPECT_TRUE(isDirty());
    store->updateContent(id, QStringLiteral("from elsewhere"));
    EXPECT_FALSE(isDirty()) << "back to the file's text after a restart";
}

TEST_F(TabStoreFilesTest, AFailedSaveAlertsAndKeepsTheTabDirty)
{
    const QString folder = h.filePath(QStringLiteral("gone"));
    QDir().mkpath(folder);
    test::writeFile(folder + QStringLiteral("/notes.txt"), "old");
    const QUuid id = open(folder + QStringLiteral("/notes.txt"));
    store->updateContent(id, QStringLiteral("unsaved work"));
    // The folder has to go, not just the file: a file that is merely missing is written again
    // without a question, whereas here there is no place left to write to.
    QDir(folder).removeRecursively();

    EXPECT_FALSE(store->saveFile(id));
    ASSERT_EQ(h.alerts.alerts.size(), 1);
    const Alerts::Alert &alert = h.alerts.alerts.first();
    EXPECT_EQ(alert.style, Alerts::Style::Critical);
    EXPECT_EQ(alert.messageText, QStringLiteral("Can't save \"notes.txt\""));
    EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("notes.txt"))) << qPrintable(alert.informativeText);
    // No buttons of its own, so the alert only tells of the failure and leaves no choice to make,
    // unlike the one for a file that changed on disk.
    EXPECT_TRUE(alert.buttonTitles.isEmpty());
    EXPECT_TRUE(store->tab(id)->isDirty);
    EXPECT_EQ(store->tab(id)->content, QStringLiteral("unsaved work"));
}

TEST_F(TabStoreFilesTest, SavingOnAFullDiskAlertsKeepsTheTabDirtyAndTheFileWhole)
{
    const QString folder = h.filePath(QStringLiteral("disk"));
    QDir().mkpath(folder);
    // Mounted before the file is written, so that the file lies on the small disk and not in the
    // folder beneath it.
    test::SmallFileSystem disk(folder);
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    const QString path = write(QStringLiteral("disk/notes.txt"), "the file as it was");
    const QUuid id = open(path);
    // Small enough to stay in QSaveFile's buffer until it commits.
    store->updateContent(id, QStringLiteral("a few unsaved words"));
    // Filled only after the file has been written and opened, so that the save is the first step
    // to run out of space.
    disk.fill();

    EXPECT_FALSE(store->saveFile(id));
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit, so a
    // commit that fails leaves the old bytes.
    EXPECT_EQ(test::readFile(path), QByteArray("the file as it was"));
    ASSERT_EQ(h.alerts.alerts.size(), 1);
    EXPECT_TRUE(h.alerts.alerts.first().informativeText.contains(QStringLiteral("No space left"), Qt::CaseInsensitive))
        << qPrintable(h.alerts.alerts.first().informativeText);
    EXPECT_TRUE(store->tab(id)->isDirty);

    // With space again, the same call succeeds without a new edit: the failed attempt cost neither
    // the text nor the link to the file.
    disk.release();
    EXPECT_TRUE(store->saveFile(id));
    EXPECT_EQ(test::readFile(path), QByteArray("a few unsaved words"));
    EXPECT_FALSE(store->tab(id)->isDirty);
}

// MARK: saving over a file that changed

namespace {

// What can happen to a file tab's file between the tab's last read or save and the next save.
struct DiskChange
{
    const char *name;
    // Runs when the file holds "first\n" and the tab already holds the unsaved "mine\n". It may
    // remove the file.
    std::function<void(const QString &path)> change;
    // The alert's first line, or empty when the save writes without asking.
    QString asks;
};

// Changes the bytes of a file while its time stays the same, so that a check by time alone would
// see nothing. The time has to be read before the write, which would move it.
void keepingModificationTime(const QString &path, const QByteArray &bytes)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    test::writeFile(path, bytes);
    QFile file(path);
    // Opened for reading and writing because setFileTime() needs an open file, and opening for
    // writing alone would empty it. A failure ends the run, since the cases built on this would
    // otherwise pass or fail for the wrong reason.
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(modified, QFileDevice::FileModificationTime))
        qFatal("the modification time of %s could not be set", qPrintable(path));
}

// These two have to stay above kDiskChanges, which copies them while the program starts. Objects
// in one source file are built from top to bottom; further down, they would be copied before they
// held their text, and an empty asks means that no question is expected.
const QString kChanged = QStringLiteral("\"notes.txt\" has been changed on disk since Quillet last read or saved it.");
const QString kNotText = QStringLiteral("\"notes.txt\" on disk is no longer text that Quillet can open.");

// The file starts as "first\n", six bytes. "FIRST\n" and "BIN\0AR" are six bytes too and keep the
// old time, so neither size nor time gives them away and the contents have to be compared. The
// last case is one byte over the size limit and so counts as text that cannot be opened.
const DiskChange kDiskChanges[] = {
    {"unchanged", [](const QString &) {}, {}},
    {"deleted", [](const QString &path) { QFile::remove(path); }, {}},
    {"holding the tab's text", [](const QString &path) { test::writeFile(path, "mine\n"); }, {}},
    {"another text of the same length and time", [](const QString &path) { keepingModificationTime(path, "FIRST\n"); }, kChanged},
    {"replaced by another text", [](const QString &path) {
         // Writes a second file and moves it over the first, so the path then leads to a different
         // file. rename() replaces an existing target, which QFile::rename() refuses to do.
         test::writeFile(path + QStringLiteral(".new"), "theirs\n");
         ::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(), QFile::encodeName(path).constData());
     }, kChanged},
    {"with a NUL byte", [](const QString &path) { keepingModificationTime(path, QByteArray("BIN\0AR", 6)); }, kNotText},
    {"not UTF-8", [](const QString &path) { test::writeFile(path, "caf\xe9\n"); }, kNotText},
    {"too large", [](const QString &path) { QFile(path).resize(TextFile::kMaximumSize + 1); }, kNotText},
};

} // namespace

// A save writes over the file without asking only when the file holds what the tab last read or
// wrote (or the tab's own text, or nothing at all); otherwise the user chooses, and Cancel leaves
// the file, the text and the dirty flag as they were.
TEST_F(TabStoreFilesTest, SavingAsksBeforeWritingOverAFileThatChangedUnderTheTab)
{
    for (const DiskChange &disk : kDiskChanges) {
        SCOPED_TRACE(disk.name);
        const QString path = write(QStringLiteral("notes.txt"), "first\n");
        const QUuid id = open(path);
        store->updateContent(id, QStringLiteral("mine\n"));
        disk.change(path);
        // Taken after the change, as the state that a cancelled save has to leave untouched. A
        // deleted file is noted as empty.
        const QByteArray changed = QFile::exists(path) ? test::readFile(path) : QByteArray();
        h.alerts.alerts.clear();
        // The third button is Cancel. It is set for the silent cases as well: if one of them did
        // ask, its save would be cancelled and the checks below would fail.
        h.alerts.modalAnswers = {Alerts::kThirdButton};

        if (!disk.asks.isEmpty()) {
            EXPECT_FALSE(store->saveFile(id));
            ASSERT_EQ(h.alerts.alerts.size(), 1);
            const Alerts::Alert &alert = h.alerts.alerts.constFirst();
            EXPECT_EQ(alert.messageText, disk.asks);
            EXPECT_TRUE(alert.informativeText.endsWith(
                QStringLiteral("Saving writes the tab's text over the file, and what the file holds now is lost.")))
                << qPrintable(alert.informativeText);
            EXPECT_EQ(alert.buttonTitles,
                      (QStringList{QStringLiteral("Save over it"), QStringLiteral("Save as..."), QStringLiteral("Cancel")}));
            EXPECT_EQ(alert.buttonTitles.value(alert.defaultButton), QStringLiteral("Cancel")) << "Return keeps the file";
            EXPECT_EQ(test::readFile(path), changed);
            EXPECT_EQ(store->tab(id)->content, QStringLiteral("mine\n"));
            EXPECT_TRUE(store->tab(id)->isDirty);
            EXPECT_TRUE(h.alerts.savePanels.isEmpty());

            // Asked again every time, and written over once the user says so.
            h.alerts.modalAnswers = {Alerts::kFirstButton};
        }
        EXPECT_TRUE(store->saveFile(id));
        // Two alerts where the save asks: one from the cancelled attempt, one from the attempt
        // that was agreed to. The count is checked again after "mine again" is saved, since the
        // store's own write must not look like a change from outside.
        EXPECT_EQ(h.alerts.alerts.size(), disk.asks.isEmpty() ? 0 : 2);
        EXPECT_EQ(test::readFile(path), QByteArray("mine\n"));
        EXPECT_FALSE(store->tab(id)->isDirty);
        // What it wrote is the file as the tab knows it now.
        store->updateContent(id, QStringLiteral("mine again\n"));
        EXPECT_TRUE(store->saveFile(id));
        EXPECT_EQ(h.alerts.alerts.size(), disk.asks.isEmpty() ? 0 : 2);
        // The next round uses the same path. If this tab stayed open, open() would only select it
        // and answer a null id.
        store->closeTab(id);
        QFile::remove(path);
    }
}

TEST_F(TabStoreFilesTest, SaveAsInsteadOfWritingOverAChangedFileLeavesItAsItIs)
{
    const QString path = write(QStringLiteral("notes.txt"), "first\n");
    const QUuid id = open(path);
    // The tab has no edits here, yet saving still has to ask, because the file no longer holds
    // what was read. The length keeps the bytes after the NUL.
    test::writeFile(path, QByteArray("BIN\0ARY\n", 8));
    const QString other = h.filePath(QStringLiteral("mine.txt"));
    // The second button is "Save as...", which leads on to the save panel, so that answer is
    // needed too.
    h.alerts.modalAnswers = {Alerts::kSecondButton};
    h.alerts.savePanelAnswer = other;

    EXPECT_TRUE(store->saveFile(id));
    ASSERT_EQ(h.alerts.savePanels.size(), 1);
    EXPECT_EQ(h.alerts.savePanels.constFirst().nameFieldValue, QStringLiteral("notes.txt"));
    EXPECT_EQ(test::readFile(path), QByteArray("BIN\0ARY\n", 8));
    EXPECT_EQ(test::readFile(other), QByteArray("first\n"));
    EXPECT_EQ(store->tab(id)->fileURL, QUrl::fromLocalFile(other));
    EXPECT_FALSE(store->tab(id)->isDirty);
}

// What the tab knew of its file outlives a restart: a file left as it was is saved over without
// asking, and one changed while Quillet was not running is asked about, however old its time.
TEST_F(TabStoreFilesTest, ARestartKeepsWhatTheTabKnewOfItsFile)
{
    const QString path = write(QStringLiteral("notes.txt"), "first\n");
    const QUuid id = open(path);
    store->updateContent(id, QStringLiteral("unsaved\n"));
    // The session is saved first, since the new store learns from it what the tab knew of its
    // file.
    const auto restart = [&] {
        store->saveSession();
        store.reset();
        store = h.makeStore();
    };
    restart();
    // The tab has unsaved text, but its file is as it was. Only a change to the file puts a tab in
    // this list.
    EXPECT_TRUE(store->takeTabsChangedOnDisk().isEmpty());
    store->updateContent(id, QStringLiteral("mine\n"));
    EXPECT_TRUE(store->saveFile(id));
    EXPECT_TRUE(h.alerts.alerts.isEmpty());
    EXPECT_EQ(test::readFile(path), QByteArray("mine\n"));

    store->updateContent(id, QStringLiteral("unsaved\n"));
    store->saveSession();
    store.reset();
    // Done while no store exists, as if Quillet were not running. "MINE\n" is as long as the
    // "mine\n" last written, and the next line sets its time an hour back, so neither a different
    // size nor a newer time hints at the change.
    keepingModificationTime(path, "MINE\n");
    test::setModifiedSecondsFromNow(path, -3600);
    store = h.makeStore();
    EXPECT_EQ(store->takeTabsChangedOnDisk(), QList<QUuid>{id});
    h.alerts.modalAnswers = {Alerts::kThirdButton};
    EXPECT_FALSE(store->saveFile(id));
    ASSERT_EQ(h.alerts.alerts.size(), 1);
    EXPECT_EQ(h.alerts.alerts.constFirst().messageText, kChanged);
    EXPECT_EQ(test::readFile(path), QByteArray("MINE\n"));

    // Keeping the tab's text over the file as it is now is an answer that holds after a restart.
    FileFingerprint onDisk;
    ASSERT_TRUE(TextFile::read(path, nullptr, &onDisk));
    store->keepTextOverFile(id, onDisk);
    restart();
    EXPECT_TRUE(store->saveFile(id));
    EXPECT_EQ(h.alerts.alerts.size(), 1);
    EXPECT_EQ(test::readFile(path), QByteArray("unsaved\n"));
}

// MARK: saving under a new name

TEST_F(TabStoreFilesTest, SavingAScratchTabAsksForAFileAndBindsTheTab)
{
    const QUuid id = store->tabs().first().id;
    store->updateContent(id, QStringLiteral("Groceries\n- milk"));
    const TabData before = *store->tab(id);
    h.cloudSync.savedIDs.clear();
    const QString path = h.filePath(QStringLiteral("list.md"));
    // The panel proposes "Groceries.txt", made from the first line, but the user's choice wins:
    // the tab takes the name list.md, and that extension makes its language markdown and locks it.
    h.alerts.savePanelAnswer = path;

    EXPECT_TRUE(store->saveFile(id));
    ASSERT_EQ(h.alerts.savePanels.size(), 1);
    EXPECT_EQ(h.alerts.savePanels.first().nameFieldValue, QStringLiteral("Groceries.txt"));
    EXPECT_TRUE(h.alerts.savePanels.first().canCreateDirectories);
    EXPECT_EQ(test::readFile(path), QByteArray("Groceries\n- milk"));
    const TabData &tab = *store->tab(id);
    EXPECT_EQ(tab.fileURL, QUrl::fromLocalFile(path));
    EXPECT_EQ(tab.name, QStringLiteral("list.md"));
    EXPECT_FALSE(tab.isDirty);
    ASSERT_TRUE(tab.bookmark);
    EXPECT_EQ(FileBookmark::resolve(*tab.bookmark)->path, path);
    EXPECT_EQ(tab.language, QStringLiteral("markdown"));
    EXPECT_TRUE(tab.languageLocked);
    EXPECT_EQ(tab.lastModified, before.lastModified);
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty());
    EXPECT_TRUE(h.cloudSync.deletedIDs.isEmpty());
    EXPECT_TRUE(h.fileAccess.started.isEmpty());

    // The first line served for the proposed name while this was a scratch tab; once bound to a
    // file, the tab keeps the file's name whatever its text says.
    store->updateContent(id, QStringLiteral("Other first line"));
    EXPECT_EQ(store->tab(id)->name, QStringLiteral("list.md"));
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty()) << "now a file tab, never uploaded";
}

TEST_F(TabStoreFilesTest, TheProposedFileNameEndsInTheExtensionOfTheTabsLanguage)
{
    // The name is the first line with the language's extension added. "notes.md" already ends in
    // it and is not made "notes.md.md"; for lisp nothing is added.
    const struct
    {
        QString text;
        QString language;
        QString proposed;
    } cases[] = {
        {QStringLiteral("import os\nprint(os.name)"), QStringLiteral("python"), QStringLiteral("import os.py")},
        {QStringLiteral("# Plans\n- one"), QStringLiteral("markdown"), QStringLiteral("# Plans.md")},
        {QStringLiteral("int main() {}"), QStringLiteral("cpp"), QStringLiteral("int main() {}.cpp")},
        {QStringLiteral("notes.md\nalready named"), QStringLiteral("markdown"), QStringLiteral("notes.md")},
        {QStringLiteral("just words"), QStringLiteral("plain"), QStringLiteral("just words.txt")},
        {QStringLiteral("(defun f ())"), QStringLiteral("lisp"), QStringLiteral("(defun f ())")},
    };
    const QUuid id = store->tabs().first().id;
    for (const auto &c : cases) {
        store->updateContent(id, c.text);
        store->setLanguage(id, c.language);
        h.alerts.savePanels.clear();
        // Without an answer the panel counts as cancelled, so the tab stays a scratch tab and can
        // serve the next row.
        h.alerts.savePanelAnswer.reset();
        EXPECT_FALSE(store->saveFileAs(id));
        ASSERT_EQ(h.alerts.savePanels.size(), 1);
        EXPECT_EQ(h.alerts.savePanels.first().nameFieldValue, c.proposed) << c.language.toStdString();
    }
}

TEST_F(TabStoreFilesTest, SavingAsAnUnknownKindKeepsTheLanguage)
{
    const QUuid id = store->tabs().first().id;
    store->updateContent(id, QStringLiteral("data"));
    store->setLanguage(id, QStringLiteral("json"));
    // Unlocking leaves the language open to detection, and settle() gives a delayed one time to
    // run. The language is therefore read afterwards instead of being taken to be json.
    store->unlockLanguage(id);
    settle();
    const QString language = store->tab(id)->language;
    h.alerts.savePanelAnswer = h.filePath(QStringLiteral("data.xyz"));
    EXPECT_TRUE(store->saveFileAs(id));
    EXPECT_EQ(store->tab(id)->name, QStringLiteral("data.xyz"));
    // "xyz" stands for no known language, so saving neither changes the language nor locks it,
    // unlike saving as list.md.
    EXPECT_EQ(store->tab(id)->language, language);
    EXPECT_FALSE(store->tab(id)->languageLocked);
}

TEST_F(TabStoreFilesTest, SavingAsCancelledOrFailedChangesNothing)
{
    const QUuid id = store->tabs().first().id;
    store->updateContent(id, QStringLiteral("keep me"));
    const TabData before = *store->tab(id);

    // No panel answer has been set yet, which the fake treats as a cancelled panel.
    EXPECT_FALSE(store->saveFileAs(id));
    EXPECT_TRUE(h.alerts.alerts.isEmpty()) << "a cancelled panel is no error";

    h.alerts.savePanelAnswer = h.filePath(QStringLiteral("no/such/folder/x.txt"));
    EXPECT_FALSE(store->saveFileAs(id));
    EXPECT_EQ(h.alerts.alerts.size(), 1);
    // Compares the whole tab with the copy, so the failed write must not have left a new name,
    // file, bookmark or dirty flag behind.
    EXPECT_EQ(*store->tab(id), before);
    EXPECT_FALSE(store->saveFileAs(QUuid::createUuid()));
}

TEST_F(TabStoreFilesTest, ATabClosedWhileThePanelIsOpenIsNotSaved)
{
    store->addNewTab();
    const QUuid id = store->tabs().first().id;
    const QString path = h.filePath(QStringLiteral("x.txt"));
    h.alerts.savePanelAnswer = path;
    // Runs inside saveFileAs(), as events do while a real panel is open. The tab can be gone when
    // the panel returns, so the store has to look for it again before it writes.
    h.alerts.whileSavePanelRuns = [&] { store->closeTab(id); };
    EXPECT_FALSE(store->saveFileAs(id));
    EXPECT_FALSE(QFile::exists(path));
}

// MARK: reloading

TEST_F(TabStoreFilesTest, ReloadingReplacesTheTextAndCleansTheTab)
{
    const QString path = write(QStringLiteral("log.txt"), "v1");
    const QUuid id = open(path);
    // This edit is lost in the reload below: reloadFromDisk() takes the file's text without
    // asking, even when the tab is dirty.
    store->updateContent(id, QStringLiteral("local edit"));
    const TabData before = *store->tab(id);
    // Runs the edit's pending save and moves the clock on, so the later checks see only what the
    // reload did to the pending save and to lastModified.
    settle();
    test::writeFile(path, "v2\r\nfrom outside");
    EXPECT_TRUE(store->reloadFromDisk(id));
    const TabData &tab = *store->tab(id);
    EXPECT_EQ(tab.content, QStringLiteral("v2\r\nfrom outside"));
    EXPECT_FALSE(tab.isDirty);
    EXPECT_EQ(tab.lastModified, before.lastModified);
    EXPECT_EQ(tab.language, before.language);
    // "v1" had no line break at all, so the style has to come from the reloaded text.
    EXPECT_EQ(store->lineEndingStyle(id), LineEndings::Style::CRLF);
    EXPECT_TRUE(store->hasPendingSave());
    settle();
    EXPECT_TRUE(h.detection.calls.isEmpty());
}

TEST_F(TabStoreFilesTest, ReloadingFailsWithoutAReadableFile)
{
    EXPECT_FALSE(store->reloadFromDisk(store->tabs().first().id)) << "a scratch tab has no file";
    const QString path = write(QStringLiteral("x.txt"), "good");
    const QUuid id = open(path);
    settle();
    // The byte FF never occurs in UTF-8, so the file can be read but is not text; the second
    // attempt below fails because the file is missing. Both leave the tab's text alone and
    // schedule no save.
    test::writeFile(path, "bad \xff byte");
    EXPECT_FALSE(store->reloadFromDisk(id));
    EXPECT_EQ(store->tab(id)->content, QStringLiteral("good"));
    QFile::remove(path);
    EXPECT_FALSE(store->reloadFromDisk(id));
    EXPECT_FALSE(store->hasPendingSave());
}
