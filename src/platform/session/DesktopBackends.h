#pragma once

#include "platform/portal/PortalHotkeyBackend.h"

#include <map>
#include <memory>

namespace quillet {

class ActiveWindowTracker;
class FrontApplicationPaster;
class Scheduler;
class GlobalHotkeyBackend;
class ModifierTapMonitor;

// The window-system pieces for the session the application runs in: the X11 ones in an X11
// session; in a Wayland session the desktop's shortcut portal for global shortcuts where there
// is one, or may be one later (without X11 to fall back on); and stand-ins that do nothing
// elsewhere. The hotkey backend says in the log what the session allows.
// Call after the QGuiApplication exists.
namespace desktop {

// purposes: what each hotkey id does, for a desktop that shows it to the user (the portal).
std::unique_ptr<GlobalHotkeyBackend> createHotkeyBackend(std::map<quint32, PortalHotkeyBackend::Purpose> purposes);
std::unique_ptr<ModifierTapMonitor> createModifierTapMonitor();
// Whether triple taps of a modifier key can be told here: in an X11 session only, since a
// Wayland compositor gives no program the keys of another, and XWayland's X server sees only
// those typed into X11 applications.
bool canDetectModifierTaps();
std::unique_ptr<ActiveWindowTracker> createActiveWindowTracker();
// Goes back to the window that the tracker saw active before ours to paste there; in a
// Wayland session (XWayland included) and without X11, one that cannot paste.
std::unique_ptr<FrontApplicationPaster> createFrontApplicationPaster(const ActiveWindowTracker &tracker,
                                                                     Scheduler &scheduler);

} // namespace desktop

} // namespace quillet
