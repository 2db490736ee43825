#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace quillet {

// Which other application the user works in, and when an application goes away. An
// application is named by an identifier of the desktop's own (on X11 its window class, such as
// "firefox"); windows that do not name their application are not counted.
class ActiveWindowTracker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ActiveWindowTracker(const ActiveWindowTracker &) = delete;
    ActiveWindowTracker &operator=(const ActiveWindowTracker &) = delete;
    ~ActiveWindowTracker() override = default;

    // The window of another application that was active last, by the window system's id (an
    // X11 window); 0 when none is known. Windows that do not name their application count too.
    virtual std::uint32_t lastOtherWindow() const { return 0; }

Q_SIGNALS:
    // Another application became active. Not sent for this application's own windows, nor
    // while the focus moves between windows of the same application.
    void applicationActivated(const QString &applicationId);
    // The last window of another application went away: it quit.
    void applicationTerminated(const QString &applicationId);
};

} // namespace quillet
