#pragma once

#include "sync/SyncAccount.h"

namespace quillet {

class PostgresSyncBackend;

// The account of PostgreSQL sync: the database role that the service "quillet" connects as.
// Without that service nobody is signed in; another role is another account.
class PostgresSyncAccount final : public SyncAccount
{
public:
    explicit PostgresSyncAccount(PostgresSyncBackend &backend);

    SyncResult<QString> identity() override;
    void setChangeHandler(std::function<void()> handler) override;

private:
    PostgresSyncBackend &m_backend;
};

} // namespace quillet
