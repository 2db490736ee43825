#pragma once

#include "platform/scheduling/Scheduler.h"
#include "sync/SyncRecord.h"

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace quillet {

// Why a call to the server, or one record of it, failed. The numbers are the codes written in
// log lines; they follow the record-sync service the design was made for.
struct SyncError
{
    enum class Kind {
        InternalError = 1,
        NetworkUnavailable = 3,  // no connection could be made
        NetworkFailure = 4,      // the connection broke during the call
        ServiceUnavailable = 6,  // the server answered that it cannot serve now
        RequestRateLimited = 7,  // try again after retryAfter
        NotAuthenticated = 9,    // no account, or the server refused it
        UnknownItem = 11,        // the record the save was based on is gone from the server
        InvalidArguments = 12,
        ServerRecordChanged = 14, // the change tag was stale or missing: serverRecord holds the server's version
        ServerRejectedRequest = 15,
        OperationCancelled = 20,
        ChangeTokenExpired = 21, // the server cannot place the token: fetch from the beginning
        ZoneBusy = 23,
        QuotaExceeded = 25,
        ZoneNotFound = 26,
    };

    Kind kind = Kind::InternalError;
    // For people: one sentence saying what is wrong and what to do, shown on the settings' sync
    // line and written in log lines. Never holds a password.
    QString message;
    // The server's or the client library's own words, for the log only: they may quote a
    // statement, which means nothing to the user.
    QString detail;
    // With ServerRecordChanged: the server's current version of the record.
    std::optional<SyncRecord> serverRecord;
    // With RequestRateLimited and ServiceUnavailable: how long the server asks to wait.
    std::optional<Seconds> retryAfter;

    int code() const { return static_cast<int>(kind); }
    // For a log line: the sentence, and what the server said after it.
    QString logText() const;
    // Failures of the connection or of a server that cannot serve now: they pass by themselves.
    bool isTransient() const;
    // The server's answer about the record itself: it holds another version, none, or no zone
    // for it. The delegate decides what follows. Every other failure says nothing against the
    // change: the engine keeps it and tries again later, with a growing wait.
    bool isAboutTheRecord() const;

    bool operator==(const SyncError &) const = default;
};

struct SyncDone
{
    bool operator==(const SyncDone &) const = default;
};

// A value or the error that stopped the call.
template <typename T>
class SyncResult
{
public:
    SyncResult(T value) : m_content(std::in_place_index<0>, std::move(value)) {}
    SyncResult(SyncError error) : m_content(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_content.index() == 0; }
    const T &value() const { return std::get<0>(m_content); }
    T &value() { return std::get<0>(m_content); }
    const SyncError &error() const { return std::get<1>(m_content); }

private:
    std::variant<T, SyncError> m_content;
};

// The result of a call that answers nothing but success or an error: return SyncDone{}.
using SyncStatus = SyncResult<SyncDone>;

} // namespace quillet
