#include "platform/JsonReader.h"

#include "platform/JsonCoding.h"

namespace quillet {

JsonReader::JsonReader(const QJsonObject &object, QString codingPath)
    : JsonReader(object, std::move(codingPath), std::make_shared<QString>())
{
}

JsonReader::JsonReader(const QJsonObject &object, QString codingPath, std::shared_ptr<QString> error)
    : m_object(object)
    , m_path(std::move(codingPath))
    , m_error(std::move(error))
{
}

QString JsonReader::pathOf(const QString &key) const
{
    return m_path.isEmpty() ? key : m_path + u'.' + key;
}

void JsonReader::fail(const QString &message)
{
    if (m_error->isEmpty())
        *m_error = message;
}

bool JsonReader::contains(const QString &key) const
{
    return present(key).has_value();
}

std::optional<QJsonValue> JsonReader::present(const QString &key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd() || it->isNull())
        return std::nullopt;
    return *it;
}

std::optional<QJsonValue> JsonReader::required(const QString &key)
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd()) {
        fail(QStringLiteral("No value for the key \"%1\"").arg(pathOf(key)));
        return std::nullopt;
    }
    if (it->isNull()) {
        fail(QStringLiteral("Null where a value was expected at \"%1\"").arg(pathOf(key)));
        return std::nullopt;
    }
    return *it;
}

void JsonReader::typeMismatch(const QString &key, const char *expected)
{
    fail(QStringLiteral("Expected %1 at \"%2\"").arg(QLatin1String(expected), pathOf(key)));
}

QString JsonReader::string(const QString &key)
{
    if (const auto value = required(key)) {
        if (value->isString())
            return value->toString();
        typeMismatch(key, "a string");
    }
    return {};
}

std::optional<QString> JsonReader::optionalString(const QString &key)
{
    if (const auto value = present(key)) {
        if (value->isString())
            return value->toString();
        typeMismatch(key, "a string");
    }
    return std::nullopt;
}

bool JsonReader::boolean(const QString &key)
{
    if (const auto value = required(key)) {
        if (value->isBool())
            return value->toBool();
        typeMismatch(key, "a Boolean");
    }
    return false;
}

std::optional<bool> JsonReader::optionalBoolean(const QString &key)
{
    if (const auto value = present(key)) {
        if (value->isBool())
            return value->toBool();
        typeMismatch(key, "a Boolean");
    }
    return std::nullopt;
}

qint64 JsonReader::integer(const QString &key)
{
    if (const auto value = required(key)) {
        if (const auto number = JsonCoding::decodeInteger(*value))
            return *number;
        typeMismatch(key, "an integer");
    }
    return 0;
}

double JsonReader::number(const QString &key)
{
    if (const auto value = required(key)) {
        if (value->isDouble())
            return value->toDouble();
        typeMismatch(key, "a number");
    }
    return 0.0;
}

QUuid JsonReader::uuid(const QString &key)
{
    if (const auto value = required(key)) {
        if (const auto id = JsonCoding::decodeUuid(*value))
            return *id;
        typeMismatch(key, "a UUID string");
    }
    return {};
}

std::optional<QUuid> JsonReader::optionalUuid(const QString &key)
{
    if (const auto value = present(key)) {
        if (const auto id = JsonCoding::decodeUuid(*value))
            return id;
        typeMismatch(key, "a UUID string");
    }
    return std::nullopt;
}

std::optional<Timestamp> JsonReader::optionalDate(const QString &key)
{
    if (const auto value = present(key)) {
        if (const auto date = JsonCoding::decodeDate(*value))
            return date;
        typeMismatch(key, "a date");
    }
    return std::nullopt;
}

std::optional<QByteArray> JsonReader::optionalData(const QString &key)
{
    if (const auto value = present(key)) {
        if (const auto data = JsonCoding::decodeData(*value))
            return data;
        typeMismatch(key, "Base64 data");
    }
    return std::nullopt;
}

std::optional<QUrl> JsonReader::optionalUrl(const QString &key)
{
    if (const auto value = present(key)) {
        if (const auto url = JsonCoding::decodeUrl(*value))
            return url;
        typeMismatch(key, "a URL string");
    }
    return std::nullopt;
}

QJsonArray JsonReader::array(const QString &key)
{
    if (const auto value = required(key)) {
        if (value->isArray())
            return value->toArray();
        typeMismatch(key, "an array");
    }
    return {};
}

std::optional<QJsonObject> JsonReader::optionalObject(const QString &key)
{
    if (const auto value = present(key)) {
        if (value->isObject())
            return value->toObject();
        typeMismatch(key, "an object");
    }
    return std::nullopt;
}

JsonReader JsonReader::nested(const QString &key)
{
    QJsonObject object;
    if (const auto value = required(key)) {
        if (value->isObject())
            object = value->toObject();
        else
            typeMismatch(key, "an object");
    }
    return JsonReader(object, pathOf(key), m_error);
}

JsonReader JsonReader::element(const QJsonArray &array, qsizetype index, const QString &arrayKey)
{
    const QString path = pathOf(arrayKey) + QStringLiteral("[%1]").arg(index);
    const QJsonValue value = array.at(index);
    if (!value.isObject())
        fail(QStringLiteral("Expected an object at \"%1\"").arg(path));
    return JsonReader(value.toObject(), path, m_error);
}

} // namespace quillet
