#pragma once

#include <QString>

namespace quillet {

class SessionFile;

// Moves the session of older installations, kept below the user's home folder, into the
// current session file once, then deletes the old file.
class LegacySessionMigration
{
public:
    // "<home>/Library/Application Support/Quillet/session.json".
    static QString legacySessionPath(const QString &home);

    // Merges the legacy session into `current` and removes the legacy file. Does nothing when
    // the home folder is unknown, there is no legacy file, or it is the current file itself.
    static void run(const SessionFile &current, const QString &home);
};

} // namespace quillet
