/*
 * Forwards account queries to a borrowed backend, which must outlive this object.
 */
#include "sync/postgres/PostgresSyncAccount.h"

#include "sync/postgres/PostgresSyncBackend.h"

namespace quillet {

PostgresSyncAccount::PostgresSyncAccount(PostgresSyncBackend &backend) : m_backend(backend) {}

SyncResult<QString> PostgresSyncAccount::identity()
{
    // Connects if needed; finding no service entry then gives an empty string, not an error.
    return m_backend.role();
}

void PostgresSyncAccount::setChangeHandler(std::function<void()> handler)
{
    m_backend.setRoleChangeHandler(std::move(handler));
}

} // namespace quillet
