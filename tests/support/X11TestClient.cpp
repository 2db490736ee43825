/*
 * Plays the user and other applications on an X server, over an xcb connection separate from Qt's.
 * Keys, clicks and drags go in as XTest events, while other methods read windows and pixels, grab
 * keys, change the keyboard mapping and create windows with chosen properties. Many of them end in
 * sync(), so that the server has processed their requests before the test looks at the result.
 * Keysyms are translated through m_symbols, a cached table that has to be rebuilt after a remap.
 */
#include "support/X11TestClient.h"

#include "platform/x11/X11Display.h"

#include <QScreen>
#include <QWidget>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quillet::test {

X11TestClient::X11TestClient()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, and that object still has to be released.
    // m_connection is assigned only after this check.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen that the display name chose: for ":0.1" the number is 1 and the iterator
    // moves once.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    m_symbols = xcb_key_symbols_alloc(connection);
}

X11TestClient::~X11TestClient()
{
    // The symbol table uses the connection, so it is freed first.
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_keycode_t X11TestClient::keycode(xcb_keysym_t keysym) const
{
    // The list is allocated for the caller and may name several keycodes; the first is taken. A
    // keysym on no key gives no list, and the answer is 0.
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    return code;
}

void X11TestClient::pressKeycode(xcb_keycode_t keycode)
{
    // The server's auto-repeat is a release and a press within the same millisecond, so a
    // press right after a release waits for the next one, as a person's always does. XTest
    // delays the event in the server itself.
    const std::uint32_t delayMilliseconds = m_lastWasRelease ? 1 : 0;
    xcb_test_fake_input(m_connection, XCB_KEY_PRESS, keycode, delayMilliseconds, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_flush(m_connection);
    m_lastWasRelease = false;
}

void X11TestClient::releaseKeycode(xcb_keycode_t keycode)
{
    // For XTest this field is a delay, and XCB_CURRENT_TIME is 0, so the release comes at once.
    // Two taps in a row thus give press, release, a press 1 ms later, release.
    xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_flush(m_connection);
    m_lastWasRelease = true;
}

void X11TestClient::tap(xcb_keysym_t keysym)
{
    press(keysym);
    release(keysym);
}

void X11TestClient::typeCombination(std::initializer_list<xcb_keysym_t> modifiers, xcb_keysym_t key)
{
    typeCombination(std::vector<xcb_keysym_t>(modifiers), key);
}

void X11TestClient::typeCombination(const std::vector<xcb_keysym_t> &modifiers, xcb_keysym_t key)
{
    for (xcb_keysym_t modifier : modifiers)
        press(modifier);
    tap(key);
    // Lets go in reverse order, so the modifier pressed first is held the longest.
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
        release(*it);
    sync();
}

void X11TestClient::sync()
{
    // The focus itself is of no interest. The server handles a connection's requests in order, so
    // a reply to this one means that the earlier ones, delayed XTest events included, are done.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void X11TestClient::click(int x, int y, std::uint8_t button)
{
    // Detail 0 makes the motion absolute, in pixels of the root window. The pointer must be in
    // place before the press, which goes to whatever lies under it.
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, button, 1, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, button, 1, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_flush(m_connection);
    sync();
}

void X11TestClient::click(const QWidget &widget, QPoint point, std::uint8_t button)
{
    const QPoint at = rootPoint(widget, point);
    click(at.x(), at.y(), button);
}

QPoint X11TestClient::rootPoint(const QWidget &widget, QPoint point)
{
    const QScreen *screen = widget.screen();
    const QPoint global = widget.mapToGlobal(point);
    if (!screen)
        return global;
    // Qt keeps a screen's top-left corner in the server's coordinates and scales from there.
    const QPoint origin = screen->geometry().topLeft();
    // With a screen origin of (1920, 0) and a ratio of 2, the global point (2020, 50) lies (100,
    // 50) into the screen and becomes (2120, 100).
    return origin + (global - origin) * screen->devicePixelRatio();
}

void X11TestClient::drag(QPoint from, QPoint to, std::uint8_t button)
{
    constexpr int kSteps = 10;
    // The server spaces the events (the time of each is a delay), so that the receiving
    // application sees a hand's pace rather than one burst.
    constexpr std::uint32_t kDelayMs = 20;
    const auto moveTo = [this](QPoint point) {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, kDelayMs, m_root, static_cast<std::int16_t>(point.x()),
                            static_cast<std::int16_t>(point.y()), 0);
    };
    moveTo(from);
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, button, kDelayMs, XCB_WINDOW_NONE, 0, 0, 0);
    // Multiplying before dividing keeps rounding from adding up: a distance of 103 gives 10, 21,
    // 31 and so on to exactly 103, while dividing first would stop at 100.
    for (int step = 1; step <= kSteps; ++step)
        moveTo(from + (to - from) * step / kSteps);
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, button, kDelayMs, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_flush(m_connection);
    // Thirteen events of 20 ms each take about 260 ms in the server, and this waits for them to
    // pass.
    sync();
}

std::optional<X11TestClient::Frame> X11TestClient::viewableWindowOf(std::uint32_t pid)
{
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
    if (!tree)
        return std::nullopt;
    std::optional<Frame> found;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    // Looks at direct children of the root, so a window that a window manager has placed inside a
    // frame is not itself examined. The search goes on past windows that match the pid but are not
    // viewable.
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        const xcb_window_t window = children[i];
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        // One 32-bit value is 4 bytes; a window without the property answers with length 0. The
        // length test must come before the read.
        const bool ours = property && xcb_get_property_value_length(property) == 4
                          && *static_cast<std::uint32_t *>(xcb_get_property_value(property)) == pid;
        std::free(property);
        if (!ours)
            continue;
        if (isViewable(window))
            found = frameOf(window);
    }
    std::free(tree);
    return found;
}

