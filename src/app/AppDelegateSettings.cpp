#include "app/AppDelegate.h"

#include "app/EditorPanel.h"
#include "app/HotkeyManager.h"
#include "model/ClipboardService.h"
#include "model/SettingsStore.h"
#include "model/TabStore.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/scheduling/Clock.h"
#include "platform/session/DesktopBackends.h"
#include "settings/SettingsWindow.h"
#include "sync/CloudSyncStack.h"

#include <QDesktopServices>

namespace quillet {

SyncServiceState AppDelegate::syncStatus() const
{
    // Set up means the sync engine runs with an account (a "quillet" database service); the
    // time of the last sync is the tab store's, which the sync engine keeps current.
    CloudSyncStack *stack = CloudSyncStack::installed();
    const bool setUp = stack && stack->engine().status().isSignedIn();
    return {setUp, m_tabStore().lastICloudSync(), stack ? stack->engine().status().lastError() : QString(),
            stack ? stack->engine().status().tabsTooLarge() : QStringList(), CloudSyncEngine::kMaxTextLength,
            stack && stack->engine().status().serverCopyMadeAnew()};
}

void AppDelegate::openSettings()
{
    if (!m_settingsWindow) {
        SettingsServices services{
            m_settings,
            Clock::system(),
            m_isSystemTrayAvailable,
            [this] { return syncStatus(); },
            [this](bool suspended) { m_hotkeyManager().setSuspended(suspended); },
            [this](Setting keys) { return m_hotkeyManager().binding(keys); },
            [this] { m_clipboard.pruneToAutoDelete(); },
            [](const QUrl &url) { QDesktopServices::openUrl(url); },
            [] { return desktop::canDetectModifierTaps(); },
            [] { return Pasteboard::general().seesEveryCopy(); },
        };
        // A window of its own, not a child of the editor window: it can be open while the
        // editor window is hidden.
        m_settingsWindow = std::make_unique<SettingsWindow>(services);
        connect(&m_tabStore(), &TabStore::lastICloudSyncChanged, m_settingsWindow.get(),
                [window = m_settingsWindow.get()] { window->syncStatusChanged(); });
        // The desktop may answer for a shortcut long after it was recorded.
        connect(&m_hotkeyManager(), &HotkeyManager::bindingsChanged, m_settingsWindow.get(),
                [window = m_settingsWindow.get()] { window->shortcutBindingsChanged(); });
        if (CloudSyncStack *stack = CloudSyncStack::installed()) {
            connect(&stack->engine().status(), &CloudSyncStatus::changed, m_settingsWindow.get(),
                    [window = m_settingsWindow.get()] { window->syncStatusChanged(); });
        }
        applyWindowAppearance();
    }
    m_settingsWindow->present(m_editorWindow);
}

} // namespace quillet
