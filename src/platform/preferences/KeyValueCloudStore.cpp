/*
 * Provides a cloud store that holds nothing: reads find no data, removals do nothing and
 * synchronizing reports success, so callers need no special case.
 */
#include "platform/preferences/KeyValueCloudStore.h"

namespace quillet {

namespace {

class EmptyKeyValueCloudStore final : public KeyValueCloudStore
{
public:
    std::optional<QByteArray> dataForKey(const QString &) const override { return std::nullopt; }
    void removeObject(const QString &) override {}
    bool synchronize() override { return true; }
};

} // namespace

KeyValueCloudStore &KeyValueCloudStore::defaultStore()
{
    static EmptyKeyValueCloudStore store;
    return store;
}

} // namespace quillet
