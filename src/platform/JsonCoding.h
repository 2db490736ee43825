#pragma once

#include "platform/Timestamp.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace quillet {

// The encodings of Quillet's JSON files: UUIDs as upper-case hyphenated text, dates as seconds
// since 2001-01-01 in a JSON number (never rounded), byte data as standard Base64 and URLs as
// their fully encoded absolute string. Decoders answer nothing for a value of the wrong form.
class JsonCoding
{
public:
    static QJsonValue encodeUuid(const QUuid &id);
    static QJsonValue encodeDate(Timestamp date);
    static QJsonValue encodeData(const QByteArray &data);
    static QJsonValue encodeUrl(const QUrl &url);

    // 36 characters, hyphens at 8, 13, 18 and 23, hex digits in either case elsewhere.
    static std::optional<QUuid> decodeUuid(const QJsonValue &value);
    static std::optional<Timestamp> decodeDate(const QJsonValue &value);
    // Standard Base64 only; any other character fails.
    static std::optional<QByteArray> decodeData(const QJsonValue &value);
    // An absolute URL that parses strictly.
    static std::optional<QUrl> decodeUrl(const QJsonValue &value);
    // A JSON number without a fractional part that fits 64 bits.
    static std::optional<qint64> decodeInteger(const QJsonValue &value);

    static QString uuidText(const QUuid &id);
};

} // namespace quillet
