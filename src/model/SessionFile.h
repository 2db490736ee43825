#pragma once

#include "model/SessionData.h"

#include <QString>

namespace quillet {

// The session file on disk and its backup beside it. Both hold the user's text, so both are
// written atomically and readable by the user only. Only a regular file of at most
// kMaximumSize bytes is read, and no larger session is written.
class SessionFile
{
public:
    // Far more than the tabs of everyday use hold; a larger file, a folder or a device is not read.
    static constexpr qint64 kMaximumSize = 1'000'000'000;

    enum class Status {
        Missing,     // nothing at the path
        Unreadable,  // no permission, or not a regular file of at most kMaximumSize bytes
        Undecodable, // read, but not a session
        Decoded,
    };

    struct Contents
    {
        Status status = Status::Missing;
        std::optional<SessionData> session;
        // The file's bytes, only when they did not decode.
        QByteArray bytes;
        // Why it was not read or decoded.
        QString error;
    };

    // Tests give a smaller maximum.
    explicit SessionFile(QString path, qint64 maximumSize = kMaximumSize);

    QString path() const { return m_path; }
    // The path with ".bak" appended to the file name.
    QString backupPath() const { return m_path + QStringLiteral(".bak"); }

    Contents read() const;
    // Writes the session as it is encoded, a piece at a time.
    bool write(const SessionData &session, QString *error = nullptr) const;
    // Whether the file holds exactly the session's encoding; compared a piece at a time.
    bool holds(const SessionData &session) const;
    // Keeps the raw bytes of a file that could not be decoded, replacing an earlier backup.
    bool backUp(const QByteArray &bytes, QString *error = nullptr) const;
    // Renames a file that could not be read to the backup's name, replacing an earlier backup.
    bool setAside(QString *error = nullptr) const;

private:
    QString m_path;
    qint64 m_maximumSize;
};

} // namespace quillet
