#pragma once

#include "platform/files/ScopedFileAccess.h"

#include <QList>

namespace quillet::test {

// Records starts and stops of file access; can refuse to start.
class FakeFileAccess final : public ScopedFileAccess
{
public:
    bool startAccessing(const QUrl &url) override
    {
        started.append(url);
        return grant;
    }
    void stopAccessing(const QUrl &url) override { stopped.append(url); }

    bool grant = true;
    QList<QUrl> started;
    QList<QUrl> stopped;
};

} // namespace quillet::test
