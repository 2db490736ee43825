#pragma once

#include "model/SessionData.h"

#include <QString>

namespace quillet {

// The session file on disk and its backup beside it. Both hold the user's text, so both are
// written atomically and readable by the user only.
class SessionFile
{
public:
    enum class Status {
        Unreadable,  // missing, or no permission
        Undecodable, // read, but not a session
        Decoded,
    };

    struct Contents
    {
        Status status = Status::Unreadable;
        std::optional<SessionData> session;
        // The file's bytes, only when they did not decode.
        QByteArray bytes;
        QString error;
    };

    explicit SessionFile(QString path);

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
};

} // namespace quillet
