#pragma once

#include "sync/SyncError.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillet {

class PostgresConnection;

// The tables of sync live in a schema of the connected role's own, "quillet_<role>" (or, for a
// role whose name makes that longer than an identifier may be, "quillet_" and a digest of the
// name), made and owned by that role with nothing granted to anyone else, so no other login
// role can read, change or lock them, whoever started Quillet first:
// - accounts: the role's row with its database change counter and its notification channel;
// - zones: the role's zones, a deleted zone kept as a tombstone, each with the counter of its
//   record changes and an incarnation that is new each time the zone is made;
// - records: one row per record name with its type, its fields (JSON with a type per field),
//   its change tag and the zone counter's value at its latest change; a deleted record keeps
//   its row and type as a tombstone.
// Every change of a record or zone notifies the role's channel, a random name kept in its
// accounts row that other roles cannot read, without a payload.
//
// Earlier versions kept every role's rows in one shared schema "quillet"; the connection that
// makes a role's schema moves that role's rows out of it in the same transaction where they can
// be trusted, and a later connection does when that move was left for later (see
// PostgresSharedSchema).
class PostgresSchema final
{
public:
    struct Prepared
    {
        // The role's channel to listen on.
        QByteArray channel;
        // The name of the role's schema.
        QString schema;
    };

    // Makes whatever is missing of the role's schema (safely when several connections of the
    // role do it at once), refuses a schema or object in it that another role owns or may use,
    // and leaves the connection's search path at the schema. Answers nothing and what the
    // connection needs, or why it could not (a sentence for the user, see PostgresFailure).
    static std::optional<SyncError> ensure(PostgresConnection &connection, Prepared *prepared);

    // Looks again, on a connection that ensure() prepared, whether the schema is still the
    // role's alone: answers the sentence to show the user when it is not, else empty (also when
    // the question could not be asked).
    static QString recheck(PostgresConnection &connection, const QString &schema);

    // Starts listening on the role's channel; the connection's search path must be the one
    // ensure() left.
    static const char *const kListen;
};

} // namespace quillet
