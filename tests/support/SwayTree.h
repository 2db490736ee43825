#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillet::test {

// What a program run to its end printed (such as swaymsg or wl-paste); empty when it took
// longer than 10 s.
QByteArray outputOf(const QString &program, const QStringList &arguments);

// Runs one command in the test's headless sway (scripts/sway-test-session.sh); "" when sway
// carried it out, else what went wrong.
QString swaymsg(const QString &command);
// The window tree of that sway, as swaymsg gives it.
QJsonObject swayTree();
// A rectangle of a node of that tree ("rect", or another such as "window_rect").
QRect swayRect(const QJsonObject &node, const char *name = "rect");
// A window's container with the title bar that sway lays above the window's rectangle.
QRect swayFrame(const QJsonObject &node);
// The rectangle of the session's output in that tree; an invalid one before sway lists it.
QRect swayOutput(const QJsonObject &tree);
// The title of the window that has the keyboard focus there, when it is one of the process
// (when one is given); "" otherwise.
QString focusedWindowTitle(std::optional<qint64> pid = std::nullopt);

// Qt's pixels as the compositor counts them: where the font DPI is 144, Qt scales its windows by
// 1.5 in a Wayland session, and a window of 426 of Qt's pixels is 639 of the compositor's.
int compositorPixels(int qtPixels);
// Gives the session's output the size, in Qt's pixels, and waits until Qt has taken it in;
// answers whether it has.
bool resizeOutput(QSize qtPixels);

} // namespace quillet::test
