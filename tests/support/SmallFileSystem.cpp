/*
 * Mounts a size-limited tmpfs in the constructor and detaches it in the destructor. Each failed
 * step records a reason and returns with m_mounted still false, so the destructor leaves the
 * folder alone. fill() and release() work through one filler file inside the mount.
 */
#include "support/SmallFileSystem.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace quillet::test {

// m_dir is declared before m_path and so exists when its path is read here.
SmallFileSystem::SmallFileSystem(const QString &mountPoint, int kibibytes)
    : m_path(mountPoint.isEmpty() ? m_dir.path() : mountPoint)
{
    if (mountPoint.isEmpty() && !m_dir.isValid()) {
        m_skipReason = QStringLiteral("no temporary folder for the mount point");
        return;
    }
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("mounting a small tmpfs to fill up needs root; run the tests as root to cover a full disk");
        return;
    }
    // The default of 256 gives "size=256k,mode=0700".
    const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k,mode=0700";
    if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_skipReason = QStringLiteral("cannot mount a tmpfs here: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

SmallFileSystem::~SmallFileSystem()
{
    // Lazily, so a file a failing test left open cannot keep the mount behind.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

void SmallFileSystem::fill()
{
    // Appending lets a second fill() go on from the filler's end instead of rewriting its start.
    const int descriptor = ::open(QFile::encodeName(filePath("filler")).constData(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return;
    // Large pieces first, then single bytes for the last partly used page.
    static const char zeros[4096] = {};
    // A short write still counts as progress; each loop ends when write() returns an error or
    // zero.
    for (const size_t piece : {sizeof zeros, size_t{1}}) {
        while (::write(descriptor, zeros, piece) > 0) {
        }
    }
    ::close(descriptor);
}

void SmallFileSystem::release()
{
    // fill() has closed its descriptor, so removing the name frees the space at once.
    QFile::remove(filePath("filler"));
}

} // namespace quillet::test
