#pragma once

#include <QByteArray>
#include <QPoint>

#include <xcb/xcb.h>

#include <initializer_list>
#include <optional>
#include <vector>

typedef struct _XCBKeySymbols xcb_key_symbols_t;
class QWidget;

namespace quillet::test {

// A second client of the test's X server, standing for the user and for other programs: it
// types keys through XTest, holds key grabs, and plays the window manager's part by setting
// properties of the root window.
class X11TestClient final
{
public:
    X11TestClient();
    ~X11TestClient();
    X11TestClient(const X11TestClient &) = delete;
    X11TestClient &operator=(const X11TestClient &) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    // The first keycode of the keysym in the server's mapping, 0 when none.
    xcb_keycode_t keycode(xcb_keysym_t keysym) const;
    void press(xcb_keysym_t keysym) { pressKeycode(keycode(keysym)); }
    void release(xcb_keysym_t keysym) { releaseKeycode(keycode(keysym)); }
    void pressKeycode(xcb_keycode_t keycode);
    void releaseKeycode(xcb_keycode_t keycode);
    void tap(xcb_keysym_t keysym);
    // Holds the modifiers, taps the key and lets the modifiers go, as a person would.
    void typeCombination(std::initializer_list<xcb_keysym_t> modifiers, xcb_keysym_t key);
    void typeCombination(const std::vector<xcb_keysym_t> &modifiers, xcb_keysym_t key);
    // Waits until the server has handled everything this client sent.
    void sync();
    // Moves the pointer to the point of the root window and clicks the button there.
    void click(int x, int y, std::uint8_t button = 1);
    // Clicks the point of the widget (in the widget's coordinates) where the screen shows it.
    void click(const QWidget &widget, QPoint point, std::uint8_t button = 1);
    // The point of the root window where the screen shows the point of the widget: at a font
    // DPI above 96, Qt scales its windows by the screen's device pixel ratio, and its global
    // coordinates are no longer the X server's.
    static QPoint rootPoint(const QWidget &widget, QPoint point);
    // Presses the button at one point of the root window, moves the pointer to another in
    // steps and lets the button go there, as a person drags.
    void drag(QPoint from, QPoint to, std::uint8_t button = 1);

    // The frame of a viewable top-level window whose _NET_WM_PID is the process, in root
    // coordinates (x, y, width, height); none while the process shows no window.
    struct Frame
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        xcb_window_t window = XCB_WINDOW_NONE;
    };
    std::optional<Frame> viewableWindowOf(std::uint32_t pid);
    // Whether the window exists and is mapped with all its ancestors.
    bool isViewable(xcb_window_t window);
    // The colour (0xRRGGBB) that the screen shows at the point of the root window.
    std::optional<std::uint32_t> pixelAt(int x, int y);
    // The frame of a window in root coordinates.
    std::optional<Frame> frameOf(xcb_window_t window);
    // Whether the keyboard's focus is on the window or inside it: keys typed now reach it.
    bool hasInputFocus(xcb_window_t window);

    // Grabs the key on the root window as another program would; false when that failed.
    bool grabKey(xcb_keycode_t keycode, std::uint16_t modifiers);
    void ungrabKey(xcb_keycode_t keycode, std::uint16_t modifiers);
    // Whether some other client holds a grab of the key with exactly these modifiers.
    bool isGrabbedElsewhere(xcb_keycode_t keycode, std::uint16_t modifiers);

    // Gives the keycode these keysyms (an empty list clears it), as xmodmap would.
    void remapKeycode(xcb_keycode_t keycode, const std::vector<xcb_keysym_t> &keysyms);
    // A keycode with no keysym at all, 0 when the mapping has none.
    xcb_keycode_t unusedKeycode();

    // A window with WM_CLASS "instance\0class\0" (none when empty) and _NET_WM_PID.
    xcb_window_t createWindow(const QByteArray &instanceAndClass, std::optional<std::uint32_t> pid);
    void setRootWindowList(const char *property, const std::vector<xcb_window_t> &windows);
    xcb_atom_t atom(const char *name) const;

private:

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_key_symbols_t *m_symbols = nullptr;
    bool m_lastWasRelease = false;
};

} // namespace quillet::test
