#include "platform/files/ScopedFileAccess.h"

namespace quillet {

namespace {

// Files are reached through the user's own permissions: nothing to grant, nothing to release.
class OpenFileAccess final : public ScopedFileAccess
{
public:
    bool startAccessing(const QUrl &) override { return true; }
    void stopAccessing(const QUrl &) override {}
};

} // namespace

ScopedFileAccess &ScopedFileAccess::shared()
{
    static OpenFileAccess access;
    return access;
}

} // namespace quillet
