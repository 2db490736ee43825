/*
 * Passes each XCB event to the handler ahead of Qt, from construction until destruction.
 */
#include "platform/x11/X11EventFilter.h"

#include <QCoreApplication>

namespace quillet {

X11EventFilter::X11EventFilter(Handler handler)
    : m_handler(std::move(handler))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11EventFilter::~X11EventFilter()
{
    // At shutdown the application object may already be gone, and instance() is then null.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool X11EventFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    return m_handler(static_cast<const xcb_generic_event_t *>(message));
}

} // namespace quillet
