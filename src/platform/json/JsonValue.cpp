/*
 * Turns JSON text into a tree of JsonValue objects with a recursive-descent parser that walks one
 * cursor, m_p, over the caller's bytes. parseValue picks a reader by the first byte, and objects
 * and arrays call back into it for their contents, while afterItem decides whether a container
 * goes on. A failure records a message and an offset, then travels up as false until parseDocument
 * turns it into an error string. The element-by-element mode instead notes the failure, skips the
 * broken entry and goes on. Below the parser, JsonValue's static functions each run a fresh
 * parser, and its lookups read the finished tree.
 */
#include "platform/json/JsonValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillet {

namespace {

// Bounds the recursion through parseValue, so that deeply nested input fails with a message
// instead of exhausting the stack. Objects and arrays count one level each; scalars count none.
constexpr int kMaxDepth = 512;

// JSON allows these four characters as whitespace and no others, so a form feed, for example, is
// left for the parser to reject.
bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Accepts both letter cases; -1 marks a character that is no hex digit, which parseEscape turns
// into a failure.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// One run over one document: the cursor and the error are not reset, so each parse needs its own
// instance. It is a friend of JsonValue and fills the private fields of values that start out
// default-constructed.
class JsonParser
{
public:
    // Keeps pointers into the caller's bytes without copying them, so they must stay alive while
    // the parser runs. The finished values hold their own decoded strings.
    explicit JsonParser(QByteArrayView json)
        : m_p(json.data())
        , m_end(json.data() + json.size())
        , m_begin(json.data())
    {
    }

    // On success the error string is left untouched, so a caller should go by the returned
    // optional.
    std::optional<JsonValue> parseDocument(QString *error)
    {
        JsonValue root;
        skipSpace();
        // The root lies inside no container, hence depth 0. Text after a complete root, as in "1
        // 2", is a failure too.
        if (parseValue(root, 0)) {
            skipSpace();
            if (m_p != m_end)
                fail("unexpected text after the document");
        }
        if (!m_error) {
            return root;
        }
        if (error)
            *error = QStringLiteral("%1 at offset %2").arg(QLatin1String(m_error)).arg(m_errorOffset);
        return std::nullopt;
    }

    // The array's elements one by one; see JsonValue::parseElements.
    std::optional<JsonValue::Elements> parseElements(QString *error)
    {
        skipSpace();
        // A document that is not an array is still parsed whole, so that broken JSON reports its
        // own syntax error, and "Expected an array" is kept for valid JSON of another type.
        if (m_p == m_end || *m_p != '[') {
            if (parseDocument(error) && error)
                *error = QStringLiteral("Expected an array");
            return std::nullopt;
        }
        ++m_p; // [
        JsonValue::Elements result;
        // Keeps the first message for the result, then clears m_error: fail() ignores a new
        // failure while one is set, so later elements could not report theirs.
        const auto noteError = [&] {
            if (result.error.isEmpty())
                result.error = QStringLiteral("%1 at offset %2").arg(QLatin1String(m_error)).arg(m_errorOffset);
            m_error = nullptr;
        };
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
        } else {
            for (;;) {
                skipSpace();
                // Reached for input such as "[" or "[1,", where another element or the closing
                // bracket should follow.
                if (m_p == m_end) {
                    result.cutOff = true;
                    break;
                }
                const char *start = m_p;
                JsonValue element;
                // The outer array was opened by hand above and counts as level 1, so elements meet
                // the same nesting limit as in parseDocument.
                const bool read = parseValue(element, 1);
                const Next next = read ? afterItem(']') : Next::Error;
                // An element counts once a comma or the closing bracket follows it. In "[1, x, 3]"
                // the 1 and the 3 are kept, and x is skipped and counted as unreadable.
                if (next != Next::Error) {
                    result.elements.push_back(std::move(element));
                    if (next == Next::End)
                        break;
                    continue;
                }
                if (read && m_p == m_end) {
                    // Whole, and only what came after it is missing.
                    result.elements.push_back(std::move(element));
                    result.cutOff = true;
                    break;
                }
                noteError();
                // The failure may have come deep inside nested brackets. skipElement counts depth
                // from zero, so it has to start again at the element's first byte.
                m_p = start;
                const char stop = skipElement();
                // The document ended within the broken element, so this is reported as a cut-off
                // and not added to the unreadable count.
                if (stop == 0) {
                    result.cutOff = true;
                    break;
                }
                ++result.unreadable;
                if (stop == ']')
                    break;
            }
        }
        if (result.cutOff) {
            // An earlier element's error is kept, since the result reports what went wrong first.
            if (result.error.isEmpty())
                result.error = QStringLiteral("the document ends inside the array at offset %1").arg(m_end - m_begin);
            return result;
        }
        skipSpace();
        if (m_p != m_end) {
            fail("unexpected text after the document");
            noteError();
            ++result.unreadable;
        }
        return result;
    }

private:
    // Passes over an element that could not be read, by its brackets and quotes alone, and over
    // the comma or bracket that ends it: answers that character, or 0 when the document ends first.
    char skipElement()
    {
        // Objects and arrays share one counter, and matching kinds are not checked, as the text is
        // already known to be broken. In "{x:[1,2]}, 5" the commas at depth 2 and below are passed
        // over until the one before 5, at depth 0.
        int depth = 0;
        while (m_p != m_end) {
            const char c = *m_p++;
            switch (c) {
            case '"': {
                // The cursor is already past the opening quote, as stringEnd expects. Skipping the
                // string whole keeps brackets and commas inside it from being counted.
                const char *end = stringEnd();
                if (!end)
                    return 0;
                m_p = end + 1;
                break;
            }
            case '[':
            case '{':
                ++depth;
                break;
            case '}':
                // A stray closing brace must not push the depth below zero, or the comma that ends
                // the element would be missed.
                depth = std::max(depth - 1, 0);
                break;
            case ']':
                if (depth == 0)
                    return c;
                --depth;
                break;
            case ',':
                if (depth == 0)
                    return c;
                break;
            default:
                break;
            }
        }
        return 0;
    }

