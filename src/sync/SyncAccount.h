#pragma once

#include "sync/SyncError.h"

#include <QString>

#include <functional>

namespace quillet {

// The account whose records the backend reads and writes: an identity (stable for one account,
// different for another) or none when the user is not signed in. The engine remembers the
// identity in its saved state, so a different one at the next start counts as switching
// accounts.
class SyncAccount
{
public:
    SyncAccount() = default;
    SyncAccount(const SyncAccount &) = delete;
    SyncAccount &operator=(const SyncAccount &) = delete;
    virtual ~SyncAccount() = default;

    // BLOCKS; called on the engine's worker thread. The current identity, an empty string when
    // nobody is signed in, or a (transient) error when it cannot be told now, such as a server
    // that cannot be reached.
    virtual SyncResult<QString> identity() = 0;

    // Calls the handler (on any thread) whenever the identity may have changed; the engine then
    // asks identity() again. A null handler stops the calls. Set and cleared on the worker thread.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

} // namespace quillet
