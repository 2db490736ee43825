// Files that are not text (they hold NUL bytes: binary data, an archive, UTF-16 text without a
// byte-order mark) through the editor's ways of opening and following files, with a real file
// watcher: none opens as a tab, and a tab whose file turns into one keeps its text and says so.
#include "editor/view/EditorTextView.h"
#include "fakes/CoordinatorFixture.h"
#include "fakes/QStringPrinter.h"
#include "platform/core/NotificationNames.h"
#include "platform/desktop/Alerts.h"
#include "platform/scheduling/Scheduler.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QStringEncoder>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <tuple>

using namespace quillet;
using namespace quillet::test;
using namespace std::chrono_literals;

namespace {

// Long enough for the watcher's 0.2 s debounce and the kernel's events.
constexpr auto kQuiet = 600ms;

struct NotText
{
    const char *name;
    QByteArray bytes;
};

QByteArray utf16WithoutMark(const QString &text)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return encoder(text);
}

// A tar archive of one small file: a header block, the file's block and the closing blocks,
// nearly all of them NUL.
QByteArray tarArchive()
{
    QByteArray archive = QByteArray("notes.txt").leftJustified(100, '\0');
    archive += QByteArray("0000644").leftJustified(8, '\0');
    archive = archive.leftJustified(257, '\0') + QByteArray("ustar");
    archive = archive.leftJustified(512, '\0') + QByteArray("hello\n").leftJustified(512, '\0');
    return archive.leftJustified(10'240, '\0');
}

const NotText kNotText[] = {
    {"nul.txt", QByteArray("abc\0def\n", 8)},
    {"utf16.txt", utf16WithoutMark(QStringLiteral("hello world\nsecond line\n"))},
    {"archive.tar", tarArchive()},
};

class EditorFilesNotTextTest : public CoordinatorFixture
{
public:
    const QList<Alerts::Alert> &shownAlerts() const { return files.alerts.alerts; }

protected:
    void SetUp() override { settings.setClipboardEnabled(false); }

    QString path(const QString &name) const { return files.filePath(name); }
    QUrl url(const QString &name) const { return QUrl::fromLocalFile(path(name)); }

    // A file tab as an earlier run stored it (selected, beside a scratch tab), over its file.
    QUuid buildWithFile(const QString &name, const QString &text, bool dirty, const QString &stored)
    {
        writeFile(path(name), text.toUtf8());
        TabData file = scratch(name, stored);
        file.fileURL = url(name);
        file.isDirty = dirty;
        writeSession({scratch(QStringLiteral("Other")), file}, file.id);
        build(&Scheduler::main());
        return file.id;
    }

    // Drops the file on the editor of the tab in front, as the user drags it from a file manager.
    void drop(const QString &name)
    {
        QMimeData data;
        data.setUrls({url(name)});
        QWidget *target = view(*store->selectedTabID())->viewport();
        const QPoint middle = target->rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
};

} // namespace

// However it is handed to the editor, a file that is not text opens no tab, and an alert names
// it and says why, as for a file that is not UTF-8.
TEST_F(EditorFilesNotTextTest, AFileThatIsNotTextOpensNoTab)
{
    const struct
    {
        const char *way;
        std::function<void(const QString &)> open;
    } ways[] = {
        // The command line, a later launch's hand-over and the sidebar's double click.
        {"opened by name", [this](const QString &name) { coordinator->openFile(url(name)); }},
        {"chosen in the open panel",
         [this](const QString &name) {
             files.alerts.openPanelAnswer = {path(name)};
             coordinator->openFile();
         }},
        {"dropped", [this](const QString &name) { drop(name); }},
    };
    const QUuid id = buildWithFile(QStringLiteral("a.txt"), QStringLiteral("text"), false, QStringLiteral("text"));
    for (const NotText &file : kNotText) {
        const QString name = QString::fromLatin1(file.name);
        writeFile(path(name), file.bytes);
        for (const auto &way : ways) {
            SCOPED_TRACE(std::string(file.name) + ", " + way.way);
            files.alerts.alerts.clear();
            way.open(name);
            EXPECT_EQ(layout(), QStringLiteral("Other a.txt*"));
            EXPECT_EQ(store->tabs().size(), 2);
            ASSERT_EQ(files.alerts.alerts.size(), 1);
            const Alerts::Alert &alert = files.alerts.alerts.constFirst();
            EXPECT_EQ(alert.messageText, QStringLiteral("Can't open \"%1\"").arg(path(name)));
            EXPECT_EQ(alert.informativeText,
                      QStringLiteral("\"%1\" is not UTF-8 text. Quillet opens only UTF-8 text files, so that saving "
                                     "never changes bytes it could not read.")
                          .arg(name));
        }
    }
    EXPECT_EQ(store->selectedTabID(), id);
}

// A tab whose file is rewritten as something that is not text keeps its text, clean or dirty,
// and tells the user once; when the file is text again it follows it as before, and is told
// again the next time.
class EditorFileTurnsIntoNoText : public EditorFilesNotTextTest,
                                  public ::testing::WithParamInterface<std::tuple<NotText, bool>>
{
};

TEST_P(EditorFileTurnsIntoNoText, TheTabKeepsItsTextAndSaysSo)
{
    const auto &[file, dirty] = GetParam();
    const QString name = QStringLiteral("tab.txt");
    const QString mine = dirty ? QStringLiteral("my edits") : QStringLiteral("first");
    const QUuid id = buildWithFile(name, QStringLiteral("first"), dirty, mine);

    writeFile(path(name), file.bytes);
    ASSERT_TRUE(waitUntil([&] { return !files.alerts.alerts.isEmpty(); }));
    processEventsFor(100ms);
    ASSERT_EQ(files.alerts.alerts.size(), 1);
    const Alerts::Alert &alert = files.alerts.alerts.constFirst();
    EXPECT_EQ(alert.messageText, QStringLiteral("\"tab.txt\" has been changed on disk and can no longer be opened as text."));
    EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("is not UTF-8 text"))) << qPrintable(alert.informativeText);
    EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("The tab keeps the text it shows.")))
        << qPrintable(alert.informativeText);
    EXPECT_EQ(view(id)->text(), mine);
    EXPECT_EQ(store->tab(id)->content, mine);
    EXPECT_EQ(store->tab(id)->isDirty, dirty);
    EXPECT_EQ(kit().tab(kitID(id))->isDirty, dirty);

    // Written again, still no text: nothing more is said.
    writeFile(path(name), file.bytes + file.bytes);
    processEventsFor(kQuiet);
    EXPECT_EQ(files.alerts.alerts.size(), 1);
    EXPECT_EQ(view(id)->text(), mine);
    if (dirty)
        return;

    // Text again: followed as before, and told again when it turns into no text.
    writeFile(path(name), "second");
    ASSERT_TRUE(waitUntil([&] { return view(id)->text() == QStringLiteral("second"); }));
    writeFile(path(name), file.bytes);
    ASSERT_TRUE(waitUntil([&] { return files.alerts.alerts.size() == 2; }));
    EXPECT_EQ(view(id)->text(), QStringLiteral("second"));
    EXPECT_EQ(store->tab(id)->content, QStringLiteral("second"));
}

