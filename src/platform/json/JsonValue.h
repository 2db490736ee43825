#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace quillet {

// A parsed JSON document: a tree of immutable values. Parsing is strict (RFC 8259, UTF-8 input,
// no trailing commas or comments, at most 512 levels of nesting) and fast enough for session
// files of many megabytes, which QJsonDocument takes several times longer to read.
//
// Numbers written without a fraction or exponent keep their exact 64-bit integer value.
class JsonValue
{
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Members = std::vector<std::pair<QString, JsonValue>>;

    JsonValue() = default;

    static std::optional<JsonValue> parse(QByteArrayView json, QString *error = nullptr);
    // The same, failing unless the document is of the given type.
    static std::optional<JsonValue> parse(QByteArrayView json, Type rootType, QString *error = nullptr);

    // The elements of an array of independent entries, such as a history file, read one by one.
    struct Elements
    {
        std::vector<JsonValue> elements;
        // Elements that could not be read (a byte that is not UTF-8, text that is no JSON): each
        // is skipped up to the comma or bracket that ends it. Text after the array counts as one.
        qsizetype unreadable = 0;
        // The document ends inside the array: what follows the last element read whole is lost.
        bool cutOff = false;
        // What was wrong first, for the log; empty when everything was read.
        QString error;
    };
    // Nothing when the document is no array at all (the error says why).
    static std::optional<Elements> parseElements(QByteArrayView json, QString *error = nullptr);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }

    bool toBool() const { return m_bool; }
    double toDouble() const { return m_number; }
    // The exact value of an integral number that fits 64 bits, else nothing.
    std::optional<qint64> toInteger() const;
    const QString &toString() const { return m_string; }
    const std::vector<JsonValue> &elements() const { return m_elements; }
    const Members &members() const { return m_members; }
    // The member under the key (the last one when a key repeats), or nullptr.
    const JsonValue *member(QStringView key) const;

private:
    friend class JsonParser;

    Type m_type = Type::Null;
    bool m_bool = false;
    bool m_isInteger = false;
    double m_number = 0.0;
    qint64 m_integer = 0;
    QString m_string;
    std::vector<JsonValue> m_elements;
    Members m_members;
};

} // namespace quillet
