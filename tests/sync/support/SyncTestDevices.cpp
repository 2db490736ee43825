/*
 * Builds the devices that sync tests run against each other. A harness hands out pairs of account
 * and backend; EngineDevice puts a bare sync engine on such a pair, with a delegate that keeps
 * records in maps, while StoreDevice puts the tab and clipboard stores on it, joined to the sync
 * stack through a forwarder. Connections of the in-memory harness share one server and one
 * identity, so they act as devices of the same user. A test changes a device's data, then waits
 * with settle or settleUntil.
 */
#include "support/SyncTestDevices.h"

#include "support/TestSupport.h"
#include "sync/InMemorySyncAccount.h"

#include <QDir>

namespace quillet::test {

SyncTestConnection InMemorySyncHarness::connect()
{
    // The backend is built on the account, so the account is made first. Moving the unique_ptr
    // leaves the account at its address.
    auto account = std::make_unique<InMemorySyncAccount>(QString::fromLatin1(kIdentity));
    auto backend = std::make_unique<InMemorySyncBackend>(server, *account);
    return {std::move(account), std::move(backend)};
}

void InMemorySyncHarness::putRawRecord(const SyncRecord &record)
{
    server.putRawRecord(QString::fromLatin1(kIdentity), record);
}

bool InMemorySyncHarness::deleteZone(const QString &zoneName)
{
    server.deleteZone(QString::fromLatin1(kIdentity), zoneName);
    return true;
}

// Needs nothing from outside, so there is always a harness and the reason is left unset.
std::unique_ptr<SyncBackendHarness> makeInMemoryHarness(std::string *)
{
    return std::make_unique<InMemorySyncHarness>();
}

// MARK: RecordingDelegate

void RecordingDelegate::handleEvent(const SyncEvent &event, SyncEngine &)
{
    events.push_back(event);
    if (const auto *update = std::get_if<SyncEvents::StateUpdate>(&event)) {
        state = update->state->serialized();
    } else if (const auto *fetched = std::get_if<SyncEvents::FetchedRecordZoneChanges>(&event)) {
        for (const SyncRecord &record : fetched->modifications) {
            // An id is in received or in receivedDeletions, never in both: whichever came last
            // takes it out of the other. Deletions are handled second, so they win within one
            // event.
            received[record.id] = record;
            receivedDeletions.erase(record.id);
            tags[record.id] = record.changeTag;
        }
        for (const SyncDeletion &deletion : fetched->deletions) {
            received.erase(deletion.id);
            tags.erase(deletion.id);
            receivedDeletions[deletion.id] = deletion.recordType;
        }
    } else if (const auto *sent = std::get_if<SyncEvents::SentRecordZoneChanges>(&event)) {
        for (const SyncRecord &record : sent->savedRecords)
            tags[record.id] = record.changeTag;
    }
}

std::vector<SyncRecord> RecordingDelegate::nextRecordZoneChangeBatch(const std::vector<SyncRecordID> &pendingSaves,
                                                                     SyncEngine &)
{
    std::vector<SyncRecord> records;
    for (const SyncRecordID &id : pendingSaves) {
        const auto found = local.find(id);
        // The record was removed after its save was queued; it is left out, and the batch is
        // shorter than the list asked for.
        if (found == local.end())
            continue;
        SyncRecord record = found->second;
        const auto tag = tags.find(id);
        // The tag is looked up at send time, so it is the one from the latest fetch or save even
        // if that came after the change was queued. It stays empty for a record with no known tag.
        record.changeTag = tag == tags.end() ? QString() : tag->second;
        records.push_back(record);
    }
    return records;
}

// MARK: EngineDevice

EngineDevice::EngineDevice(SyncTestConnection connection, Scheduler &scheduler, std::optional<SyncEngineState> state,
                           bool automatic)
    : connection(std::move(connection))
{
    // The parameter hides the member of the same name and has already been moved from, so without
    // this-> its null pointers would be dereferenced.
    SyncEngine::Configuration configuration{*this->connection.backend, *this->connection.account, worker, scheduler,
                                            delegate, std::move(state)};
    configuration.automaticallySync = automatic;
    configuration.sendDelay = Seconds(0.05);
    engine = std::make_unique<SyncEngine>(std::move(configuration));
}

EngineDevice::~EngineDevice()
{
    // The engine works with the connection, the worker and the delegate, so it goes before them,
    // whatever order the members are declared in.
    engine.reset();
}

void EngineDevice::save(const QString &zone, const QString &name, const QString &type,
                        std::map<QString, SyncFieldValue> fields)
{
    const SyncRecordID id{zone, name};
    // Stored before the change is queued, because the delegate reads local when the batch is
    // built. Two saves of one name before a send therefore both lead to the later fields.
    delegate.local[id] = SyncRecord{id, type, QString(), std::move(fields)};
    engine->addPendingRecordChanges({{SyncPendingRecordChange::Kind::Save, id}});
}

void EngineDevice::remove(const QString &zone, const QString &name)
{
    const SyncRecordID id{zone, name};
    // With the local copy gone, a save of this record that is still pending finds nothing to send.
    delegate.local.erase(id);
    engine->addPendingRecordChanges({{SyncPendingRecordChange::Kind::Delete, id}});
}

bool EngineDevice::settle()
{
    return waitUntil([this] { return engine->isIdle(); });
}

// MARK: StoreDevice

StoreDevice::StoreDevice(SyncTestConnection connection, Timestamp start, SerialQueue *saveQueue)
    : paths(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("home")))
    , scheduler(start)
    , m_saveQueue(saveQueue)
{
    QDir(dir.path()).mkpath(QStringLiteral("home"));
    launch(std::move(connection));
}

