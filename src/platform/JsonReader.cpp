/*
 * Looks up members of a JSON object by key, checks their type and notes the first failure with its
 * path. Required reads go through required() and optional ones through present(); a wrong type
 * fails either kind. nested() and element() make readers for inner objects that share one error
 * text, so ok() on the outermost reader covers them all. A reader keeps only a pointer to its
 * object, which must outlive it.
 */
#include "platform/JsonReader.h"

#include "platform/JsonCoding.h"

namespace quillet {

namespace {

// What a reader reads after a failure: an object without members.
const JsonValue &nothing()
{
    // Static, because readers keep its address after the call that failed has returned.
    static const JsonValue value;
    return value;
}

const std::vector<JsonValue> &noElements()
{
    static const std::vector<JsonValue> elements;
    return elements;
}

} // namespace

JsonReader::JsonReader(const JsonValue &object, QString codingPath)
    : JsonReader(object, std::move(codingPath), std::make_shared<QString>())
{
}

// Passing the same error pointer on is what lets a failure deep inside show up in the outer
// reader.
JsonReader::JsonReader(const JsonValue &object, QString codingPath, std::shared_ptr<QString> error)
    : m_object(&object)
    , m_path(std::move(codingPath))
    , m_error(std::move(error))
{
}

QString JsonReader::pathOf(QStringView key) const
{
    // An empty key names the object itself. Otherwise "size" under "window" gives "window.size",
    // and at the root just "size".
    if (key.isEmpty())
        return m_path;
    return m_path.isEmpty() ? key.toString() : m_path + u'.' + key.toString();
}

void JsonReader::fail(const QString &message)
{
    // Later messages are dropped, so the text names the first field that failed. A message must
    // not be empty, since ok() takes an empty text for success.
    if (m_error->isEmpty())
        *m_error = message;
}

const JsonValue *JsonReader::present(QStringView key) const
{
    const JsonValue *value = m_object->member(key);
    return value && !value->isNull() ? value : nullptr;
}

const JsonValue *JsonReader::required(QStringView key)
{
    const JsonValue *value = m_object->member(key);
    if (!value) {
        fail(QStringLiteral("No value for the key \"%1\"").arg(pathOf(key)));
        return nullptr;
    }
    if (value->isNull()) {
        fail(QStringLiteral("Null where a value was expected at \"%1\"").arg(pathOf(key)));
        return nullptr;
    }
    return value;
}

void JsonReader::typeMismatch(QStringView key, const char *expected)
{
    fail(QStringLiteral("Expected %1 at \"%2\"").arg(QLatin1String(expected), pathOf(key)));
}

// The empty result of a failed read looks like a stored empty string; ok() tells them apart. An
// earlier failure does not stop this read from answering a good value.
QString JsonReader::string(QStringView key)
{
    if (const JsonValue *value = required(key)) {
        if (value->isString())
            return value->toString();
        typeMismatch(key, "a string");
    }
    return {};
}

std::optional<QString> JsonReader::optionalString(QStringView key)
{
    // A missing key or null answers nullopt quietly; a wrong type answers nullopt too but notes a
    // failure, so only ok() tells the two apart.
    if (const JsonValue *value = present(key)) {
        if (value->isString())
            return value->toString();
        typeMismatch(key, "a string");
    }
    return std::nullopt;
}

bool JsonReader::boolean(QStringView key)
{
    if (const JsonValue *value = required(key)) {
        if (value->isBool())
            return value->toBool();
        typeMismatch(key, "a Boolean");
    }
    return false;
}

std::optional<bool> JsonReader::optionalBoolean(QStringView key)
{
    if (const JsonValue *value = present(key)) {
        if (value->isBool())
            return value->toBool();
        typeMismatch(key, "a Boolean");
    }
    return std::nullopt;
}

qint64 JsonReader::integer(QStringView key)
{
    if (const JsonValue *value = required(key)) {
        // decodeInteger also refuses numbers with a fraction, so 2.5 is reported as no integer.
        if (const auto number = JsonCoding::decodeInteger(*value))
            return *number;
        typeMismatch(key, "an integer");
    }
    return 0;
}

double JsonReader::number(QStringView key)
{
    if (const JsonValue *value = required(key)) {
        if (value->isNumber())
            return value->toDouble();
        typeMismatch(key, "a number");
    }
    return 0.0;
}

QUuid JsonReader::uuid(QStringView key)
{
    if (const JsonValue *value = required(key)) {
        if (const auto id = JsonCoding::decodeUuid(*value))
            return *id;
        typeMismatch(key, "a UUID string");
    }
    return {};
}

std::optional<QUuid> JsonReader::optionalUuid(QStringView key)
{
    if (const JsonValue *value = present(key)) {
        if (const auto id = JsonCoding::decodeUuid(*value))
            return id;
        typeMismatch(key, "a UUID string");
    }
    return std::nullopt;
}

std::optional<Timestamp> JsonReader::optionalDate(QStringView key)
{
    if (const JsonValue *value = present(key)) {
        if (const auto date = JsonCoding::decodeDate(*value))
            return date;
        typeMismatch(key, "a date");
    }
    return std::nullopt;
}

std::optional<QByteArray> JsonReader::optionalData(QStringView key)
{
    if (const JsonValue *value = present(key)) {
        if (const auto data = JsonCoding::decodeData(*value))
            return data;
        typeMismatch(key, "Base64 data");
    }
    return std::nullopt;
}

std::optional<QUrl> JsonReader::optionalUrl(QStringView key)
{
    if (const JsonValue *value = present(key)) {
        if (const auto url = JsonCoding::decodeUrl(*value))
            return url;
        typeMismatch(key, "a URL string");
    }
    return std::nullopt;
}

const std::vector<JsonValue> &JsonReader::array(QStringView key)
{
    if (const JsonValue *value = required(key)) {
        if (value->isArray())
            return value->elements();
        typeMismatch(key, "an array");
    }
    // The shared empty list lets a caller's loop run zero times after a failure, and the reference
    // stays valid.
    return noElements();
}

const JsonValue *JsonReader::optionalObject(QStringView key)
{
    if (const JsonValue *value = present(key)) {
        if (value->isObject())
            return value;
        typeMismatch(key, "an object");
    }
    return nullptr;
}

JsonReader JsonReader::nested(QStringView key)
{
    // After a failure the new reader is still usable: its required reads fail too, but fail()
    // keeps the first message.
    const JsonValue *object = &nothing();
    if (const JsonValue *value = required(key)) {
        if (value->isObject())
            object = value;
        else
            typeMismatch(key, "an object");
    }
    return JsonReader(*object, pathOf(key), m_error);
}

JsonReader JsonReader::element(const std::vector<JsonValue> &array, qsizetype index, QStringView arrayKey)
{
    // Index 2 of "items" gives "items[2]", and a failed field of that element is reported as
    // "items[2].name".
    const QString path = pathOf(arrayKey) + QStringLiteral("[%1]").arg(index);
    // at() throws for an index outside the array, so callers must stay below its size.
    const JsonValue &value = array.at(static_cast<size_t>(index));
    if (!value.isObject()) {
        fail(QStringLiteral("Expected an object at \"%1\"").arg(path));
        return JsonReader(nothing(), path, m_error);
    }
    return JsonReader(value, path, m_error);
}

} // namespace quillet
