#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>

namespace quillet::test {

// The real executable (QUILLET_EXECUTABLE) in a home of its own, with the settings the test
// writes; a process still running when the object goes is killed.
class AppUnderTest final
{
public:
    AppUnderTest();
    ~AppUnderTest();
    AppUnderTest(const AppUnderTest &) = delete;
    AppUnderTest &operator=(const AppUnderTest &) = delete;

    // Whether the home was made.
    bool isReady() const { return m_ready; }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    // Writes the settings file, in JSON.
    void writeSettings(const QByteArray &json);
    // The session file, where Quillet keeps the tabs.
    QString sessionPath() const;

    bool start(const QString &executable, const QStringList &arguments);
    std::uint32_t pid() const { return static_cast<std::uint32_t>(process.processId()); }

    // What the process starts with: the test's own, with the home's folders.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess process;

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
};

} // namespace quillet::test
