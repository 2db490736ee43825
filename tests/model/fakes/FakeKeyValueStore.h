#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/preferences/KeyValueCloudStore.h"

#include <QHash>
#include <QStringList>

namespace quillet::test {

// A key-value cloud store holding what a test puts into it.
class FakeKeyValueStore final : public KeyValueCloudStore
{
public:
    std::optional<QByteArray> dataForKey(const QString &key) const override
    {
        ++reads;
        if (const auto it = values.constFind(key); it != values.cend())
            return *it;
        return std::nullopt;
    }
    void removeObject(const QString &key) override
    {
        removedKeys.append(key);
        values.remove(key);
    }
    bool synchronize() override
    {
        ++synchronizeCalls;
        return true;
    }

    // As the cloud would when another device changed the store.
    void changeExternally(NotificationCenter &center) { center.post(notifications::keyValueStoreDidChangeExternally, this); }

    QHash<QString, QByteArray> values;
    QStringList removedKeys;
    int synchronizeCalls = 0;
    mutable int reads = 0;
};

} // namespace quillet::test