INSTANTIATE_TEST_SUITE_P(Files, EditorFileTurnsIntoNoText, ::testing::Combine(::testing::ValuesIn(kNotText), ::testing::Bool()),
                         [](const auto &info) {
                             std::string name = std::get<0>(info.param).name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name + (std::get<1>(info.param) ? "_dirty" : "_clean");
                         });

// The file turned into no text while Quillet was not running: the launch keeps the tab's text
// and says so once the editor is built.
TEST_F(EditorFilesNotTextTest, ALaunchKeepsTheTextOfATabWhoseFileIsNoLongerText)
{
    const QString name = QStringLiteral("tab.txt");
    writeFile(path(name), kNotText[0].bytes);
    TabData file = scratch(name, QStringLiteral("as last saved"));
    file.fileURL = url(name);
    writeSession({scratch(QStringLiteral("Other")), file}, file.id);

    build(nullptr, false);
    EXPECT_TRUE(files.alerts.alerts.isEmpty()) << "not while the editor is being built";
    files.scheduler.advance(Seconds(0));

    ASSERT_EQ(files.alerts.alerts.size(), 1);
    EXPECT_EQ(files.alerts.alerts.constFirst().messageText,
              QStringLiteral("\"tab.txt\" has been changed on disk and can no longer be opened as text."));
    EXPECT_EQ(view(file.id)->text(), QStringLiteral("as last saved"));
    EXPECT_FALSE(store->tab(file.id)->isDirty);
}

