#pragma once

#include <QString>

#include <functional>

namespace quillet {

// Where Qt can open no display (none is named, or the one named is not there), making the
// application object ends the process: Qt explains over several lines, one for each platform
// it tried, and aborts. While a guard is armed, that end is Quillet's own instead: the line
// given on the standard error, the function given, then the exit status given. The lines that
// Qt logs meanwhile are held back: they are dropped when no display can be opened, and passed
// on in order when the guard is disarmed.
//
// Arm it just before the application object is made and disarm it right after. One guard at a
// time; main thread only.
class NoDisplayGuard final
{
public:
    NoDisplayGuard(QString line, int status, std::function<void()> beforeEnd = {});
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard &) = delete;
    NoDisplayGuard &operator=(const NoDisplayGuard &) = delete;

    // Stops watching and passes the lines held back on; the destructor does it too.
    void disarm();

    // Whether a message of Qt's is its fatal one that no display could be opened ("no Qt
    // platform plugin could be initialized").
    static bool isNoDisplayMessage(const QString &message);

private:
    bool m_armed = true;
};

} // namespace quillet
