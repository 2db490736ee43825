#include "platform/json/JsonWriter.h"

#include <QLocale>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

namespace {

constexpr char kHex[] = "0123456789abcdef";

} // namespace

JsonWriter::JsonWriter() = default;

JsonWriter::JsonWriter(Sink sink)
    : m_sink(std::move(sink))
{
    m_out.reserve(kPieceSize + 64);
}

void JsonWriter::flushIfFull()
{
    if (m_sink && m_out.size() >= kPieceSize)
        flush();
}

void JsonWriter::flush()
{
    if (!m_failed && !m_out.isEmpty() && !m_sink(QByteArrayView(m_out)))
        m_failed = true;
    // Keeps the buffer's room for the next piece.
    m_out.resize(0);
}

bool JsonWriter::finish()
{
    if (m_sink)
        flush();
    return !m_failed;
}

void JsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasItems.empty()) {
        if (m_hasItems.back())
            m_out.append(',');
        m_hasItems.back() = true;
    }
}

void JsonWriter::beginObject()
{
    beforeValue();
    m_out.append('{');
    m_hasItems.push_back(false);
}

void JsonWriter::endObject()
{
    m_hasItems.pop_back();
    m_out.append('}');
    flushIfFull();
}

void JsonWriter::beginArray()
{
    beforeValue();
    m_out.append('[');
    m_hasItems.push_back(false);
}

void JsonWriter::endArray()
{
    m_hasItems.pop_back();
    m_out.append(']');
    flushIfFull();
}

void JsonWriter::key(QStringView name)
{
    beforeValue();
    appendEscaped(name);
    m_out.append(':');
    m_afterKey = true;
}

void JsonWriter::string(QStringView text)
{
    beforeValue();
    appendEscaped(text);
}

void JsonWriter::beginString()
{
    beforeValue();
    m_out.append('"');
}

void JsonWriter::stringPart(QStringView text)
{
    if (m_heldHighSurrogate && !text.isEmpty()) {
        const char16_t units[2] = {m_heldHighSurrogate, text.front().unicode()};
        const bool paired = QChar::isLowSurrogate(units[1]);
        m_heldHighSurrogate = 0;
        appendEscapedPiece(QStringView(units, paired ? 2 : 1));
        if (paired)
            text = text.sliced(1);
    }
    // With a sink a piece at a time, each handed on once written; never splitting a pair.
    constexpr qsizetype kUnitsPerPiece = kPieceSize / 4;
    while (!text.isEmpty() && !m_failed) {
        qsizetype length = m_sink ? std::min(text.size(), kUnitsPerPiece) : text.size();
        if (QChar::isHighSurrogate(text[length - 1].unicode())) {
            if (length == text.size())
                m_heldHighSurrogate = text[length - 1].unicode();
            --length;
        }
        appendEscapedPiece(text.first(length));
        text = text.sliced(m_heldHighSurrogate ? text.size() : length);
        flushIfFull();
    }
}

void JsonWriter::endString()
{
    if (m_heldHighSurrogate) {
        const char16_t unit = std::exchange(m_heldHighSurrogate, char16_t(0));
        appendEscapedPiece(QStringView(&unit, 1));
    }
    m_out.append('"');
    flushIfFull();
}

void JsonWriter::number(double value)
{
    beforeValue();
    if (!std::isfinite(value)) {
        m_out.append("null", 4);
        return;
    }
    if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
        m_out.append(QByteArray::number(static_cast<qint64>(value)));
        return;
    }
    m_out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

void JsonWriter::integer(qint64 value)
{
    beforeValue();
    m_out.append(QByteArray::number(value));
}

void JsonWriter::boolean(bool value)
{
    beforeValue();
    if (value)
        m_out.append("true", 4);
    else
        m_out.append("false", 5);
}

void JsonWriter::null()
{
    beforeValue();
    m_out.append("null", 4);
}

QByteArray JsonWriter::take()
{
    return std::exchange(m_out, QByteArray());
}

