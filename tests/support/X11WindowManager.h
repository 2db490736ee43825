#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>

#include <xcb/xcb.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <vector>

namespace quillet::test {

class X11TestClient;

// A real window manager with focus-stealing prevention (metacity) on the test's X server, and
// another application in its own process that the user types into, as on a desktop in use.
// Both end with the object.
class X11WindowManager final
{
public:
    explicit X11WindowManager(X11TestClient &user);
    ~X11WindowManager();
    X11WindowManager(const X11WindowManager &) = delete;
    X11WindowManager &operator=(const X11WindowManager &) = delete;

    // Starts the window manager and waits until it manages the screen.
    bool start();
    // Stops the window manager where it is, as a busy machine holds it back, and lets it go on:
    // meanwhile the X server goes on serving every other client.
    void pause();
    void resume();
    // Starts the other application, waits until the window manager made it the active window
    // and types the text into it, waiting until it arrived there.
    bool typeIntoOtherApplication(const QByteArray &text);
    // Waits until the other application's text field holds exactly the text (it prints its
    // text at every change), whoever typed or pasted it there.
    bool otherApplicationReads(const QByteArray &text, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The window manager's idea of the active window and of the current desktop.
    std::optional<xcb_window_t> activeWindow() const;
    std::optional<std::uint32_t> currentDesktop() const;
    std::optional<std::uint32_t> desktopOf(xcb_window_t window) const;
    // Switches to another desktop, as a pager does, and waits until the window manager did.
    bool switchToDesktop(std::uint32_t desktop);
    // The process of the active window; none while no window is active.
    std::optional<std::uint32_t> activeProcess() const;
    // Whether the window manager manages a window of the process (shown, on any desktop).
    bool managesWindowOf(std::uint32_t pid) const;

    // The X server's time now, as a launcher stamps its startup ids.
    std::uint32_t serverTime();
    // Collects startup-notification messages from now on; the complete ones arrived so far.
    void listenForStartupMessages();
    QList<QByteArray> startupMessages();

    // What the window manager and clients say about a window.
    static xcb_window_t transientFor(xcb_connection_t *connection, xcb_window_t window);
    static std::vector<xcb_atom_t> netWmState(xcb_connection_t *connection, xcb_window_t window);
    // The windows the window manager manages (_NET_CLIENT_LIST), oldest first, as a taskbar
    // lists them.
    static std::vector<xcb_window_t> clientList(xcb_connection_t *connection, xcb_window_t root);
    // Those of them whose _NET_WM_PID is the process.
    static std::vector<xcb_window_t> clientsOf(xcb_connection_t *connection, xcb_window_t root, std::uint32_t pid);

private:
    std::optional<std::uint32_t> readCardinal(xcb_window_t window, const char *property) const;
    void sendToWindowManager(xcb_window_t window, const char *type, std::initializer_list<std::uint32_t> data);
    void takeEvent(xcb_generic_event_t *event);

    X11TestClient &m_user;
    QProcess m_windowManager;
    QProcess m_otherApplication;
    xcb_window_t m_otherWindow = XCB_WINDOW_NONE;
    QByteArray m_otherOutput;
    xcb_window_t m_timeWindow = XCB_WINDOW_NONE;
    std::optional<std::uint32_t> m_lastPropertyTime;
    QByteArray m_startupMessage;
    QList<QByteArray> m_startupMessages;
};

} // namespace quillet::test
