#pragma once

#include <QByteArray>
#include <QString>

namespace quillet {

// Writes whole files so that a reader sees either the old or the new content, never a mix,
// and a crash halfway leaves the old file in place. The new content is on the disk before it
// replaces the old: a full disk or an I/O error fails the write and the old file stays.
class AtomicFile
{
public:
    enum class Mode {
        Private,      // 0600: the user's text, history and state
        KeepExisting, // the existing file's permissions; new files get the default (umask)
    };

    // Answers false and gives the system's reason in *error (when given), such as "No space left
    // on device", if the file could not be written.
    static bool write(const QString &path, const QByteArray &data, Mode mode, QString *error = nullptr);
};

} // namespace quillet
