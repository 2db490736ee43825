#pragma once

#include <QByteArray>
#include <QStringView>

#include <vector>

namespace quillet {

// Writes compact UTF-8 JSON straight into a byte buffer. Doubles are written with the fewest
// digits that read back to the same value, whole numbers within 2^53 without a fraction; a
// number that is not finite cannot be written and becomes null. Unpaired surrogates are written
// as \u escapes, so every QString reads back unchanged.
class JsonWriter
{
public:
    JsonWriter();

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next member of the current object.
    void key(QStringView name);

    void string(QStringView text);
    void number(double value);
    void integer(qint64 value);
    void boolean(bool value);
    void null();

    QByteArray take();

private:
    void beforeValue();
    void appendEscaped(QStringView text);

    QByteArray m_out;
    // For each open object or array: whether a member or element has been written.
    std::vector<bool> m_hasItems;
    bool m_afterKey = false;
};

} // namespace quillet
