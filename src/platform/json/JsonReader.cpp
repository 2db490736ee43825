/*
 * Reads typed members out of a parsed JSON object and records the first failure as a message
 * naming the place. Getters never stop the caller: after a failure they return an empty or default
 * value, so a whole structure can be read in one pass and the error checked at the end. Readers
 * made for nested objects and array elements share the parent's error text, so a failure at any
 * depth shows in all of them. Values must not be relied on until that text is known to be empty.
 */
#include "platform/json/JsonReader.h"

#include "platform/json/JsonCoding.h"

namespace quillet {

namespace {

// What a reader reads after a failure: an object without members.
const JsonValue &nothing()
{
    // Static because readers keep a pointer to it, which must stay valid after the call that
    // handed it out.
    static const JsonValue value;
    return value;
}

const std::vector<JsonValue> &noElements()
{
    static const std::vector<JsonValue> elements;
    return elements;
}

} // namespace

// A reader made this way starts its own error text; the other constructor joins an existing one.
JsonReader::JsonReader(const JsonValue &object, QString codingPath)
    : JsonReader(object, std::move(codingPath), std::make_shared<QString>())
{
}

// Only the object's address is kept, so the parsed document must outlive this reader and those
// derived from it.
JsonReader::JsonReader(const JsonValue &object, QString codingPath, std::shared_ptr<QString> error)
    : m_object(&object)
    , m_path(std::move(codingPath))
    , m_error(std::move(error))
{
}

// With the path "tabs[2]", the key "url" gives "tabs[2].url"; at the top level it gives just
// "url". An empty key names the reader's own object.
QString JsonReader::pathOf(QStringView key) const
{
    if (key.isEmpty())
        return m_path;
    return m_path.isEmpty() ? key.toString() : m_path + u'.' + key.toString();
}

// The first message wins, since later ones are often only its consequences: a nested reader that
// fell back to the empty object reports every required key as missing.
void JsonReader::fail(const QString &message)
{
    if (m_error->isEmpty())
        *m_error = message;
}

// Treats null like an absent member, and records no error for either.
const JsonValue *JsonReader::present(QStringView key) const
{
    const JsonValue *value = m_object->member(key);
    return value && !value->isNull() ? value : nullptr;
}

// Absent and null both fail here, with different messages; a caller that gets nullptr need not
// report anything more.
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

namespace {

// These converters check the type before reading, so a wrong type becomes an empty optional, which
// the templates below turn into a mismatch error.
std::optional<QString> asString(const JsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> asBool(const JsonValue &value)
{
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

std::optional<double> asNumber(const JsonValue &value)
{
    return value.isNumber() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

} // namespace

// The decoder sees only values that are neither absent nor null. On failure the result is T(),
// such as 0 or false, which looks like real data; only the error tells them apart.
template<typename T, typename Decode>
T JsonReader::requiredValue(QStringView key, const char *expected, Decode decode)
{
    if (const JsonValue *value = required(key)) {
        if (std::optional<T> decoded = decode(*value))
            return *decoded;
        typeMismatch(key, expected);
    }
    return T();
}

// Optional covers absence only: a value that is there but of the wrong form still records a
// failure, although the caller gets the same empty result.
template<typename T, typename Decode>
std::optional<T> JsonReader::optionalValue(QStringView key, const char *expected, Decode decode)
{
    if (const JsonValue *value = present(key)) {
        if (std::optional<T> decoded = decode(*value))
            return decoded;
        typeMismatch(key, expected);
    }
    return std::nullopt;
}

QString JsonReader::string(QStringView key)
{
    return requiredValue<QString>(key, "a string", asString);
}

std::optional<QString> JsonReader::optionalString(QStringView key)
{
    return optionalValue<QString>(key, "a string", asString);
}

bool JsonReader::boolean(QStringView key)
{
    return requiredValue<bool>(key, "a Boolean", asBool);
}

std::optional<bool> JsonReader::optionalBoolean(QStringView key)
{
    return optionalValue<bool>(key, "a Boolean", asBool);
}

qint64 JsonReader::integer(QStringView key)
{
    return requiredValue<qint64>(key, "an integer", JsonCoding::decodeInteger);
}

double JsonReader::number(QStringView key)
{
    return requiredValue<double>(key, "a number", asNumber);
}

QUuid JsonReader::uuid(QStringView key)
{
    return requiredValue<QUuid>(key, "a UUID string", JsonCoding::decodeUuid);
}

std::optional<QUuid> JsonReader::optionalUuid(QStringView key)
{
    return optionalValue<QUuid>(key, "a UUID string", JsonCoding::decodeUuid);
}

std::optional<Timestamp> JsonReader::optionalDate(QStringView key)
{
    return optionalValue<Timestamp>(key, "a date", JsonCoding::decodeDate);
}

std::optional<QByteArray> JsonReader::optionalData(QStringView key)
{
    return optionalValue<QByteArray>(key, "Base64 data", JsonCoding::decodeData);
}

std::optional<QUrl> JsonReader::optionalUrl(QStringView key)
{
    return optionalValue<QUrl>(key, "a URL string", JsonCoding::decodeUrl);
}

// After a failure the caller gets an empty array, so a loop over it does nothing. Otherwise the
// reference points into the parsed document and lives as long as that does.
const std::vector<JsonValue> &JsonReader::array(QStringView key)
{
    if (const JsonValue *value = required(key)) {
        if (value->isArray())
            return value->elements();
        typeMismatch(key, "an array");
    }
    return noElements();
}

// nullptr means absent, null or of the wrong type; only the last records an error.
const JsonValue *JsonReader::optionalObject(QStringView key)
{
    if (const JsonValue *value = present(key)) {
        if (value->isObject())
            return value;
        typeMismatch(key, "an object");
    }
    return nullptr;
}

// Returns a usable reader even on failure, over the empty object, so callers can go on without a
// check. Its path is extended by the key, for the messages of its own members.
JsonReader JsonReader::nested(QStringView key)
{
    const JsonValue *object = &nothing();
    if (const JsonValue *value = required(key)) {
        if (value->isObject())
            object = value;
        else
            typeMismatch(key, "an object");
    }
    return JsonReader(*object, pathOf(key), m_error);
}

// arrayKey serves only the message path, as in "tabs[2]"; the element comes from the array passed
// in, so the two must belong together. The index must be in range, as at() throws otherwise. A
// null element fails like any other that is not an object.
JsonReader JsonReader::element(const std::vector<JsonValue> &array, qsizetype index, QStringView arrayKey)
{
    const QString path = pathOf(arrayKey) + QStringLiteral("[%1]").arg(index);
    const JsonValue &value = array.at(static_cast<size_t>(index));
    if (!value.isObject()) {
        fail(QStringLiteral("Expected an object at \"%1\"").arg(path));
        return JsonReader(nothing(), path, m_error);
    }
    return JsonReader(value, path, m_error);
}

} // namespace quillet
