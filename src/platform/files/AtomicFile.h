#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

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

    // Writes what `produce` hands to its sink, piece by piece, so that the content never has to
    // be whole in memory. The sink answers false once a piece could not be written; `produce`
    // then stops and answers false. A content that is not produced whole (false from `produce`,
    // for whatever reason) fails the write, and the old file stays.
    using Sink = std::function<bool(QByteArrayView)>;
    static bool write(const QString &path, const std::function<bool(const Sink &)> &produce, Mode mode,
                      QString *error = nullptr);
};

} // namespace quillet
