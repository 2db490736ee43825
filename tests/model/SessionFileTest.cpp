#include "model/SessionFile.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

SessionData sessionWithText(const QString &text)
{
    TabData tab;
    tab.id = QUuid::createUuid();
    tab.name = QStringLiteral("Tab");
    tab.content = text;
    tab.language = QStringLiteral("plain");
    return SessionData{{tab}, tab.id, std::nullopt};
}

} // namespace

// The next launch would not read a larger session: it is not written, the file keeps the last
// session that was, and the error says why.
TEST(SessionFile, ASessionLargerThanIsReadIsNotWritten)
{
    const QTemporaryDir dir;
    const SessionFile file(dir.filePath(QStringLiteral("session.json")), 4096);
    const SessionData small = sessionWithText(QStringLiteral("small"));
    QString error;
    ASSERT_TRUE(file.write(small, &error)) << qPrintable(error);
    const QByteArray written = test::readFile(file.path());

    EXPECT_FALSE(file.write(sessionWithText(QString(4096, u'x')), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("would not read back"))) << qPrintable(error);
    EXPECT_EQ(test::readFile(file.path()), written);
    EXPECT_EQ(file.read().session, small);
}
