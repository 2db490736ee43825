#pragma once

#include <QApplication>

namespace quillet {

// The application object. Quitting it never asks the windows whether they may close: Qt's own
// quit does, and gives up the whole quit when one of them declines (the settings window hides
// itself instead of closing), which left Quillet running after a SIGTERM or at the end of the
// session while such a window was open; and before the event loop runs (an alert at launch) it
// does nothing at all. Here the quit of the tray menu, of the session manager and of a signal
// all end the event loop, whatever is open.
class QuilletApplication final : public QApplication
{
    Q_OBJECT

public:
    QuilletApplication(int &argc, char **argv);

    // Ends the event loop, with the loop of every dialog running in it: their callers see them
    // dismissed. Before the event loop has started (an alert at launch), it ends the dialogs and
    // is remembered, for main to end the loop as soon as it runs.
    void end();
    // Whether end() was called.
    bool isEnding() const { return m_ending; }

protected:
    bool event(QEvent *event) override;

private:
    bool m_ending = false;
};

} // namespace quillet
