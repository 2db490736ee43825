#pragma once

#include "platform/core/NotificationCenter.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quillet {

class KeyValueCloudStore;
class UserDefaults;

// Runs a one-time import from the key-value cloud store of older versions, keyed by a
// preferences flag. Creating the guard does the work: when the flag is unset it synchronises the
// store and calls the importer. If the importer finds nothing usable it answers false, and the
// guard waits for the store's first change from outside, runs the importer once more, sets the
// flag and stops waiting, whatever that second attempt found.
//
// The owner keeps the guard for as long as the retry may happen; destroying it stops waiting.
class KVSMigration final : public QObject
{
    Q_OBJECT

public:
    // Answers true when the import ran to its end; it then sets the flag itself.
    using Importer = std::function<bool(KeyValueCloudStore &)>;

    KVSMigration(QString flagKey, KeyValueCloudStore &store, Importer importer, UserDefaults &defaults,
                 NotificationCenter &notifications, QObject *parent = nullptr);

    QString flagKey() const { return m_flagKey; }
    // True while the guard waits for a change from outside.
    bool isWaiting() const { return m_observer.has_value(); }

private:
    void runMigrationIfNeeded();

    const QString m_flagKey;
    KeyValueCloudStore &m_store;
    Importer m_importer;
    UserDefaults &m_defaults;
    NotificationCenter &m_notifications;
    std::optional<NotificationCenter::Token> m_observer;
};

} // namespace quillet
