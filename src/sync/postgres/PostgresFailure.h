#pragma once

#include "sync/SyncError.h"

#include <QByteArray>
#include <QString>

namespace quillet {

class PostgresResult;

// What a failure of the sync database means for the user. The settings' sync line shows one
// sentence saying what is wrong and what to do; the server's or libpq's own words, which may
// quote a statement, go to the log only (the error's detail).
//
// The meanings of the server's error codes (SQLSTATE) are one table in PostgresFailure.cpp:
// a code, or the class it starts with, gives the kind of sync error and the key of its sentence
// among the user-visible texts. A failure that Quillet tells apart by itself (a schema it
// refuses) is made with of() and a sentence of its own.
class PostgresFailure final
{
public:
    // A statement that failed: by how the wait for its answer ended, by whether the link to the
    // server broke, else by its SQLSTATE.
    static SyncError ofStatement(const PostgresResult &result, bool connectionBroken);
    // A connection that could not be made, with libpq's reason; `stopped` when the wait was given
    // up because Quillet quits.
    static SyncError ofConnection(const QString &reason, bool stopped);
    // A failure that Quillet tells by itself (a schema it refuses), in a sentence of its own;
    // `detail` for the log, if any.
    static SyncError of(SyncError::Kind kind, const QString &sentence, const QString &detail = QString());

    // The kind of sync error and the key of the sentence for a SQLSTATE; a code not in the table
    // has no key of its own and gets the sentence "sync.error.refused", which names the code.
    struct Meaning
    {
        SyncError::Kind kind;
        const char *sentenceKey;
    };
    static Meaning meaning(const QByteArray &sqlState);
};

} // namespace quillet
