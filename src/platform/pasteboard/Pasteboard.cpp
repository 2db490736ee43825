/*
 * Picks the clipboard implementation for the whole process and hands out that one object. A
 * compositor that accepts a DataControlClient gets the data-control pasteboard; otherwise the Qt
 * clipboard serves, with a logged notice where it cannot see every copy.
 */
#include "platform/pasteboard/Pasteboard.h"

#include "platform/core/Log.h"
#include "platform/pasteboard/DataControlPasteboard.h"
#include "platform/pasteboard/SystemPasteboard.h"

#include <QGuiApplication>

namespace quillet {

namespace {

Pasteboard *createGeneral()
{
    // Also under XWayland: KWin gives X11 clients the clipboard only when one of them has the focus.
    if (std::unique_ptr<DataControlClient> client = DataControlClient::connect()) {
        qCInfo(lcDiagnostics, "[Clipboard] reading the clipboard through the compositor's %s",
               qUtf8Printable(client->protocolName()));
        return new DataControlPasteboard(std::move(client), qApp);
    }
    auto *pasteboard = new SystemPasteboard(qApp);
    if (!pasteboard->seesEveryCopy())
        qCInfo(lcDiagnostics,
               "[Clipboard] this Wayland compositor offers no clipboard-manager protocol (ext-data-control-v1 or "
               "zwlr-data-control-unstable-v1): only copies made while Quillet has the keyboard focus reach the "
               "history. On GNOME, run Quillet through XWayland (QT_QPA_PLATFORM=xcb) to record every copy.");
    return pasteboard;
}

} // namespace

Pasteboard &Pasteboard::general()
{
    // Built on the first call, which has to come after the application object exists: qApp is the
    // parent, so the reference is good only as long as the application.
    static Pasteboard *pasteboard = createGeneral();
    return *pasteboard;
}

} // namespace quillet
