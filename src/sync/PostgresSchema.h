#pragma once

#include <QString>

namespace quillet {

class PostgresConnection;

// The tables of sync in the schema "quillet", made by the first connection that finds them
// missing, whichever role it has:
// - accounts: one row per role (the role is the account) with its database change counter;
// - zones: the role's zones, a deleted zone kept as a tombstone, each with the counter of its
//   record changes and an incarnation that is new each time the zone is made;
// - records: one row per record name with its type, its fields (JSON with a type per field),
//   its change tag and the zone counter's value at its latest change; a deleted record keeps
//   its row and type as a tombstone.
// Each role sees only its own rows (row-level security), and every change of a role's records
// or zones notifies the channel "quillet_changes" with the role's name.
class PostgresSchema final
{
public:
    static constexpr const char *kChannel = "quillet_changes";

    // Creates whatever is missing, safely when several connections do it at once, and the
    // connected role's row in accounts. Answers the server's error text, empty on success.
    static QString ensure(PostgresConnection &connection);
};

} // namespace quillet