namespace {

// How the shell replaces a file by one that is not text.
struct Replacement
{
    const char *name;
    // Replaces the file at the path; the bytes it ends with.
    std::function<QByteArray(EditorFilesNotTextTest &, const QString &path)> replace;
};

void PrintTo(const Replacement &replacement, std::ostream *out)
{
    *out << replacement.name;
}

const QByteArray kBinary("BIN\0ARY\n", 8);

const Replacement kReplacements[] = {
    // printf 'BIN\0ARY\n' > v.txt
    {"in_place",
     [](EditorFilesNotTextTest &, const QString &path) {
         writeFile(path, kBinary);
         return kBinary;
     }},
    // mv other.bin v.txt
    {"by_a_rename",
     [](EditorFilesNotTextTest &, const QString &path) {
         const QString other = path + QStringLiteral(".bin");
         writeFile(other, kBinary);
         if (::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) != 0)
             ADD_FAILURE() << "rename failed";
         return kBinary;
     }},
    // printf 'BIN\0ARY\n' > v.txt, the alert that says so, then cp archive.tar v.txt
    {"by_a_copy_after_the_first_notice",
     [](EditorFilesNotTextTest &test, const QString &path) {
         writeFile(path, kBinary);
         if (!waitUntil([&] { return !test.shownAlerts().isEmpty(); }))
             ADD_FAILURE() << "no notice";
         writeFile(path, tarArchive());
         processEventsFor(kQuiet);
         return tarArchive();
     }},
};

const QString kNotTextAnymore = QStringLiteral("\"v.txt\" on disk is no longer text that Quillet can open.");

} // namespace

// Save (Ctrl+S) on a tab whose file was replaced by something that is not text asks first, each
// time, also in a tab without edits: Cancel (or Escape) leaves the file's bytes, the tab's text
// and its dirty mark as they are; "Save over it" writes the tab's text.
class EditorSavingOverNoText : public EditorFilesNotTextTest,
                               public ::testing::WithParamInterface<std::tuple<Replacement, bool>>
{
};

TEST_P(EditorSavingOverNoText, AsksEveryTimeBeforeWritingOverTheFile)
{
    const auto &[replacement, dirty] = GetParam();
    const QString name = QStringLiteral("v.txt");
    const QString mine = dirty ? QStringLiteral("my edits\n") : QStringLiteral("victim\n");
    const QUuid id = buildWithFile(name, QStringLiteral("victim\n"), dirty, mine);

    const QByteArray replaced = replacement.replace(*this, path(name));
    ASSERT_TRUE(waitUntil([&] { return !files.alerts.alerts.isEmpty(); }));
    EXPECT_TRUE(files.alerts.alerts.constFirst().informativeText.endsWith(
        QStringLiteral("The tab keeps the text it shows. Saving it asks before writing that text over the file.")))
        << qPrintable(files.alerts.alerts.constFirst().informativeText);

    for (const int answer : {Alerts::kThirdButton, Alerts::kDismissed}) {
        SCOPED_TRACE(answer);
        const qsizetype shown = files.alerts.alerts.size();
        files.alerts.modalAnswers = {answer};
        coordinator->saveFile();
        ASSERT_EQ(files.alerts.alerts.size(), shown + 1);
        const Alerts::Alert &alert = files.alerts.alerts.constLast();
        EXPECT_EQ(alert.messageText, kNotTextAnymore);
        EXPECT_EQ(alert.buttonTitles,
                  (QStringList{QStringLiteral("Save over it"), QStringLiteral("Save as..."), QStringLiteral("Cancel")}));
        EXPECT_EQ(readFile(path(name)), replaced);
        EXPECT_EQ(view(id)->text(), mine);
        EXPECT_EQ(store->tab(id)->content, mine);
        EXPECT_EQ(store->tab(id)->isDirty, dirty);
        EXPECT_EQ(kit().tab(kitID(id))->isDirty, dirty);
    }

    const qsizetype shown = files.alerts.alerts.size();
    files.alerts.modalAnswers = {Alerts::kFirstButton};
    coordinator->saveFile();
    EXPECT_EQ(files.alerts.alerts.size(), shown + 1);
    EXPECT_EQ(readFile(path(name)), mine.toUtf8());
    EXPECT_FALSE(store->tab(id)->isDirty);
    EXPECT_FALSE(kit().tab(kitID(id))->isDirty);
    // The file is text again, and the tab's own.
    processEventsFor(kQuiet);
    EXPECT_EQ(files.alerts.alerts.size(), shown + 1);
    EXPECT_EQ(view(id)->text(), mine);
}

