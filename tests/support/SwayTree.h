#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillet::test {

// What a program run to its end printed (such as swaymsg or wl-paste); empty when it took
// longer than 10 s.
QByteArray outputOf(const QString &program, const QStringList &arguments);

// The window tree of the test's headless sway (scripts/sway-test-session.sh), as swaymsg gives it.
QJsonObject swayTree();
// The title of the window that has the keyboard focus there, when it is one of the process
// (when one is given); "" otherwise.
QString focusedWindowTitle(std::optional<qint64> pid = std::nullopt);

} // namespace quillet::test
