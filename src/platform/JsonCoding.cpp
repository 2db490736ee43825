/*
 * Converts single values to and from the JSON forms the application stores. The encoders report no
 * failure; each decoder checks the JSON type first and then the form, and answers nullopt instead
 * of a substitute value.
 */
#include "platform/JsonCoding.h"

#include <cmath>

namespace quillet {

QString JsonCoding::uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonValue JsonCoding::encodeUuid(const QUuid &id)
{
    return uuidText(id);
}

QJsonValue JsonCoding::encodeDate(Timestamp date)
{
    return date.secondsSinceReferenceDate();
}

QJsonValue JsonCoding::encodeData(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64());
}

QJsonValue JsonCoding::encodeUrl(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QUuid> JsonCoding::decodeUuid(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // QUuid::fromString answers a null UUID for bad text instead of an error, and also takes
    // braces, so the exact form is checked here: 32 hex digits and 4 hyphens make 36.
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

std::optional<Timestamp> JsonCoding::decodeDate(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return Timestamp(value.toDouble());
}

std::optional<QByteArray> JsonCoding::decodeData(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // Without the abort flag Qt would skip foreign characters, and damaged text would decode to
    // different bytes.
    auto result = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

std::optional<QUrl> JsonCoding::decodeUrl(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    // Text such as notes/a.txt can parse as valid but has no scheme, so it is refused.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

std::optional<qint64> JsonCoding::decodeInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger answers its fallback for a fraction or a value out of range; two different
    // fallbacks tell that case apart from a stored value equal to one of them.
    const qint64 a = value.toInteger(0);
    // A stored 2.5 gives 0 and then 1 and is refused; a stored 1 gives 1 both times.
    const qint64 b = value.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

} // namespace quillet
