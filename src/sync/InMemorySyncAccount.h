#pragma once

#include "sync/SyncAccount.h"

#include <QMutex>

#include <deque>

namespace quillet {

// An account for tests and benchmarks: the identity is whatever the test sets.
class InMemorySyncAccount final : public SyncAccount
{
public:
    explicit InMemorySyncAccount(const QString &identity = QString());

    SyncResult<QString> identity() override;
    void setChangeHandler(std::function<void()> handler) override;

    // Signs in (a non-empty identity), out (empty) or switches, and tells the engine.
    void setIdentity(const QString &identity);
    // The next call of identity() answers this error instead.
    void failNext(const SyncError &error);
    // The identity as set, without a call that counts.
    QString currentIdentity() const;

private:
    mutable QMutex m_mutex;
    QString m_identity;
    std::deque<SyncError> m_failures;
    std::function<void()> m_handler;
};

} // namespace quillet