INSTANTIATE_TEST_SUITE_P(Replacements, EditorSavingOverNoText,
                         ::testing::Combine(::testing::ValuesIn(kReplacements), ::testing::Bool()), [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_dirty" : "_clean");
                         });

// "Save as..." in that alert saves to a new file through the save panel and leaves the old one.
TEST_F(EditorFilesNotTextTest, SaveAsInsteadOfSavingOverTheFileMovesTheTabToTheNewFile)
{
    const QUuid id = buildWithFile(QStringLiteral("v.txt"), QStringLiteral("victim\n"), true, QStringLiteral("mine\n"));
    writeFile(path(QStringLiteral("v.txt")), kBinary);
    ASSERT_TRUE(waitUntil([&] { return !files.alerts.alerts.isEmpty(); }));
    files.alerts.modalAnswers = {Alerts::kSecondButton};
    files.alerts.savePanelAnswer = path(QStringLiteral("mine.txt"));

    coordinator->saveFile();
    EXPECT_EQ(files.alerts.alerts.constLast().messageText, kNotTextAnymore);
    EXPECT_EQ(files.alerts.savePanels.size(), 1);
    EXPECT_EQ(readFile(path(QStringLiteral("v.txt"))), kBinary);
    EXPECT_EQ(readFile(path(QStringLiteral("mine.txt"))), QByteArray("mine\n"));
    EXPECT_EQ(kit().tab(kitID(id))->title, QStringLiteral("mine.txt"));
    EXPECT_FALSE(kit().tab(kitID(id))->isDirty);
    EXPECT_TRUE(coordinator->fileWatcher().isWatching(url(QStringLiteral("mine.txt"))));
    EXPECT_FALSE(coordinator->fileWatcher().isWatching(url(QStringLiteral("v.txt"))));
}

// Quitting writes no file tab's file, and closing a tab with "Save" asks as Save does: Cancel
// keeps the tab open and the file as it is.
TEST_F(EditorFilesNotTextTest, NeitherQuittingNorClosingWritesOverAFileThatIsNoLongerText)
{
    const QUuid id = buildWithFile(QStringLiteral("v.txt"), QStringLiteral("victim\n"), true, QStringLiteral("mine\n"));
    writeFile(path(QStringLiteral("v.txt")), kBinary);
    ASSERT_TRUE(waitUntil([&] { return !files.alerts.alerts.isEmpty(); }));

    relaunch();
    EXPECT_EQ(readFile(path(QStringLiteral("v.txt"))), kBinary);
    ASSERT_TRUE(store->tab(id));
    EXPECT_EQ(store->tab(id)->content, QStringLiteral("mine\n"));

    // Save in the close alert, then Cancel.
    files.alerts.alerts.clear();
    files.alerts.modalAnswers = {Alerts::kFirstButton, Alerts::kThirdButton};
    coordinator->closeFocusedTab();
    ASSERT_EQ(files.alerts.alerts.size(), 2);
    EXPECT_EQ(files.alerts.alerts.constLast().messageText, kNotTextAnymore);
    EXPECT_TRUE(store->tab(id));
    EXPECT_EQ(readFile(path(QStringLiteral("v.txt"))), kBinary);

    // Save, then "Save over it".
    files.alerts.modalAnswers = {Alerts::kFirstButton, Alerts::kFirstButton};
    coordinator->closeFocusedTab();
    EXPECT_FALSE(store->tab(id));
    EXPECT_EQ(readFile(path(QStringLiteral("v.txt"))), QByteArray("mine\n"));
}