    // Returns false so that callers can fail and return in one statement. The first failure wins,
    // and its offset is wherever the cursor stands at the call.
    bool fail(const char *message)
    {
        if (!m_error) {
            m_error = message;
            m_errorOffset = m_p - m_begin;
        }
        return false;
    }

    void skipSpace()
    {
        while (m_p != m_end && isJsonSpace(*m_p))
            ++m_p;
    }

    bool literal(const char *word, qsizetype length)
    {
        // The length is checked first so that the comparison stays within the input. Letters after
        // the word, as in "truex", are caught by whatever the caller expects next.
        if (m_end - m_p < length || QByteArrayView(m_p, length) != QByteArrayView(word, length))
            return fail("invalid literal");
        m_p += length;
        return true;
    }

    // Expects whitespace to be skipped already and the value to be fresh: "false", for instance,
    // relies on m_bool's default. The depth is the number of containers around the value.
    bool parseValue(JsonValue &value, int depth)
    {
        if (m_p == m_end)
            return fail("unexpected end of the document");
        switch (*m_p) {
        case '{':
            return parseObject(value, depth + 1);
        case '[':
            return parseArray(value, depth + 1);
        case '"':
            value.m_type = JsonValue::Type::String;
            return parseString(value.m_string);
        case 't':
            value.m_type = JsonValue::Type::Bool;
            value.m_bool = true;
            return literal("true", 4);
        case 'f':
            value.m_type = JsonValue::Type::Bool;
            return literal("false", 5);
        case 'n':
            value.m_type = JsonValue::Type::Null;
            return literal("null", 4);
        default:
            // Any other byte lands here too, and parseNumber rejects it as an invalid value.
            return parseNumber(value);
        }
    }