bool X11TestClient::isViewable(xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    // Viewable means that the window and its ancestors are mapped, which is more than the window
    // being mapped itself.
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

std::optional<std::uint32_t> X11TestClient::pixelAt(int x, int y)
{
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 1, 1, ~0u),
        nullptr);
    std::optional<std::uint32_t> colour;
    // A 24-bit screen keeps a pixel in 32 bits, blue first.
    if (image && xcb_get_image_data_length(image) >= 4) {
        const std::uint8_t *data = xcb_get_image_data(image);
        // The bytes 0x30, 0x20, 0x10 become 0x102030; the fourth is padding and is left out.
        colour = (std::uint32_t(data[2]) << 16) | (std::uint32_t(data[1]) << 8) | data[0];
    }
    std::free(image);
    return colour;
}

std::optional<X11TestClient::Frame> X11TestClient::frameOf(xcb_window_t window)
{
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
    // The geometry's own x and y are relative to the parent, so the window's corner (0, 0) is
    // translated to the root instead. If the window vanishes between the two requests, a reply is
    // missing and no frame is returned.
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
    std::optional<Frame> frame;
    if (geometry && origin)
        frame = Frame{origin->dst_x, origin->dst_y, geometry->width, geometry->height, window};
    std::free(geometry);
    std::free(origin);
    return frame;
}

bool X11TestClient::grabKey(xcb_keycode_t keycode, std::uint16_t modifiers)
{
    const auto cookie =
        xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Waits for the server's verdict. Another client holding the same combination makes the grab
    // fail with an error; no error means the grab is ours.
    xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
    std::free(error);
    return error == nullptr;
}

void X11TestClient::ungrabKey(xcb_keycode_t keycode, std::uint16_t modifiers)
{
    xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
    sync();
}

bool X11TestClient::isGrabbedElsewhere(xcb_keycode_t keycode, std::uint16_t modifiers)
{
    // Tests by taking the grab and giving it back. A grab that this client already holds on the
    // combination is taken again without error and then released, so the test would lose it.
    if (!grabKey(keycode, modifiers))
        return true;
    ungrabKey(keycode, modifiers);
    return false;
}

void X11TestClient::remapKeycode(xcb_keycode_t keycode, const std::vector<xcb_keysym_t> &keysyms)
{
    // Every keycode has the same number of columns; fill the unused ones with NoSymbol.
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, 1), nullptr);
    const std::uint8_t columns = mapping ? mapping->keysyms_per_keycode : 1;
    std::free(mapping);
    // With 7 columns and 2 keysyms, the last 5 stay NoSymbol; keysyms beyond the number of columns
    // are dropped.
    std::vector<xcb_keysym_t> row(columns, XCB_NO_SYMBOL);
    std::copy_n(keysyms.begin(), std::min<std::size_t>(keysyms.size(), columns), row.begin());
    xcb_change_keyboard_mapping(m_connection, 1, keycode, columns, row.data());
    sync();
    // The old table still holds the mapping from before the change, and keycode() would go on
    // answering from it.
    xcb_key_symbols_free(m_symbols);
    m_symbols = xcb_key_symbols_alloc(m_connection);
}

xcb_keycode_t X11TestClient::unusedKeycode()
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    // Searches from the highest keycode down and takes one whose first four columns are empty. The
    // answer 0 means none was found, as X keycodes start at 8.
    for (int code = setup->max_keycode; code >= setup->min_keycode; --code) {
        bool empty = true;
        for (int column = 0; column < 4 && empty; ++column)
            empty = xcb_key_symbols_get_keysym(m_symbols, static_cast<xcb_keycode_t>(code), column) == XCB_NO_SYMBOL;
        if (empty)
            return static_cast<xcb_keycode_t>(code);
    }
    return 0;
}

xcb_atom_t X11TestClient::atom(const char *name) const
{
    // The 0 asks the server to create the atom if it does not exist yet, so a name that no client
    // has used still gets one.
    const auto cookie = xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

xcb_window_t X11TestClient::createWindow(const QByteArray &instanceAndClass, std::optional<std::uint32_t> pid)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    // The window is not mapped here, so viewableWindowOf passes over it even when its pid matches.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (!instanceAndClass.isEmpty()) {
        // WM_CLASS holds two strings, each ended by a zero byte. The length comes from the array's
        // size, so the zero between them is kept; the caller supplies both.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(instanceAndClass.size()), instanceAndClass.constData());
    }
    if (pid) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &*pid);
    }
    sync();
    return window;
}

void X11TestClient::setRootWindowList(const char *property, const std::vector<xcb_window_t> &windows)
{
    // Replaces the whole list; an empty vector leaves the property present with no entries.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom(property), XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(windows.size()), windows.data());
    sync();
}

bool X11TestClient::hasInputFocus(xcb_window_t window)
{
    return X11Display{m_connection, m_root}.hasFocusWithin(window);
}

} // namespace quillet::test
