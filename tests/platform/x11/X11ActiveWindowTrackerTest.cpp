#include "platform/x11/X11ActiveWindowTracker.h"

#include "platform/x11/X11EventFilter.h"
#include "support/TestSupport.h"
#include "support/X11TestFixture.h"

#include <QWindow>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quillet;

namespace {

// The test client plays the window manager: it keeps _NET_CLIENT_LIST and _NET_ACTIVE_WINDOW.
class X11ActiveWindowTrackerTest : public test::X11TestFixture
{
protected:
    void SetUp() override
    {
        X11TestFixture::SetUp();
        if (HasFatalFailure())
            return;
        wm.setRootWindowList("_NET_CLIENT_LIST", {});
        wm.setRootWindowList("_NET_ACTIVE_WINDOW", {XCB_WINDOW_NONE});
        settle();
        tracker = std::make_unique<X11ActiveWindowTracker>(*display);
        QObject::connect(tracker.get(), &ActiveWindowTracker::applicationActivated, tracker.get(),
                         [this](const QString &id) { events.append(QStringLiteral("activated ") + id); });
        QObject::connect(tracker.get(), &ActiveWindowTracker::applicationTerminated, tracker.get(),
                         [this](const QString &id) { events.append(QStringLiteral("terminated ") + id); });
    }

    void activate(xcb_window_t window)
    {
        wm.setRootWindowList("_NET_ACTIVE_WINDOW", {window});
        settle();
    }
    void setClients(const std::vector<xcb_window_t> &windows)
    {
        wm.setRootWindowList("_NET_CLIENT_LIST", windows);
        settle();
    }

    // Waits until this process has handled every event of the changes so far: the events of
    // one connection come in order, so once a marker property's change arrived, so did they.
    void settle()
    {
        const xcb_window_t marker = ++markers;
        wm.setRootWindowList("QUILLET_TEST_MARKER", {marker});
        ASSERT_TRUE(test::waitUntil([&] { return markerSeen == marker; }));
    }

    struct Windows
    {
        xcb_window_t browser, paint1, paint2; // two applications, one with two windows
        xcb_window_t anonymous;               // names no application
        xcb_window_t samePid;                 // belongs to this process
    };
    Windows createWindows()
    {
        return {wm.createWindow(QByteArrayLiteral("navigator\0Firefox\0"), 4242),
                wm.createWindow(QByteArrayLiteral("gimp\0Gimp\0"), 4343),
                wm.createWindow(QByteArrayLiteral("gimp\0Gimp\0"), 4343), wm.createWindow({}, std::nullopt),
                wm.createWindow(QByteArrayLiteral("helper\0Helper\0"), std::uint32_t(::getpid()))};
    }

    std::string eventText() const { return events.join(QStringLiteral(", ")).toStdString(); }

    // The second client plays the window manager here.
    test::X11TestClient &wm = user;
    xcb_window_t markers = 0;
    xcb_window_t markerSeen = 0;
    const xcb_atom_t markerAtom = wm.atom("QUILLET_TEST_MARKER");
    X11EventFilter markerFilter{[this](const xcb_generic_event_t *event) {
        if (X11EventFilter::typeOf(event) == XCB_PROPERTY_NOTIFY
            && reinterpret_cast<const xcb_property_notify_event_t *>(event)->atom == markerAtom)
            ++markerSeen;
        return false;
    }};
    std::unique_ptr<X11ActiveWindowTracker> tracker;
    QStringList events;
};

} // namespace

TEST_F(X11ActiveWindowTrackerTest, ReportsEachOtherApplicationThatBecomesActive)
{
    const auto [browser, paint1, paint2, anonymous, samePid] = createWindows();
    QWindow own;
    own.create();
    setClients({browser, paint1, paint2, anonymous, samePid, xcb_window_t(own.winId())});

    activate(browser);
    activate(paint1);
    EXPECT_EQ(eventText(), "activated Firefox, activated Gimp");

    // Another window of the same application, a window that names no application, the
    // desktop and windows of this process are no news.
    activate(paint2);
    activate(anonymous);
    activate(XCB_WINDOW_NONE);
    activate(samePid);
    EXPECT_EQ(eventText(), "activated Firefox, activated Gimp");

    // After this application itself was active, the same other application counts again.
    activate(xcb_window_t(own.winId()));
    activate(paint1);
    EXPECT_EQ(eventText(), "activated Firefox, activated Gimp, activated Gimp");
}

TEST_F(X11ActiveWindowTrackerTest, AnApplicationTerminatesWithItsLastWindow)
{
    const auto [browser, paint1, paint2, anonymous, samePid] = createWindows();
    setClients({browser, paint1, paint2, anonymous, samePid});

    setClients({browser, paint1, anonymous, samePid});
    setClients({browser, paint1});
    EXPECT_EQ(eventText(), "");
    setClients({browser});
    EXPECT_EQ(eventText(), "terminated Gimp");
    setClients({});
    EXPECT_EQ(eventText(), "terminated Gimp, terminated Firefox");
}

TEST_F(X11ActiveWindowTrackerTest, WindowsThatOpenLaterAreKnownToo)
{
    const xcb_window_t editor = wm.createWindow(QByteArrayLiteral("kate\0kate\0"), 5000);
    setClients({editor});
    activate(editor);
    // A class without an instance name still names the application.
    const xcb_window_t terminal = wm.createWindow(QByteArrayLiteral("\0XTerm\0"), 5001);
    setClients({editor, terminal});
    activate(terminal);
    setClients({editor});
    EXPECT_EQ(eventText(), "activated kate, activated XTerm, terminated XTerm");
}

// Pasting goes back to the window the user left for ours: the last active window of another
// application, also one that names no application; never one of ours, nor the desktop.
TEST_F(X11ActiveWindowTrackerTest, RemembersTheLastWindowOfAnotherApplication)
{
    const auto [browser, paint1, paint2, anonymous, samePid] = createWindows();
    QWindow own;
    own.create();
    setClients({browser, paint1, paint2, anonymous, samePid, xcb_window_t(own.winId())});
    EXPECT_EQ(tracker->lastOtherWindow(), XCB_WINDOW_NONE);

    activate(paint1);
    activate(paint2);
    EXPECT_EQ(tracker->lastOtherWindow(), paint2) << "the window, not the application's first";
    activate(xcb_window_t(own.winId()));
    activate(samePid);
    activate(XCB_WINDOW_NONE);
    EXPECT_EQ(tracker->lastOtherWindow(), paint2);
    activate(anonymous);
    EXPECT_EQ(tracker->lastOtherWindow(), anonymous);
}