    bool parseObject(JsonValue &value, int depth)
    {
        if (depth > kMaxDepth)
            return fail("nested too deeply");
        value.m_type = JsonValue::Type::Object;
        ++m_p; // {
        skipSpace();
        // The empty object is handled before the loop, because the loop demands a key each time
        // round. That is also what rejects a trailing comma, as in {"a":1,}.
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                return fail("expected a key");
            QString key;
            if (!parseString(key))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return fail("expected a colon");
            ++m_p;
            skipSpace();
            // The member is added first and parsed in place. The reference stays valid because
            // nested parsing grows the vectors of the inner value, not this one. Repeated keys are
            // all kept, in document order.
            value.m_members.emplace_back(std::move(key), JsonValue());
            if (!parseValue(value.m_members.back().second, depth))
                return false;
            // On Error the message is already recorded by afterItem, so false is enough.
            if (const Next next = afterItem('}'); next != Next::Item)
                return next == Next::End;
        }
    }

    bool parseArray(JsonValue &value, int depth)
    {
        if (depth > kMaxDepth)
            return fail("nested too deeply");
        value.m_type = JsonValue::Type::Array;
        ++m_p; // [
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        for (;;) {
            skipSpace();
            value.m_elements.emplace_back();
            // After a trailing comma, as in "[1,]", this meets the bracket and fails as an invalid
            // value.
            if (!parseValue(value.m_elements.back(), depth))
                return false;
            if (const Next next = afterItem(']'); next != Next::Item)
                return next == Next::End;
        }
    }

    enum class Next { Item, End, Error };

    // After a member or an element: a comma announces the next one, the bracket ends the container.
    Next afterItem(char close)
    {
        skipSpace();
        if (m_p != m_end && *m_p == close) {
            ++m_p;
            return Next::End;
        }
        if (m_p == m_end || *m_p != ',') {
            fail(close == '}' ? "expected a comma or the end of the object" : "expected a comma or the end of the array");
            return Next::Error;
        }
        ++m_p;
        return Next::Item;
    }

    // The end of the string that starts after m_p: the first quote not escaped by an odd run
    // of backslashes before it.
    const char *stringEnd() const
    {
        const char *p = m_p;
        for (;;) {
            const auto *quote = static_cast<const char *>(std::memchr(p, '"', size_t(m_end - p)));
            if (!quote)
                return nullptr;
            qsizetype backslashes = 0;
            // The count stops at the start of the string, so bytes before it are not read. In \"
            // the run is 1 and the quote belongs to the text; in \\" it is 2, an escaped
            // backslash, and the quote ends the string.
            while (quote - backslashes > m_p && quote[-backslashes - 1] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0)
                return quote;
            p = quote + 1;
        }
    }

    // Decodes and checks UTF-8 by hand straight into the string's buffer: each input byte gives
    // at most one UTF-16 unit, so the buffer is sized once.
    bool parseString(QString &out)
    {
        ++m_p; // opening quote
        const char *end = stringEnd();
        if (!end)
            return fail("unterminated string");
        out.resize(end - m_p);
        char16_t *o = reinterpret_cast<char16_t *>(out.data());
        const auto byte = [](const char *p) { return static_cast<unsigned char>(*p); };
        // Limits the lookahead to the closing quote, so a sequence cut short fails instead of
        // swallowing it. The bounds narrow the second byte for lead bytes that need it.
        const auto continuation = [&](const char *p, unsigned char low = 0x80, unsigned char high = 0xbf) {
            return p < end && byte(p) >= low && byte(p) <= high;
        };
        while (m_p < end) {
            const unsigned char c = byte(m_p);
            if (c < 0x80) {
                if (c == '\\') {
                    // Advances both the cursor and the output pointer.
                    if (!parseEscape(o, end))
                        return false;
                    continue;
                }
                if (c < 0x20)
                    return fail("control character in a string");
                *o++ = c;
                ++m_p;
            } else if (c >= 0xc2 && c <= 0xdf) {
                // Lead bytes 0xc0 and 0xc1 are left out of this branch because they could only
                // encode ASCII in an overlong form. For C3 A9, 3 << 6 gives 0xc0, and adding 0x29
                // gives U+00E9.
                if (!continuation(m_p + 1))
                    return fail("invalid UTF-8 in a string");
                *o++ = char16_t(((c & 0x1f) << 6) | (byte(m_p + 1) & 0x3f));
                m_p += 2;
            } else if (c >= 0xe0 && c <= 0xef) {
                // After 0xe0, a second byte below 0xa0 would be an overlong form of a character
                // under U+0800.
                const unsigned char low = c == 0xe0 ? 0xa0 : 0x80;
                const unsigned char high = c == 0xed ? 0x9f : 0xbf; // no encoded surrogates
                if (!continuation(m_p + 1, low, high) || !continuation(m_p + 2))
                    return fail("invalid UTF-8 in a string");
                *o++ = char16_t(((c & 0x0f) << 12) | ((byte(m_p + 1) & 0x3f) << 6) | (byte(m_p + 2) & 0x3f));
                m_p += 3;
            } else if (c >= 0xf0 && c <= 0xf4) {
                // After 0xf0, a second byte below 0x90 would be an overlong form of a character
                // under U+10000.
                const unsigned char low = c == 0xf0 ? 0x90 : 0x80;
                const unsigned char high = c == 0xf4 ? 0x8f : 0xbf; // nothing beyond U+10FFFF
                if (!continuation(m_p + 1, low, high) || !continuation(m_p + 2) || !continuation(m_p + 3))
                    return fail("invalid UTF-8 in a string");
                // F0 9F 98 80 gives 0x1f000 | 0x600 | 0, which is U+1F600, stored as the pair D83D
                // DE00.
                const char32_t u = ((c & 0x07) << 18) | ((byte(m_p + 1) & 0x3f) << 12) | ((byte(m_p + 2) & 0x3f) << 6)
                                   | (byte(m_p + 3) & 0x3f);
                *o++ = QChar::highSurrogate(u);
                *o++ = QChar::lowSurrogate(u);
                m_p += 4;
            } else {
                // A stray continuation byte, 0xc0, 0xc1 or anything from 0xf5 up cannot start a
                // character.
                return fail("invalid UTF-8 in a string");
            }
        }
        // Trims the buffer to the units really written.
        out.resize(o - reinterpret_cast<char16_t *>(out.data()));
        ++m_p; // closing quote
        return true;
    }

    bool parseEscape(char16_t *&o, const char *end)
    {
        ++m_p; // backslash
        if (m_p == end)
            return fail("unterminated escape");
        const char c = *m_p++;
        switch (c) {
        case '"': *o++ = u'"'; return true;
        case '\\': *o++ = u'\\'; return true;
        case '/': *o++ = u'/'; return true;
        case 'b': *o++ = u'\b'; return true;
        case 'f': *o++ = u'\f'; return true;
        case 'n': *o++ = u'\n'; return true;
        case 'r': *o++ = u'\r'; return true;
        case 't': *o++ = u'\t'; return true;
        case 'u': {
            // The end is the closing quote, so the four digits cannot be taken from beyond the
            // string.
            if (end - m_p < 4)
                return fail("short unicode escape");
            int code = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexValue(m_p[i]);
                if (digit < 0)
                    return fail("invalid unicode escape");
                // For 00e9 the code runs 0, 0, 14, 233, which is U+00E9. Four digits reach at most
                // 0xffff, one UTF-16 unit.
                code = code * 16 + digit;
            }
            m_p += 4;
            // Surrogates pass through as escaped, paired or not, so any text round-trips.
            *o++ = static_cast<char16_t>(code);
            return true;
        }
        default:
            return fail("invalid escape");
        }
    }

    bool parseNumber(JsonValue &value)
    {
        const char *start = m_p;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        if (m_p == m_end || !(*m_p >= '0' && *m_p <= '9'))
            return fail("invalid value");
        // A leading zero stands alone: "012" stops after the 0, and the 1 is then rejected by the
        // caller.
        if (*m_p == '0') {
            ++m_p;
        } else {
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        }
        // Cleared by a fraction or an exponent, so that 3.0 and 1e3 are kept as doubles alone.
        bool integral = true;
        if (m_p != m_end && *m_p == '.') {
            integral = false;
            ++m_p;
            if (m_p == m_end || !(*m_p >= '0' && *m_p <= '9'))
                return fail("invalid number");
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !(*m_p >= '0' && *m_p <= '9'))
                return fail("invalid number");
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        }
        const QByteArrayView text(start, m_p - start);
        value.m_type = JsonValue::Type::Number;
        bool ok = false;
        value.m_number = text.toDouble(&ok);
        // Rejects values too large for a double, such as 1e999.
        if (!ok || !std::isfinite(value.m_number))
            return fail("number out of range");
        if (integral) {
            // Keeps digits a double would lose: 9007199254740993 rounds to ...992 in m_number but
            // is exact here. When the text does not fit 64 bits, m_isInteger becomes false and the
            // double remains.
            value.m_integer = text.toLongLong(&value.m_isInteger);
        }
        return true;
    }

    const char *m_p;
    const char *m_end;
    const char *m_begin;
    // Points to a string literal, and null means nothing has failed.
    const char *m_error = nullptr;
    qsizetype m_errorOffset = 0;
};

