#pragma once

#include <memory>

namespace quillet {

class ActiveWindowTracker;
class GlobalHotkeyBackend;
class ModifierTapMonitor;

// The window-system pieces for the session the application runs in: the X11 ones in an X11
// session, and stand-ins that do nothing elsewhere (Wayland), after saying so once in the log.
// Call after the QGuiApplication exists.
namespace desktop {

std::unique_ptr<GlobalHotkeyBackend> createHotkeyBackend();
std::unique_ptr<ModifierTapMonitor> createModifierTapMonitor();
std::unique_ptr<ActiveWindowTracker> createActiveWindowTracker();

} // namespace desktop

} // namespace quillet
