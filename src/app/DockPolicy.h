#pragma once

namespace quillet {

// Whether the editor window has an entry in the taskbar. The "showInDock" setting decides,
// except on a desktop without a tray (plain GNOME, a bare X server): there the taskbar entry is
// the only way back to a hidden window other than the hotkey, so the window always keeps it.
struct DockPolicy
{
    static constexpr bool showsTaskbarEntry(bool showInDock, bool trayAvailable)
    {
        return showInDock || !trayAvailable;
    }
};

} // namespace quillet
