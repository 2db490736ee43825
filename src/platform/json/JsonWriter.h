#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <functional>
#include <vector>

namespace quillet {

// Writes compact UTF-8 JSON straight into a byte buffer, or hands it to a sink in pieces of
// kPieceSize bytes or a little more (under three times as much), so that a document of long
// strings never sits whole in memory. Doubles are written with the fewest digits that read
// back to the same value, whole numbers within 2^53 without a fraction; a
// number that is not finite cannot be written and becomes null. Unpaired surrogates are written
// as \u escapes, so every QString reads back unchanged.
class JsonWriter
{
public:
    // Takes the next piece of the document; false stops the writing.
    using Sink = std::function<bool(QByteArrayView)>;
    static constexpr qsizetype kPieceSize = 256 * 1024;
    // Strings up to this long are coded in one step, without the bookkeeping of parts.
    static constexpr qsizetype kPlainLength = 256;

    JsonWriter();
    explicit JsonWriter(Sink sink);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next member of the current object.
    void key(QStringView name);

    void string(QStringView text);
    // A string handed over in parts, for a text kept in pieces: the same bytes as string() of the
    // parts joined, a surrogate pair split between two parts included.
    void beginString();
    void stringPart(QStringView text);
    void endString();
    void number(double value);
    void integer(qint64 value);
    void boolean(bool value);
    void null();

    // The document written so far, for a writer without a sink.
    QByteArray take();

    // Appends the text as a quoted JSON string, coded as string() codes it: for documents of
    // many small records assembled by hand where each call through a writer costs too much.
    static void appendQuoted(QByteArray &out, QStringView text);
    // Hands what is left to the sink; false when the sink refused any piece. After a refusal
    // nothing more is encoded.
    bool finish();

private:
    void beforeValue();
    void appendEscaped(QStringView text);
    void appendEscapedPiece(QStringView text);
    static void appendEscapedPiece(QByteArray &out, QStringView text);
    // Hands the buffer to the sink once it holds a piece.
    void flushIfFull();
    void flush();

    QByteArray m_out;
    Sink m_sink;
    bool m_failed = false;
    // For each open object or array: whether a member or element has been written.
    std::vector<bool> m_hasItems;
    bool m_afterKey = false;
    // The last unit of a string part when it is the first half of a pair: written with the next.
    char16_t m_heldHighSurrogate = 0;
};

} // namespace quillet
