/*
 * Checks the lookup of English texts, and scans the program's own sources for keys that have none.
 * The scan reads the files as text, so it sees keys written as literals in the call and not ones
 * put together at run time.
 */
#include "platform/Strings.h"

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
    // The backslash before the last quote keeps the pattern from containing the two characters
    // that would end the raw string early.
    const QRegularExpression lookup(QStringLiteral(R"(Strings::(?:text|format)\(\s*"([a-z0-9_.]+)\")"));
    QStringList missing;
    QDirIterator it(QStringLiteral(QUILLET_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(file.readAll());
        for (const auto &match : lookup.globalMatch(source)) {
            // Gaps are gathered with their file names, so one run reports them together.
            if (!known.contains(match.captured(1)))
                missing.append(match.captured(1) + QStringLiteral(" in ") + file.fileName());
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << qPrintable(missing.join(u'\n'));
}
