// The backend contract and the two-device store tests, against PostgreSQL.
#include "postgres/PostgresTestCluster.h"
#include "support/SyncTestDevices.h"
#include "sync/postgres/PostgresFields.h"
#include "sync/postgres/PostgresSyncAccount.h"
#include "sync/postgres/PostgresSyncBackend.h"

namespace quillet::test {

namespace {

// One database of the throw-away cluster; every connection acts as its owner role.
class PostgresSyncHarness final : public SyncBackendHarness
{
public:
    SyncTestConnection connect() override
    {
        auto backend = std::make_unique<PostgresSyncBackend>();
        auto account = std::make_unique<PostgresSyncAccount>(*backend);
        return {std::move(account), std::move(backend)};
    }

    void putRawRecord(const SyncRecord &record) override
    {
        // The first connection makes the tables and the zone; the row then goes in as the
        // superuser, past the compare-and-set, counted in the zone like any change.
        PostgresSyncBackend owner;
        if (!owner.saveZone(record.id.zoneName).ok())
            ADD_FAILURE() << "cannot make the zone";
        cluster.admin("WITH stamp AS (UPDATE zones SET last_seq = last_seq + 1"
                      "  WHERE owner = $1::text AND zone = $2::text RETURNING last_seq)"
                      " INSERT INTO records (owner, zone, name, type, fields, tag, seq)"
                      " SELECT $1::text, $2::text, $3::text, $4::text, $5::bytea, gen_random_uuid()::text, last_seq"
                      " FROM stamp"
                      " ON CONFLICT (owner, zone, name) DO UPDATE SET type = EXCLUDED.type, fields = EXCLUDED.fields,"
                      "  tag = EXCLUDED.tag, seq = EXCLUDED.seq, deleted = false",
                      {cluster.owner().toUtf8(), record.id.zoneName.toUtf8(), record.id.recordName.toUtf8(),
                       record.recordType.toUtf8(), PostgresConnection::Parameter::bytes(PostgresFields::encode(record.fields))});
    }

    PostgresTestCluster cluster;
};

std::unique_ptr<SyncBackendHarness> makePostgresHarness(std::string *whyNot)
{
    if (!PostgresTestCluster::isAvailable()) {
        *whyNot = PostgresTestCluster::kUnavailable;
        return nullptr;
    }
    return std::make_unique<PostgresSyncHarness>();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(PostgreSQL, SyncBackendContract,
                         ::testing::Values(SyncBackendHarnessFactory{"PostgreSQL", &makePostgresHarness}),
                         [](const auto &info) { return info.param.name; });

} // namespace quillet::test
