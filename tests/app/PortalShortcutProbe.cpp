// The global shortcuts of Quillet as its settings change while it runs, for the check under a
// desktop's real shortcut portal (kde-wayland-check.sh): registers the show/hide shortcut
// (Ctrl+Alt+K) alone, as at a start with no clipboard shortcut set, and once the desktop has
// answered, the clipboard shortcut (Ctrl+Alt+V), as when the user records it in the settings.
// Prints what the desktop answered for each, one line each ("clipboard Active Ctrl+Alt+V"), and
// exits with 0 when both are bound.
#include "app/HotkeyManager.h"
#include "model/ShortcutKeys.h"
#include "platform/portal/PortalHotkeyBackend.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>
#include <iterator>
#include <map>

using namespace quillet;

namespace {

const char *stateName(HotkeyBinding::State state)
{
    switch (state) {
    case HotkeyBinding::State::None: return "None";
    case HotkeyBinding::State::Active: return "Active";
    case HotkeyBinding::State::Pending: return "Pending";
    case HotkeyBinding::State::Taken: return "Taken";
    case HotkeyBinding::State::NoSuchKey: return "NoSuchKey";
    case HotkeyBinding::State::NoShortcuts: return "NoShortcuts";
    case HotkeyBinding::State::NotBound: return "NotBound";
    case HotkeyBinding::State::Refused: return "Refused";
    case HotkeyBinding::State::PortalGone: return "PortalGone";
    }
    return "?";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::map<quint32, PortalHotkeyBackend::Purpose> purposes = HotkeyManager::purposes();
    PortalHotkeyBackend hotkeys(QDBusConnection::sessionBus(), purposes);
    constexpr std::uint64_t controlAlt = ShortcutKeys::kControl | ShortcutKeys::kOption;
    const std::pair<quint32, std::uint16_t> steps[] = {{HotkeyManager::kShowHideHotkeyId, 40},
                                                        {HotkeyManager::kClipboardHotkeyId, 9}};
    std::size_t step = 0;
    bool allBound = true;
    const auto next = [&] {
        if (step == std::size(steps)) {
            QCoreApplication::exit(allBound ? 0 : 1);
            return;
        }
        const auto [id, keyCode] = steps[step];
        if (!hotkeys.registerHotkey(id, keyCode, controlAlt))
            QCoreApplication::exit(2);
    };
    QObject::connect(&hotkeys, &GlobalHotkeyBackend::bindingChanged, &app, [&](quint32 id) {
        if (step == std::size(steps) || id != steps[step].first)
            return;
        const HotkeyBinding binding = hotkeys.binding(id);
        if (binding.state == HotkeyBinding::State::Pending)
            return;
        std::printf("%s %s %s\n", qPrintable(purposes.at(id).shortcutId), stateName(binding.state),
                    qPrintable(binding.desktopKeys));
        std::fflush(stdout);
        allBound = allBound && binding.state == HotkeyBinding::State::Active;
        ++step;
        next();
    });
    next();
    return QCoreApplication::exec();
}
