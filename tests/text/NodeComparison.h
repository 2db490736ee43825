#pragma once

#include <QString>
#include <QTemporaryDir>

namespace quillet::test {

// Comparing the application's script host with the same files under node.

// Copies a compiled-in resource to a file node can read; empty when there is no such resource.
QString extractResource(const QTemporaryDir &folder, const char *resource);
// The node executable on the PATH ("node" or Debian's older "nodejs"); empty when there is none.
QString nodeExecutable();

} // namespace quillet::test
