/*
 * Joins two sources of key events, the global hotkey backend and the modifier tap monitor, to two
 * actions. Both sources end in post, which puts performHotkeyAction on the scheduler. A settings
 * change releases the registered combinations, then registers the current ones and switches the
 * monitor to suit, unless m_suspended is set. The constructor sets up only the monitor, so no
 * combination is registered until registerHotkey, registerClipboardHotkey or settingsChanged is
 * called.
 */
#include "app/HotkeyManager.h"

#include "model/SettingsStore.h"
#include "model/ShortcutKeys.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/desktop/GlobalHotkeyBackend.h"
#include "platform/desktop/ModifierTapMonitor.h"
#include "platform/scheduling/Clock.h"
#include "platform/scheduling/Scheduler.h"
#include "platform/session/DesktopBackends.h"

namespace quillet {

namespace {

// A shortcut stored with a side matches only that key, one stored without a side matches either:
// for a press named "left-x", a stored "left-x" or "x" fits and "right-x" does not.
bool isTripleTapOf(const std::optional<ShortcutKeys> &keys, const QString &name, const QString &sidelessName)
{
    return keys && keys->isTripleTap && keys->tapModifier
           && (*keys->tapModifier == name || *keys->tapModifier == sidelessName);
}

bool isTripleTap(const std::optional<ShortcutKeys> &keys)
{
    return keys && keys->isTripleTap;
}

} // namespace

HotkeyManager::HotkeyManager(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_settings(dependencies.settings)
    , m_hotkeys(dependencies.hotkeys)
    , m_modifierTaps(dependencies.modifierTaps)
    , m_scheduler(dependencies.scheduler)
    , m_taps(dependencies.clock)
{
    connect(&m_hotkeys, &GlobalHotkeyBackend::activated, this,
            [this](quint32 id) { post([this, id] { performHotkeyAction(id); }); });
    connect(&m_hotkeys, &GlobalHotkeyBackend::bindingChanged, this, &HotkeyManager::bindingsChanged);
    connect(&m_modifierTaps, &ModifierTapMonitor::modifierPressed, this,
            [this](quint16 keyCode, quint64 flags) { handleModifierPress(keyCode, flags); });
    // Another key between the taps starts the count over, so modifiers pressed in the course of
    // typing do not add up to a triple tap.
    connect(&m_modifierTaps, &ModifierTapMonitor::otherKeyPressed, this, [this] { m_taps.reset(); });
    dependencies.notifications.addObserver(notifications::settingsChanged, this,
                                           [this](const Notification &) { settingsChanged(); });
    updateModifierMonitor();
}

HotkeyManager::~HotkeyManager() = default;

HotkeyManager &HotkeyManager::shared()
{
    // Released from their owners and never deleted, so the manager's references to the backends
    // hold until the process ends. The backends come first because the manager's constructor
    // connects to them.
    static GlobalHotkeyBackend *hotkeys = desktop::createHotkeyBackend(purposes()).release();
    static ModifierTapMonitor *modifierTaps = desktop::createModifierTapMonitor().release();
    static HotkeyManager *manager = new HotkeyManager({SettingsStore::shared(), NotificationCenter::defaultCenter(),
                                                       *hotkeys, *modifierTaps, Clock::system(), Scheduler::main()});
    return *manager;
}

std::map<quint32, PortalHotkeyBackend::Purpose> HotkeyManager::purposes()
{
    return {{kShowHideHotkeyId, {QStringLiteral("toggle-window"), QStringLiteral("Show or hide the Quillet window")}},
            {kClipboardHotkeyId, {QStringLiteral("clipboard"), QStringLiteral("Show Quillet's clipboard tab")}}};
}

void HotkeyManager::setActions(Actions actions)
{
    m_actions = std::move(actions);
}

// False without a shortcut and for a triple tap, which is the modifier monitor's business;
// otherwise the backend's answer. The callers keep the result as their registered flag.
bool HotkeyManager::registerCombination(quint32 id, const std::optional<ShortcutKeys> &keys)
{
    if (!keys || keys->isTripleTap)
        return false;
    return m_hotkeys.registerHotkey(id, keys->keyCode, keys->modifiers);
}

void HotkeyManager::registerHotkey()
{
    m_hotkeyRegistered = registerCombination(kShowHideHotkeyId, m_settings.shortcutKeys());
}

void HotkeyManager::registerClipboardHotkey()
{
    // The flag is left as it is here; when settingsChanged calls this, unregisterHotkeys has
    // already cleared it.
    if (!m_settings.clipboardEnabled())
        return;
    m_clipboardHotkeyRegistered = registerCombination(kClipboardHotkeyId, m_settings.clipboardShortcutKeys());
}

void HotkeyManager::unregisterHotkeys()
{
    // The flags keep an id that is not registered from being released, so a second call in a row
    // does nothing.
    if (m_hotkeyRegistered) {
        m_hotkeys.unregisterHotkey(kShowHideHotkeyId);
        m_hotkeyRegistered = false;
    }
    if (m_clipboardHotkeyRegistered) {
        m_hotkeys.unregisterHotkey(kClipboardHotkeyId);
        m_clipboardHotkeyRegistered = false;
    }
}

void HotkeyManager::settingsChanged()
{
    // Releasing comes first because it goes by the flags of the old registration. Registering
    // first would overwrite them, and a shortcut just removed from the settings would stay
    // grabbed.
    unregisterHotkeys();
    if (!m_suspended) {
        registerHotkey();
        registerClipboardHotkey();
        updateModifierMonitor();
    }
    Q_EMIT bindingsChanged();
}

HotkeyBinding HotkeyManager::binding(Setting keys) const
{
    return m_hotkeys.binding(keys == Setting::clipboardShortcutKeys ? kClipboardHotkeyId : kShowHideHotkeyId);
}

void HotkeyManager::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    settingsChanged();
    // settingsChanged leaves the monitor alone while suspended, so it is switched off here; on
    // resuming, settingsChanged has already brought it up to date.
    if (suspended)
        updateModifierMonitor();
}

void HotkeyManager::updateModifierMonitor()
{
    // Listening to the keys of the whole desktop only while a triple tap could fire.
    const bool wanted = !m_suspended
                        && (isTripleTap(m_settings.shortcutKeys())
                            || (m_settings.clipboardEnabled() && isTripleTap(m_settings.clipboardShortcutKeys())));
    // Acts only on a change, so a change to an unrelated setting does not lose the taps counted so
    // far. When the monitor is switched, the count is cleared and earlier taps cannot complete a
    // later triple.
    if (wanted != m_modifierTaps.isEnabled()) {
        m_modifierTaps.setEnabled(wanted);
        m_taps.reset();
    }
}

void HotkeyManager::performHotkeyAction(quint32 id)
{
    // The action is looked up when the posted call runs, so one that setActions replaced in the
    // meantime is not used any more.
    const std::function<void()> &action = id == kClipboardHotkeyId ? m_actions.toggleClipboardTab
                                                                    : m_actions.toggleEditorWindow;
    if (action)
        action();
}

void HotkeyManager::handleModifierPress(std::uint16_t keyCode, std::uint64_t modifierFlags)
{
    // A press without a tap name is not counted at all, and the shortcuts are compared only once
    // the detector answers true.
    const std::optional<QString> name = tapModifierName(keyCode, modifierFlags & ShortcutKeys::kDeviceIndependentMask);
    if (!name || !m_taps.press(*name))
        return;
    QString sidelessName = *name;
    sidelessName.remove(QStringLiteral("left-")).remove(QStringLiteral("right-"));

    // The show/hide shortcut is tried first, so it wins when both are set to the same modifier.
    if (isTripleTapOf(m_settings.shortcutKeys(), *name, sidelessName)) {
        post([this] { performHotkeyAction(kShowHideHotkeyId); });
    } else if (m_settings.clipboardEnabled() && isTripleTapOf(m_settings.clipboardShortcutKeys(), *name, sidelessName)) {
        post([this] { performHotkeyAction(kClipboardHotkeyId); });
    }
}

void HotkeyManager::post(const std::function<void()> &action)
{
    m_scheduler.after(Seconds(0), this, action);
}

} // namespace quillet
