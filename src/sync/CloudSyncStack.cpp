/*
 * Builds the sync objects in the order they depend on each other: it takes over the account and
 * the backend, makes the two queues and last the engine, which works on all of them and on the
 * caller's environment. When asked to, it also makes the engine the shared service and records the
 * stack in a global, and the destructor undoes both. That global owns nothing: the caller of
 * install() holds the stack and ends it.
 */
#include "sync/CloudSyncStack.h"

#include "clipboard/store/ClipboardStore.h"
#include "model/TabStore.h"
#include "platform/files/AppPaths.h"
#include "platform/preferences/UserDefaults.h"
#include "platform/scheduling/Clock.h"
#include "platform/scheduling/SerialQueue.h"

namespace quillet {

namespace {

CloudSyncStack *g_installed = nullptr;

} // namespace

CloudSyncStack::CloudSyncStack(std::unique_ptr<SyncBackend> backend, std::unique_ptr<SyncAccount> account,
                               const Environment &environment, bool installShared)
    : m_account(std::move(account))
    , m_backend(std::move(backend))
    , m_worker(std::make_unique<SerialQueue>(QStringLiteral("Quillet.CloudSync")))
    , m_fileQueue(std::make_unique<SerialQueue>(QStringLiteral("Quillet.CloudSyncFiles")))
    , m_installedShared(installShared)
{
    // Built from the members, since the parameters backend and account were moved from and are
    // null by now.
    CloudSyncEngine::Dependencies dependencies{environment.paths,    environment.scheduler, environment.clock,
                                               environment.defaults, environment.tabs,      environment.clipboard,
                                               *m_backend,           *m_account,            *m_worker,
                                               m_fileQueue.get()};
    dependencies.sendDelay = environment.sendDelay;
    m_engine = std::make_unique<CloudSyncEngine>(dependencies);
    if (m_installedShared) {
        CloudSyncService::setShared(m_engine.get());
        g_installed = this;
    }
}

CloudSyncStack::~CloudSyncStack()
{
    // Members are destroyed after this body, so the shared service is cleared while the engine
    // still exists.
    if (m_installedShared) {
        CloudSyncService::setShared(nullptr);
        g_installed = nullptr;
    }
}

CloudSyncStack *CloudSyncStack::installed()
{
    return g_installed;
}

std::unique_ptr<CloudSyncStack> CloudSyncStack::install(std::unique_ptr<SyncBackend> backend,
                                                        std::unique_ptr<SyncAccount> account)
{
    return std::make_unique<CloudSyncStack>(std::move(backend), std::move(account),
                                            Environment{AppPaths::standard(), Scheduler::main(), Clock::system(),
                                                        UserDefaults::standard(), TabStore::shared(),
                                                        ClipboardStore::shared()},
                                            true);
}

} // namespace quillet
