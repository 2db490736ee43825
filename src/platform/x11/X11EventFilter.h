#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <functional>

namespace quillet {

// Hands every X event that Qt reads to a function before Qt handles it. The function answers
// true to keep Qt from seeing the event. Installed while the object lives.
class X11EventFilter final : public QAbstractNativeEventFilter
{
public:
    using Handler = std::function<bool(const xcb_generic_event_t *event)>;

    explicit X11EventFilter(Handler handler);
    ~X11EventFilter() override;
    X11EventFilter(const X11EventFilter &) = delete;
    X11EventFilter &operator=(const X11EventFilter &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // The event's type without the "sent by a client" bit.
    static std::uint8_t typeOf(const xcb_generic_event_t *event) { return event->response_type & 0x7f; }

private:
    Handler m_handler;
};

} // namespace quillet
