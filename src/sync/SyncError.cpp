/*
 * Judges a failure by its kind alone, and joins its two texts for the log.
 */
#include "sync/SyncError.h"

namespace quillet {

bool SyncError::isTransient() const
{
    switch (kind) {
    case Kind::NetworkUnavailable:
    case Kind::NetworkFailure:
    case Kind::ServiceUnavailable:
    case Kind::RequestRateLimited:
    case Kind::NotAuthenticated:
    case Kind::OperationCancelled:
    case Kind::ZoneBusy:
        return true;
    // A kind added later counts as lasting until it is listed above.
    default:
        return false;
    }
}

QString SyncError::logText() const
{
    // The joining text brings no full stop, so message must end with its own.
    return detail.isEmpty() ? message : message + QStringLiteral(" The server said: ") + detail;
}

bool SyncError::isAboutTheRecord() const
{
    // None of these is transient; QuotaExceeded, for one, fails both tests.
    return kind == Kind::ServerRecordChanged || kind == Kind::UnknownItem || kind == Kind::ZoneNotFound;
}

} // namespace quillet
