#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace quillet::test {

// Runs the event loop until the condition holds or the time-out passes; answers the condition.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Runs the event loop for a while, for checks that something does not happen.
void processEventsFor(std::chrono::milliseconds duration);

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &content);
// The permission bits of a file or folder (0600, 0700, ...), or -1 when it does not exist.
int fileMode(const QString &path);

} // namespace quillet::test
