#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QWidget;
class QWindow;

namespace quillet {

// Runs work once a window's first frame is on the screen: after the window system first
// exposed it and the window has drawn itself. Work that the first frame does not need waits
// for this, so that it does not compete with it. A window that is not shown has no frame to
// wait for: the work then runs at the next turn of the event loop; one that is never exposed
// (left on another desktop) lets it run after `kLongest`.
class FirstFrame final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLongest{3000};

    static void whenShown(QWidget *window, std::function<void()> work);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FirstFrame(QWindow *window, std::function<void()> work);
    void finish();

    std::function<void()> m_work;
};

} // namespace quillet
