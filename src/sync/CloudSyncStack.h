#pragma once

#include "sync/CloudSyncEngine.h"

#include <memory>

namespace quillet {

// Everything sync needs, built from a backend and its account: the worker queue on which they
// are called, the queue that writes the sync files and the sync engine, installed as the shared
// cloud sync service for as long as the stack lives. Sync starts when someone calls start()
// (the "icloudSync" setting does).
class CloudSyncStack final
{
public:
    // What the engine works on besides the backend and the account.
    struct Environment
    {
        const AppPaths &paths;
        Scheduler &scheduler;
        Clock &clock;
        UserDefaults &defaults;
        TabStore &tabs;
        ClipboardStore &clipboard;
        Seconds sendDelay = Seconds(0.5);
    };

    // Tests give stores and paths of their own and leave the shared service alone.
    CloudSyncStack(std::unique_ptr<SyncBackend> backend, std::unique_ptr<SyncAccount> account,
                   const Environment &environment, bool installShared);
    CloudSyncStack(const CloudSyncStack &) = delete;
    CloudSyncStack &operator=(const CloudSyncStack &) = delete;
    ~CloudSyncStack();

    // The application's stack over the shared stores, settings and data folder.
    static std::unique_ptr<CloudSyncStack> install(std::unique_ptr<SyncBackend> backend,
                                                   std::unique_ptr<SyncAccount> account);

    // The stack installed as the shared service, if any: the settings window reads the sync
    // status from its engine.
    static CloudSyncStack *installed();

    CloudSyncEngine &engine() { return *m_engine; }
    SyncBackend &backend() { return *m_backend; }
    SyncAccount &account() { return *m_account; }

private:
    // Declared so that the engine goes first and the backend and account last: work still
    // running on the queues uses them until the queues end.
    std::unique_ptr<SyncAccount> m_account;
    std::unique_ptr<SyncBackend> m_backend;
    std::unique_ptr<SerialQueue> m_worker;
    std::unique_ptr<SerialQueue> m_fileQueue;
    std::unique_ptr<CloudSyncEngine> m_engine;
    bool m_installedShared;
};

} // namespace quillet
