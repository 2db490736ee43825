#include "platform/core/Strings.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace quillet;

TEST(Strings, LooksUpEnglishTextsAndFallsBackToTheKey)
{
    EXPECT_EQ(Strings::text("tab.untitled"), QStringLiteral("Untitled"));
    EXPECT_EQ(Strings::text("no.such.key"), QStringLiteral("no.such.key"));
}

// Every key the sources look up must have an English text, or users would see the key.
TEST(Strings, EveryKeyUsedInTheSourcesHasAnEnglishText)
{
    const QStringList keys = Strings::englishKeys();
    const QSet<QString> known(keys.cbegin(), keys.cend());
    const QRegularExpression lookup(QStringLiteral(R"(Strings::(?:text|format)\(\s*"([a-z0-9_.]+)\")"));
    QStringList missing;
    QDirIterator it(QStringLiteral(QUILLET_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(file.readAll());
        for (const auto &match : lookup.globalMatch(source)) {
            if (!known.contains(match.captured(1)))
                missing.append(match.captured(1) + QStringLiteral(" in ") + file.fileName());
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << qPrintable(missing.join(u'\n'));
}

// Texts shown to a Linux user speak of what this desktop has: no menu bar item, Dock, Finder,
// other platform's key symbols, companion app or cloud service that does not exist here.
TEST(Strings, EnglishTextsNameOnlyWhatExistsOnLinux)
{
    const char *const otherPlatform[] = {"menu bar", "Dock", "Finder", "iOS", "iCloud", "macOS", "\u2318", "\u2325",
                                         "\u2303", "\u21e7"};
    for (const QString &key : Strings::englishKeys()) {
        const QString text = Strings::text(key.toUtf8().constData());
        for (const char *term : otherPlatform)
            EXPECT_FALSE(text.contains(QString::fromUtf8(term))) << qPrintable(key) << " mentions " << term;
    }
}
