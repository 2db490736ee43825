#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

namespace quillet {

// The small key-value cloud store in which older versions kept scratch tabs and clipboard text.
// It is read once to import that data, then cleared. Quillet on Linux never had one, so the
// default store is always empty; the import and its run-once guard still go through this seam.
//
// A store that can change from outside posts notifications::keyValueStoreDidChangeExternally,
// with itself as the sender, on the notification centre its users observe.
class KeyValueCloudStore : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::optional<QByteArray> dataForKey(const QString &key) const = 0;
    virtual void removeObject(const QString &key) = 0;
    // Exchanges pending changes with the cloud; answers false when that could not start.
    virtual bool synchronize() = 0;

    // The store of this installation: empty.
    static KeyValueCloudStore &defaultStore();
};

} // namespace quillet
