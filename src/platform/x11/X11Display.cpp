#include "platform/x11/X11Display.h"

#include <QGuiApplication>

#include <cstdlib>

namespace quillet {

std::optional<X11Display> X11Display::fromApplication()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return std::nullopt;
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t root = defaultRoot(connection);
    if (root == XCB_WINDOW_NONE)
        return std::nullopt;
    return X11Display{connection, root};
}

xcb_window_t X11Display::defaultRoot(xcb_connection_t *connection)
{
    // Qt connects to the screen that $DISPLAY names, so parse it the same way.
    int screenNumber = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screenNumber))
        std::free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber)
            return it.data->root;
    }
    return XCB_WINDOW_NONE;
}

bool X11Display::hasFocusWithin(xcb_window_t window) const
{
    xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    xcb_window_t current = focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
    std::free(focus);
    // The focus may sit on a child of the window (a window manager's frame holds the window
    // itself): walk up to the root.
    while (current != XCB_WINDOW_NONE && current != XCB_INPUT_FOCUS_POINTER_ROOT && current != root) {
        if (current == window)
            return true;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr);
        current = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
        std::free(tree);
    }
    return false;
}

} // namespace quillet
