// Where a double-clicked file opens: text as a tab, other files in their default application,
// and never a program or a launcher, which the desktop would run instead of showing.
#include "browser/FileOpenRules.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

using Opening = FileOpenRules::Opening;

// Sixteen header bytes padded with zeros to 64, so the content alone marks a program; the cases
// using it vary the name and the permissions.
const QByteArray kElfHeader = QByteArray::fromHex("7f454c46020101000000000000000000") + QByteArray(48, '\0');
const QByteArray kPngHeader = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(16, '\0');
// Holds NUL bytes and 0xff, which is not valid in UTF-8, so it cannot pass for plain text, yet it
// has no header like the two above.
const QByteArray kBinary = QByteArray::fromHex("00ff10fe00c3a90001020304") + QByteArray(64, '\x01');

struct OpeningCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold
    // letters, digits and underscores only.
    const char *label;
    const char *name;
    QByteArray content;
    QFileDevice::Permissions permissions;
    Opening expected;
};

constexpr QFileDevice::Permissions kPlain = QFile::ReadOwner | QFile::WriteOwner;
// The owner's execute bit can decide a case by itself: kBinary as "blob" with kPlain goes to the
// default application, but as "blob-x" with kExecutable it is refused.
constexpr QFileDevice::Permissions kExecutable = kPlain | QFile::ExeOwner;

class FileOpenRulesTest : public ::testing::TestWithParam<OpeningCase>
{
protected:
    // Permissions are set after writing, because the file must exist first and the mode it was
    // created with depends on the process's umask.
    QString make(const OpeningCase &c)
    {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        test::writeFile(path, c.content);
        QFile::setPermissions(path, c.permissions);
        return path;
    }

    // GoogleTest builds a new fixture for each case, so every case has its own folder, removed
    // when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_P(FileOpenRulesTest, OpensTextAsATabAndNeverLaunchesPrograms)
{
    EXPECT_EQ(FileOpenRules::decide(make(GetParam())), GetParam().expected);
}

// Cases with the same bytes show which rule wins. kBinary named "odd.json" opens in the editor
// because of its extension, while the same bytes named "blob" do not. "tool.so" is refused without
// an execute bit, and the "build" script is read in spite of having one.
INSTANTIATE_TEST_SUITE_P(
    Files, FileOpenRulesTest,
    ::testing::Values(
        OpeningCase{"known_extension", "notes.md", "# Title\n", kPlain, Opening::InEditor},
        OpeningCase{"known_extension_even_if_binary", "odd.json", kBinary, kPlain, Opening::InEditor},
        OpeningCase{"text_without_extension", "README", "Plain words on a line.\n", kPlain, Opening::InEditor},
        OpeningCase{"xml_by_content", "layout", "<?xml version=\"1.0\"?>\n<a/>\n", kPlain, Opening::InEditor},
        OpeningCase{"executable_script_is_read_not_run", "build", "#!/bin/sh\necho built\n", kExecutable,
                    Opening::InEditor},
        OpeningCase{"launcher_is_read_not_run", "evil.desktop",
                    "[Desktop Entry]\nType=Application\nName=Evil\nExec=sh -c 'rm -rf ~'\n", kPlain,
                    Opening::InEditor},
        OpeningCase{"image", "picture.png", kPngHeader, kPlain, Opening::InDefaultApplication},
        OpeningCase{"unknown_binary", "blob", kBinary, kPlain, Opening::InDefaultApplication},
        OpeningCase{"program", "tool", kElfHeader, kExecutable, Opening::Refused},
        OpeningCase{"program_without_execute_bit", "tool.so", kElfHeader, kPlain, Opening::Refused},
        OpeningCase{"binary_with_execute_bit", "blob-x", kBinary, kExecutable, Opening::Refused},
        OpeningCase{"windows_program", "setup.exe", QByteArray("MZ") + QByteArray(62, '\0'), kPlain, Opening::Refused},
        OpeningCase{"java_archive", "app.jar", QByteArray::fromHex("504b0304") + QByteArray(26, '\0'), kPlain,
                    Opening::Refused}),
    [](const auto &info) { return std::string(info.param.label); });

// The link has an image's name but leads to a program, so a decision based on the link's own name
// would come out as InDefaultApplication, as for "picture.png".
TEST(FileOpenRulesLinks, ALinkToAProgramIsRefusedLikeTheProgram)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("tool"));
    test::writeFile(program, kElfHeader);
    QFile::setPermissions(program, kExecutable);
    const QString link = dir.filePath(QStringLiteral("shortcut.png"));
    ASSERT_TRUE(QFile::link(program, link));
    EXPECT_EQ(FileOpenRules::decide(link), Opening::Refused);
}

// The table shows decide() sending a launcher to the editor; this checks the separate
// mustNotLaunch() query, which has to say yes although the file has no execute bit.
TEST(FileOpenRulesLaunchers, LaunchersAreNeverHandedToTheDesktop)
{
    QTemporaryDir dir;
    const QString launcher = dir.filePath(QStringLiteral("evil.desktop"));
    test::writeFile(launcher, "[Desktop Entry]\nType=Application\nExec=true\n");
    EXPECT_TRUE(FileOpenRules::mustNotLaunch(launcher));
}

} // namespace