void JsonWriter::appendEscaped(QStringView text)
{
    if (text.size() <= kPlainLength) {
        appendQuoted(m_out, text);
        flushIfFull();
        return;
    }
    m_out.append('"');
    stringPart(text);
    endString();
}

void JsonWriter::appendQuoted(QByteArray &out, QStringView text)
{
    // Most keys and many values are plain ASCII: one pass tells, and they are copied with their
    // quotes in one step.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\';
    });
    if (!plain) {
        out.append('"');
        appendEscapedPiece(out, text);
        out.append('"');
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + text.size() + 2);
    char *p = out.data() + start;
    *p++ = '"';
    for (const QChar c : text)
        *p++ = static_cast<char>(c.unicode());
    *p = '"';
}

void JsonWriter::appendEscapedPiece(QStringView text)
{
    appendEscapedPiece(m_out, text);
}

void JsonWriter::appendEscapedPiece(QByteArray &buffer, QStringView text)
{
    // Room for the worst case, six bytes per code unit, written through a pointer: appending
    // byte by byte would cost more than the encoding itself.
    const qsizetype start = buffer.size();
    buffer.resize(start + text.size() * 6);
    char *out = buffer.data() + start;
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
#if defined(__SSE2__)
    // A stretch of eight units that begins with one that is not plain ASCII (text in another
    // script, say) is escaped a unit at a time.
    const char16_t *unitByUnitUntil = p;
#endif
    while (p != end) {
#if defined(__SSE2__)
        // Most text is printable ASCII with no quote or backslash, which stays as it is: eight
        // units at a time, that takes a fraction of the time. A session write of megabytes of
        // text spent most of its time here.
        if (p >= unitByUnitUntil && end - p >= 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // Units of 0x8000 and above compare below 0x20 here, as signed numbers: they are
            // not ASCII either way.
            const __m128i special = _mm_or_si128(
                _mm_or_si128(_mm_cmplt_epi16(units, _mm_set1_epi16(0x20)), _mm_cmpeq_epi16(units, _mm_set1_epi16('"'))),
                _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('\\')),
                             _mm_cmpgt_epi16(units, _mm_set1_epi16(0x7f))));
            // Two bits per unit; the plain units before the first other one are written as they are.
            const unsigned others = unsigned(_mm_movemask_epi8(special));
            const int plain = others ? std::countr_zero(others) / 2 : 8;
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
            out += plain;
            p += plain;
            if (plain == 8)
                continue;
            if (plain == 0)
                unitByUnitUntil = p + 8;
        }
#endif
        const char16_t c = *p++;
        if (c < 0x80) {
            if (c >= 0x20 && c != u'"' && c != u'\\') {
                *out++ = static_cast<char>(c);
                continue;
            }
            *out++ = '\\';
            switch (c) {
            case u'"': *out++ = '"'; break;
            case u'\\': *out++ = '\\'; break;
            case u'\n': *out++ = 'n'; break;
            case u'\r': *out++ = 'r'; break;
            case u'\t': *out++ = 't'; break;
            case u'\b': *out++ = 'b'; break;
            case u'\f': *out++ = 'f'; break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = kHex[c >> 4];
                *out++ = kHex[c & 0xf];
            }
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xc0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p)) {
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            *out++ = static_cast<char>(0xf0 | (u >> 18));
            *out++ = static_cast<char>(0x80 | ((u >> 12) & 0x3f));
            *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            *out++ = static_cast<char>(0x80 | (u & 0x3f));
        } else if (QChar::isSurrogate(c)) {
            *out++ = '\\';
            *out++ = 'u';
            *out++ = kHex[c >> 12];
            *out++ = kHex[(c >> 8) & 0xf];
            *out++ = kHex[(c >> 4) & 0xf];
            *out++ = kHex[c & 0xf];
        } else {
            *out++ = static_cast<char>(0xe0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *out++ = static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    buffer.resize(out - buffer.data());
}

} // namespace quillet
