/*
 * Puts work off through the event loop: by a zero timer for a window that is hidden or already
 * exposed, otherwise through an object that filters the window's events and deletes itself once
 * the work has run.
 */
#include "app/FirstFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace quillet {

void FirstFrame::whenShown(QWidget *window, std::function<void()> work)
{
    QWindow *handle = window && window->isVisible() ? window->windowHandle() : nullptr;
    if (!handle || handle->isExposed()) {
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
        return;
    }
    // The window's handle owns this object, so the work is dropped if the handle is destroyed
    // first.
    new FirstFrame(handle, std::move(work));
}

FirstFrame::FirstFrame(QWindow *window, std::function<void()> work) : QObject(window), m_work(std::move(work))
{
    window->installEventFilter(this);
    QTimer::singleShot(kLongest, this, [this] { finish(); });
}

bool FirstFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The window draws itself while it handles the expose; the work comes after that.
    if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { finish(); });
    }
    return false;
}

void FirstFrame::finish()
{
    // Both the expose and the longest wait can lead here; the work is taken out before it runs, so
    // it runs once.
    if (m_work)
        std::exchange(m_work, {})();
    deleteLater();
}

} // namespace quillet
