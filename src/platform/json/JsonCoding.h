#pragma once

#include "platform/core/Timestamp.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace quillet {

class JsonValue;
class JsonWriter;

// The encodings of Quillet's JSON files: UUIDs as upper-case hyphenated text, dates as seconds
// since 2001-01-01 in a JSON number (never rounded), byte data as standard Base64 and URLs as
// their fully encoded absolute string. Decoders answer nothing for a value of the wrong form.
class JsonCoding
{
public:
    static void writeUuid(JsonWriter &writer, const QUuid &id);
    static void writeDate(JsonWriter &writer, Timestamp date);
    static void writeData(JsonWriter &writer, const QByteArray &data);
    static void writeUrl(JsonWriter &writer, const QUrl &url);

    // 36 characters, hyphens at 8, 13, 18 and 23, hex digits in either case elsewhere.
    static std::optional<QUuid> decodeUuid(const JsonValue &value);
    static std::optional<Timestamp> decodeDate(const JsonValue &value);
    // Standard Base64 only; any other character fails.
    static std::optional<QByteArray> decodeData(const JsonValue &value);
    // An absolute URL that parses strictly.
    static std::optional<QUrl> decodeUrl(const JsonValue &value);
    // A whole JSON number that fits 64 bits.
    static std::optional<qint64> decodeInteger(const JsonValue &value);

    static QString uuidText(const QUuid &id);
};

} // namespace quillet