std::optional<JsonValue> JsonValue::parse(QByteArrayView json, QString *error)
{
    return JsonParser(json).parseDocument(error);
}

std::optional<JsonValue> JsonValue::parse(QByteArrayView json, Type rootType, QString *error)
{
    std::optional<JsonValue> document = parse(json, error);
    // When parsing itself failed, its error stands and the empty result is passed on.
    if (document && document->type() != rootType) {
        if (error)
            *error = rootType == Type::Object ? QStringLiteral("Expected an object") : QStringLiteral("Expected an array");
        return std::nullopt;
    }
    return document;
}

std::optional<JsonValue::Elements> JsonValue::parseElements(QByteArrayView json, QString *error)
{
    return JsonParser(json).parseElements(error);
}

std::optional<qint64> JsonValue::toInteger() const
{
    if (m_type != Type::Number)
        return std::nullopt;
    if (m_isInteger)
        return m_integer;
    // A number written with a fraction or exponent that is nonetheless whole, such as 3.0.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    // The upper limit is excluded because the largest qint64 is 2^63 - 1, while -2^63 itself fits.
    // The check must come before the cast, which is undefined for a value out of range. So 1e3
    // gives 1000, while 3.5 and 1e19 give nothing.
    if (std::trunc(m_number) != m_number || m_number >= kLimit || m_number < -kLimit)
        return std::nullopt;
    return static_cast<qint64>(m_number);
}

const JsonValue *JsonValue::member(QStringView key) const
{
    // A linear search from the back, so {"a":1,"a":2} answers 2 for "a". A value that is not an
    // object has no members and answers nullptr. The pointer leads into this value's own storage.
    for (auto it = m_members.rbegin(); it != m_members.rend(); ++it) {
        if (it->first == key)
            return &it->second;
    }
    return nullptr;
}

} // namespace quillet
