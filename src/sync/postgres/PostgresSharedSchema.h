#pragma once

#include <QString>

namespace quillet {

class PostgresConnection;

// The shared schema "quillet" in which earlier versions kept every role's rows, owned by
// whoever started first and writable by every role through row security. A role's rows move
// from there into its own schema (see PostgresSchema) only when they can be trusted: the schema
// and its tables belong to the role itself, the database's owner or a superuser, no other role
// can write rows in another's name, and reading or deleting them runs nobody's code. The move
// never holds up the role's own sync: a lock it cannot get at once, or a schema it does not
// trust, leaves the rows where they are, the log says why, and a later connection tries again.
class PostgresSharedSchema final
{
public:
    enum class Outcome {
        // Nothing of this role's is there to move (or no shared schema at all).
        Nothing,
        Moved,
        // Left for a later connection; the log says why.
        Deferred,
    };

    // Moves this role's rows into the tables of the search path's first schema, inside the
    // transaction under way, which it leaves usable whatever happens to the move. Into tables
    // that are still empty the rows come as they were, with their counters, incarnations and
    // tags, so the devices' tokens stay good; into a zone already in use they come as new
    // changes, and a record the role's schema already holds stays as it is there.
    static Outcome moveRows(PostgresConnection &connection);
};

} // namespace quillet