StoreDevice::~StoreDevice()
{
    shutDown();
}

// May be called again after shutDown: the folder and paths outlive the stores, so the next run
// gets the same places on disk.
void StoreDevice::launch(SyncTestConnection connection)
{
    tabStore = std::make_unique<TabStore>(TabStore::Dependencies{paths, scheduler, scheduler, defaults, notifications,
                                                                 forwarder, detection, alerts, keyValueStore, fileAccess,
                                                                 m_saveQueue});
    clipboardStore = std::make_unique<ClipboardStore>(ClipboardStore::Dependencies{
        paths, scheduler, scheduler, defaults, notifications, forwarder, keyValueStore, pasteboard,
        [] { return QStringLiteral("never"); }});
    stack = std::make_unique<CloudSyncStack>(std::move(connection.backend), std::move(connection.account),
                                             CloudSyncStack::Environment{paths, scheduler, scheduler, defaults, *tabStore,
                                                                         *clipboardStore},
                                             false);
    // The stack needs both stores before it can be made, so the stores are given the forwarder
    // instead of the engine. Setting its target last closes the circle.
    forwarder.target = &stack->engine();
}

void StoreDevice::shutDown()
{
    // Makes a second call harmless, as when the destructor follows a shutDown made by the test.
    if (!stack)
        return;
    // As the application quits: the metadata is flushed first, then everything goes.
    stack->engine().saveRecordMetadataNow();
    // The engine dies with the stack while the stores live a little longer, so the forwarder must
    // let go of it first. The stack was given references to both stores and so goes before them.
    forwarder.target = nullptr;
    stack.reset();
    clipboardStore.reset();
    tabStore.reset();
}

bool StoreDevice::isIdle() const
{
    return !stack || stack->engine().isIdle();
}

QString StoreDevice::addScratchTab(const QString &text)
{
    tabStore->addNewTab();
    // Relies on addNewTab putting the new tab at the end of the list.
    const QUuid id = tabStore->tabs().last().id;
    tabStore->updateContent(id, text);
    return CloudSyncEngine::recordName(id);
}

// Gives the first match, or null. The pointer leads into the store's list, so use it before the
// tabs change or the device shuts down.
const TabData *StoreDevice::tabWithContent(const QString &content) const
{
    for (const TabData &tab : tabStore->tabs()) {
        if (tab.content == content)
            return &tab;
    }
    return nullptr;
}

QString StoreDevice::metadataPath() const
{
    return QDir(paths.applicationSupportDirectory()).filePath(QStringLiteral("cloud-record-metadata.json"));
}

QString StoreDevice::statePath() const
{
    return QDir(paths.applicationSupportDirectory()).filePath(QStringLiteral("cloud-sync-state.data"));
}

bool settleUntil(std::initializer_list<StoreDevice *> devices, const std::function<bool()> &condition)
{
    return waitUntil([&] {
        bool idle = true;
        for (StoreDevice *device : devices) {
            // Each device is ticked in every pass, even after a busy one was found, so all keep
            // moving. The condition is asked only when all were idle in the same pass; if it does
            // not hold yet, the wait goes on, since one device's send may still bring work to
            // another.
            device->tick();
            idle = idle && device->isIdle();
        }
        return idle && condition();
    });
}

} // namespace quillet::test
