#pragma once

#include "SyncBackendContract.h"
#include "clipboard/store/ClipboardStore.h"
#include "fakes/FakeAlerts.h"
#include "fakes/FakeFileAccess.h"
#include "fakes/FakeKeyValueStore.h"
#include "fakes/FakeLanguageDetection.h"
#include "fakes/FakePasteboard.h"
#include "model/TabStore.h"
#include "platform/core/NotificationCenter.h"
#include "platform/files/AppPaths.h"
#include "platform/preferences/UserDefaults.h"
#include "platform/scheduling/ManualScheduler.h"
#include "platform/scheduling/SerialQueue.h"
#include "sync/CloudSyncStack.h"
#include "sync/InMemorySyncBackend.h"
#include "sync/SyncEngine.h"

#include <QTemporaryDir>

#include <map>
#include <set>

namespace quillet::test {

// The in-memory server as a contract harness; every connection shares one account.
class InMemorySyncHarness final : public SyncBackendHarness
{
public:
    static constexpr const char *kIdentity = "contract-user";

    SyncTestConnection connect() override;
    void putRawRecord(const SyncRecord &record) override;
    bool deleteZone(const QString &zoneName) override;

    InMemorySyncServer server;
};

std::unique_ptr<SyncBackendHarness> makeInMemoryHarness(std::string *whyNot);

// An engine's delegate that keeps records in a map: what it has to send, what it received, the
// latest change tag of each record and every event in order.
class RecordingDelegate final : public SyncEngineDelegate
{
public:
    void handleEvent(const SyncEvent &event, SyncEngine &engine) override;
    std::vector<SyncRecord> nextRecordZoneChangeBatch(const std::vector<SyncRecordID> &pendingSaves,
                                                      SyncEngine &engine) override;

    template <typename T>
    int count() const
    {
        int n = 0;
        for (const SyncEvent &event : events)
            n += std::holds_alternative<T>(event) ? 1 : 0;
        return n;
    }

    std::map<SyncRecordID, SyncRecord> local;
    std::map<SyncRecordID, SyncRecord> received;
    std::map<SyncRecordID, QString> receivedDeletions; // record type of each tombstone
    std::map<SyncRecordID, QString> tags;
    std::vector<SyncEvent> events;
    QByteArray state;
};

// One device with a bare engine over a connection, running on a real worker queue.
class EngineDevice
{
public:
    // Sends only when asked (sendChanges), unless `automatic`.
    explicit EngineDevice(SyncTestConnection connection, Scheduler &scheduler = Scheduler::main(),
                          std::optional<SyncEngineState> state = std::nullopt, bool automatic = false);
    ~EngineDevice();

    // Puts the record into the local map and queues its save.
    void save(const QString &zone, const QString &name, const QString &type,
              std::map<QString, SyncFieldValue> fields);
    void remove(const QString &zone, const QString &name);
    // Runs the event loop until the engine has nothing left to do.
    bool settle();

    SyncTestConnection connection;
    SerialQueue worker{QStringLiteral("Quillet.TestSync")};
    RecordingDelegate delegate;
    std::unique_ptr<SyncEngine> engine;
};

// One device with its own tab store, clipboard store and sync stack, in a temporary folder on
// fake time of its own.
class StoreDevice
{
public:
    // With a save queue, the tab store writes its session there, as the application does;
    // without one, on the main thread when the writes fall due.
    explicit StoreDevice(SyncTestConnection connection, Timestamp start = Timestamp(800000000.0),
                         SerialQueue *saveQueue = nullptr);
    ~StoreDevice();

    // Makes the stores and the stack (again, after `shutDown`), keeping the folder.
    void launch(SyncTestConnection connection);
    void shutDown();

    TabStore &tabs() { return *tabStore; }
    ClipboardStore &clipboard() { return *clipboardStore; }
    CloudSyncEngine &sync() { return stack->engine(); }
    // Moves fake time on, so debounced sends and writes fall due.
    void tick(Seconds by = Seconds(0.5)) { scheduler.advance(by); }
    bool isIdle() const;

    QString addScratchTab(const QString &text);
    const TabData *tabWithContent(const QString &content) const;
    QString metadataPath() const;
    QString statePath() const;

    QTemporaryDir dir;
    AppPaths paths;
    ManualScheduler scheduler;
    MemoryUserDefaults defaults;
    NotificationCenter notifications;
    FakeLanguageDetection detection;
    FakeAlerts alerts;
    FakeKeyValueStore keyValueStore;
    FakeFileAccess fileAccess;
    FakePasteboard pasteboard;

    // The stores reach the engine through this: the shared service is one per process and two
    // devices live in this one.
    class Forwarder final : public CloudSyncService
    {
    public:
        void start() override { if (target) target->start(); }
        void stop() override { if (target) target->stop(); }
        void queueRecordSave(const QUuid &id) override { if (target) target->queueRecordSave(id); }
        void queueRecordDeletion(const QUuid &id) override { if (target) target->queueRecordDeletion(id); }
        void queueRecordDeletions(const QList<QUuid> &ids) override { if (target) target->queueRecordDeletions(ids); }
        void saveRecordMetadataNow() override { if (target) target->saveRecordMetadataNow(); }
        void fetchChanges() override { if (target) target->fetchChanges(); }
        CloudSyncService *target = nullptr;
    } forwarder;

    std::unique_ptr<TabStore> tabStore;
    std::unique_ptr<ClipboardStore> clipboardStore;
    std::unique_ptr<CloudSyncStack> stack;

private:
    SerialQueue *m_saveQueue = nullptr;
};

// Runs both devices (moving their fake time on) until the condition holds.
bool settleUntil(std::initializer_list<StoreDevice *> devices, const std::function<bool()> &condition);

} // namespace quillet::test
