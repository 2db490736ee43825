#pragma once

#include <QUrl>

namespace quillet {

// Access to a file the user chose, started when its tab opens or is restored and stopped when
// the tab closes. The calls always come in pairs, so a platform that grants access per file can
// sit behind this seam; on Linux nothing needs granting and the shared instance only says yes.
class ScopedFileAccess
{
public:
    ScopedFileAccess() = default;
    ScopedFileAccess(const ScopedFileAccess &) = delete;
    ScopedFileAccess &operator=(const ScopedFileAccess &) = delete;
    virtual ~ScopedFileAccess() = default;

    // True when access was started and must be stopped later.
    virtual bool startAccessing(const QUrl &url) = 0;
    virtual void stopAccessing(const QUrl &url) = 0;

    static ScopedFileAccess &shared();
};

} // namespace quillet
