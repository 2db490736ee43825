#include "platform/json/JsonCoding.h"

#include "platform/json/JsonValue.h"
#include "platform/json/JsonWriter.h"

namespace quillet {

QString JsonCoding::uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void JsonCoding::writeUuid(JsonWriter &writer, const QUuid &id)
{
    writer.string(uuidText(id));
}

void JsonCoding::writeDate(JsonWriter &writer, Timestamp date)
{
    writer.number(date.secondsSinceReferenceDate());
}

void JsonCoding::writeData(JsonWriter &writer, const QByteArray &data)
{
    writer.string(QString::fromLatin1(data.toBase64()));
}

void JsonCoding::writeUrl(JsonWriter &writer, const QUrl &url)
{
    writer.string(url.toString(QUrl::FullyEncoded));
}

std::optional<QUuid> JsonCoding::decodeUuid(const JsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString &text = value.toString();
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphenPlace ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

std::optional<Timestamp> JsonCoding::decodeDate(const JsonValue &value)
{
    if (!value.isNumber())
        return std::nullopt;
    return Timestamp(value.toDouble());
}

std::optional<QByteArray> JsonCoding::decodeData(const JsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

std::optional<QUrl> JsonCoding::decodeUrl(const JsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    // A URL is written in its fully encoded form. Some texts decode to a URL that differs from
    // the one its written form decodes to (a '#' inside the fragment is written as %23), so the
    // URL is taken in that form at once: what is read equals what the next launch reads back.
    const QUrl written(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!written.isValid() || written.isRelative())
        return std::nullopt;
    return written;
}

std::optional<qint64> JsonCoding::decodeInteger(const JsonValue &value)
{
    return value.toInteger();
}

} // namespace quillet
