#pragma once

#include "platform/session/SingleInstance.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace quillet {

// The bytes of one request from a later launch to the running instance: the magic "QLT1", the
// payload's length (32 bits, big-endian) and the payload, UTF-8 entries each followed by a NUL,
// which no path can hold: the absolute paths, and options, which begin with "--" and so can
// never be taken for a path. Whatever reaches the socket is read with these functions only.
class HandOverFrame final
{
public:
    static constexpr qsizetype kHeaderSize = 8;
    static constexpr quint32 kMaxPayloadBytes = 4 * 1024 * 1024;

    static QByteArray encode(const SingleInstance::Request &request);
    // The payload's length announced by a header of kHeaderSize bytes; nothing when the magic is
    // wrong or the payload would be larger than kMaxPayloadBytes.
    static std::optional<quint32> payloadLength(QByteArrayView header);
    // Only paths from the root ("/...") and the known options count; anything else makes the
    // whole request invalid.
    static std::optional<SingleInstance::Request> decodePayload(QByteArrayView payload);
};

} // namespace quillet
