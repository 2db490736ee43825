#pragma once

#include <QString>
#include <QTemporaryDir>

namespace quillet::test {

// A small tmpfs of its own, mounted on a temporary folder or on a folder the test names, for
// tests that need a disk that really fills up. Mounting needs root (CAP_SYS_ADMIN); elsewhere isMounted() is false and
// skipReason() says why, for GTEST_SKIP.
class SmallFileSystem final
{
public:
    // Mounts on the folder, hiding what it holds until the end; a folder of its own when empty.
    explicit SmallFileSystem(const QString &mountPoint = QString(), int kibibytes = 256);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }
    QString path() const { return m_path; }
    QString filePath(const char *name) const { return m_path + u'/' + QString::fromLatin1(name); }

    // Takes every free byte with a file of its own, so that the next write of any size fails
    // with "No space left on device".
    void fill();
    // Gives the space taken by fill() back.
    void release();

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
    QString m_skipReason;
};

} // namespace quillet::test
