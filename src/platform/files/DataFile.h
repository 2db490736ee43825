#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace quillet {

// Reads a file whole, but only a regular file of at most a given size: a folder, a device
// (/dev/zero never ends), a pipe or socket (which may never be written to) or a file larger than
// the caller takes is refused without a byte of it being read and without waiting. Quillet's
// own data files (the session, the clipboard history, the settings and the lists kept beside
// them) and the user's text files are read through it, so that whatever stands at their path
// (a link to anything, a file left by another user) can neither hang the caller nor fill its
// memory.
class DataFile
{
public:
    enum class Status {
        Missing, // nothing at the path (a link that leads nowhere included)
        Refused, // something is there, but it is not read: see `refusal`
        Read,
    };
    enum class Refusal {
        None,
        Unreadable, // the system refused: no permission, an I/O error (see `errorNumber`)
        Folder,
        NotRegular, // a device, a pipe or a socket
        TooLarge,   // larger than the limit (see `size`)
    };

    struct Contents
    {
        Status status = Status::Missing;
        Refusal refusal = Refusal::None;
        QByteArray bytes;
        // The size found: of the file, or what was read of one that grew while it was read.
        qint64 size = 0;
        // The errno of an unreadable file.
        int errorNumber = 0;

        // Why the file was not read, for the user, as part of a sentence ("Permission denied",
        // "it is a folder"). Empty when it was read or is missing.
        QString reason(qint64 maximumSize) const;
    };

    static Contents read(const QString &path, qint64 maximumSize);
    // Whether nothing at all is at the path: not a file, not a folder, not even a link that
    // leads nowhere. A path that cannot be looked at is not missing.
    static bool isMissing(const QString &path);

    // A size for the user: "2.1 GB", or the bytes where the rounded sizes of the two would read
    // alike ("16,000,001 bytes" beside "16,000,000 bytes").
    static QString sizeText(qint64 bytes, qint64 other);
};

} // namespace quillet
