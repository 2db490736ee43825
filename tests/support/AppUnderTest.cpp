/*
 * Sets up a throwaway home with Quillet's data and config folders, puts a settings file into it
 * and runs an executable in that environment. Settings meant for launch have to be written before
 * start().
 */
#include "support/AppUnderTest.h"

#include "support/TestSupport.h"

#include <QDir>

namespace quillet::test {

AppUnderTest::AppUnderTest()
{
    m_ready = m_dir.isValid() && makeTemporaryHome(m_dir.path(), environment)
              && QDir(m_dir.path()).mkpath(QStringLiteral("data/Quillet"))
              && QDir(m_dir.path()).mkpath(QStringLiteral("config/Quillet"));
}

AppUnderTest::~AppUnderTest()
{
    // m_dir is declared after process and so destroyed first; the process has to be gone before
    // its home is removed.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

void AppUnderTest::writeSettings(const QByteArray &json)
{
    writeFile(path(QStringLiteral("config/Quillet/defaults.json")), json);
}

QString AppUnderTest::sessionPath() const
{
    return path(QStringLiteral("data/Quillet/session.json"));
}

bool AppUnderTest::start(const QString &executable, const QStringList &arguments)
{
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(executable, arguments);
    return process.waitForStarted();
}

} // namespace quillet::test
