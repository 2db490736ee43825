/*
 * Tests a strict JSON parser and a writer that builds JSON call by call, largely by having the
 * parser read back what the writer made. The writer either collects its bytes, fetched with
 * take(), or hands them in pieces to a sink, after which finish() tells whether all were accepted.
 * Both ways, and strings given whole or in parts, must yield the same bytes. The parser reads a
 * document as a whole or, for arrays, element by element, so that one broken entry does not cost
 * the others.
 */
#include "platform/json/JsonValue.h"
#include "platform/json/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace quillet;

TEST(JsonValue, ParsesTheValuesOfAStrictDocument)
{
    const auto doc = JsonValue::parse(R"( {"s": "a\"b\\c\/d\n\t\u00e9\ud83d\ude00", "i": -42, "big": 9007199254740993,
        "d": 1.5e3, "z": 0, "t": true, "f": false, "n": null, "a": [1, [], {}], "dup": 1, "dup": 2} )");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->isObject());
    EXPECT_EQ(doc->member(u"s")->toString(), QStringLiteral("a\"b\\c/d\n\té😀"));
    EXPECT_EQ(doc->member(u"i")->toInteger(), -42);
    // This is 2^53 + 1, which a double cannot hold: passing through one would give ...992.
    // Integers therefore have to be kept as integers.
    EXPECT_EQ(doc->member(u"big")->toInteger(), 9007199254740993LL);
    EXPECT_EQ(doc->member(u"d")->toDouble(), 1500.0);
    EXPECT_EQ(doc->member(u"d")->toInteger(), 1500) << "a whole number written with an exponent";
    EXPECT_TRUE(doc->member(u"t")->toBool());
    EXPECT_TRUE(doc->member(u"f")->isBool());
    EXPECT_TRUE(doc->member(u"n")->isNull());
    EXPECT_EQ(doc->member(u"a")->elements().size(), 3u);
    EXPECT_EQ(doc->member(u"dup")->toInteger(), 2) << "the last of repeated keys";
    // A missing key gives a null pointer, while a key whose value is null gives a value that
    // isNull(), as for "n" above.
    EXPECT_EQ(doc->member(u"missing"), nullptr);
}

TEST(JsonValue, RefusesWhatIsNotJSON)
{
    // Besides broken syntax, these hold a number too large for a double (1e999), an unescaped tab
    // in a string, and byte sequences that are not UTF-8: cut-off, overlong, an encoded surrogate
    // and one beyond U+10FFFF. A second value or a comment around the document is refused as well.
    const char *cases[] = {
        "",
        "{",
        "{\"a\": 1,}",
        "[1, 2,]",
        "{\"a\" 1}",
        "{a: 1}",
        "[01]",
        "[1.]",
        "[.5]",
        "[1e]",
        "[-]",
        "[+1]",
        "[1e999]",
        "[NaN]",
        "[tru]",
        "[nul]",
        "[\"tab\there\"]",
        "[\"bad \\x escape\"]",
        "[\"short \\u12\"]",
        "[\"unterminated]",
        "[\"\xff\"]",
        "[\"\xc3\"]",
        "[\"\xed\xa0\x80\"]",
        "[\"\xc0\xaf\"]",
        "[\"\xf4\x90\x80\x80\"]",
        "{} {}",
        "// comment\n{}",
    };
    for (const char *json : cases) {
        QString error;
        EXPECT_FALSE(JsonValue::parse(json, &error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
}

TEST(JsonValue, RefusesNestingThatWouldExhaustTheStack)
{
    // The depth limit has to lie between these two: 500 levels are still read, while 100000 must
    // end in an ordinary refusal and not in a crash.
    EXPECT_TRUE(JsonValue::parse(QByteArray(500, '[') + QByteArray(500, ']')));
    EXPECT_FALSE(JsonValue::parse(QByteArray(100000, '[') + QByteArray(100000, ']')));
}

TEST(JsonWriter, EveryStringReadsBackUnchanged)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("\"quotes\" and \\backslashes\\ and /slashes/"),
        QStringLiteral("control \x01\x1f\b\f\n\r\t end"),
        QStringLiteral("é ü 中文 \u2028 \ufeff 😀 👨‍👩‍👧"),
        QString(QChar(0xd800)) + QStringLiteral(" lone high, lone low ") + QChar(0xdc00),
        QString(1, QChar(0)),
    };
    // Each also amid plain text, at every place in a stretch of eight units, which plain text
    // takes at once.
    QList<QString> placed;
    for (const QString &text : texts) {
        // The padding is 16 units in all, so the text starts at each offset from 0 to 16. That
        // takes it through every position in a stretch of eight, and lets it run over from one
        // stretch into the next.
        for (int before = 0; before <= 16; ++before)
            placed.append(QString(before, u'a') + text + QString(16 - before, u'z'));
    }
    // Holds no quote, backslash or control character, so nothing in it needs an escape; the slash
    // is to stay bare too. It must be appended last, since the check at the end fetches it with
    // constLast().
    placed.append(QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz~ !#$%&'()*+,-./:;<=>?@[]^_`{|}"));
    for (const QString &text : std::as_const(placed)) {
        JsonWriter writer;
        writer.beginArray();
        writer.string(text);
        writer.endArray();
        const QByteArray json = writer.take();
        const auto back = JsonValue::parse(json);
        ASSERT_TRUE(back) << json.constData();
        EXPECT_EQ(back->elements().front().toString(), text) << json.constData();
        // Leaves out the texts with lone surrogates, which are not valid Unicode: our own parser
        // must give them back, but other readers need not take them. The emoji stay in, as their
        // high halves are other units than 0xd800.
        if (!text.contains(QChar(0xd800))) {
            EXPECT_FALSE(QJsonDocument::fromJson(json).isNull()) << "others can read it too: " << json.constData();
        }
    }
    JsonWriter writer;
    writer.string(placed.constLast());
    EXPECT_EQ(writer.take(), '"' + placed.constLast().toLatin1() + '"') << "plain ASCII is written as it is";
}

// A writer with a sink hands on the very bytes a buffer would hold, in pieces of bounded size,
// pairs of surrogates kept whole across the cuts, and stops at the first piece refused.
TEST(JsonWriter, ASinkGetsTheSameBytesInBoundedPieces)
{
    const qsizetype cut = JsonWriter::kPieceSize / 4; // code units encoded per step
    // With cut - 1 units before it, the emoji has its high half as the last unit of one step and
    // its low half as the first of the next. The others put two-byte and three-byte characters, a
    // lone high surrogate and a long run of escaped quotes through several steps.
    const QString texts[] = {
        QStringLiteral("short"),
        QString(cut - 1, u'x') + QStringLiteral("😀") + QString(cut, u'y'), // a pair across the cut
        QString(3 * cut + 7, QChar(0x00e9)) + QString(QChar(0xd800)) + QString(cut, u'"'),
        QString(5 * cut, QChar(0x4e2d)),
    };
    // The same calls serve all three writers. None of them is checked on the way, so a writer
    // whose sink has refused must bear further calls; finish() reports the outcome.
    const auto write = [&](JsonWriter &writer) {
        writer.beginArray();
        for (const QString &text : texts) {
            writer.beginObject();
            writer.key(u"text");
            writer.string(text);
            writer.key(u"n");
            writer.integer(text.size());
            writer.endObject();
        }
        writer.endArray();
    };
    JsonWriter whole;
    write(whole);
    const QByteArray expected = whole.take();

    QByteArray joined;
    int pieces = 0;
    JsonWriter streamed([&](QByteArrayView piece) {
        EXPECT_LE(piece.size(), 3 * JsonWriter::kPieceSize);
        joined.append(piece);
        ++pieces;
        return true;
    });
    write(streamed);
    EXPECT_TRUE(streamed.finish());
    // Compared after finish(), since the last bytes may not be handed over before it.
    EXPECT_EQ(joined, expected);
    // Shows that the output really went out in pieces along the way; a writer that kept everything
    // until finish() could pass the comparison above.
    EXPECT_GT(pieces, 4);

    int offered = 0;
    // The first piece is accepted (1 < 2) and the second refused (2 < 2 is false). Another call
    // would raise the count to 3.
    JsonWriter refused([&](QByteArrayView) { return ++offered < 2; });
    write(refused);
    EXPECT_FALSE(refused.finish());
    EXPECT_EQ(offered, 2) << "nothing more is offered after a refusal";
}

// A string handed over in parts, cut anywhere (between the halves of a pair too, into empty parts
// too), gives the very bytes of the string written whole, with a sink and without.
TEST(JsonWriter, AStringInPartsGivesTheBytesOfTheWhole)
{
    const qsizetype cut = JsonWriter::kPieceSize / 4;
    const QString texts[] = {
        QStringLiteral("a😀b\"c\n"),
        QString(QChar(0xd800)) + QStringLiteral("x") + QChar(0xd83d), // lone highs, one at the end
        QStringLiteral("😀😀") + QChar(0xdc00),
        QString(cut - 1, u'x') + QStringLiteral("😀") + QString(cut, QChar(0x4e2d)),
    };
    // Runs the calls inside an array and adds a number after them, so a writer left in the wrong
    // state by the string shows up as a missing comma or bracket. The bytes come from the sink or
    // from take(), depending on withSink.
    const auto bytesOf = [](const std::function<void(JsonWriter &)> &write, bool withSink) {
        QByteArray bytes;
        JsonWriter writer([&](QByteArrayView piece) {
            bytes.append(piece);
            return true;
        });
        JsonWriter buffered;
        JsonWriter &used = withSink ? writer : buffered;
        used.beginArray();
        write(used);
        used.integer(1);
        used.endArray();
        if (!withSink)
            return buffered.take();
        EXPECT_TRUE(writer.finish());
        return bytes;
    };
    for (const QString &text : texts) {
        for (const bool withSink : {false, true}) {
            const QByteArray expected = bytesOf([&](JsonWriter &writer) { writer.string(text); }, withSink);
            // Short texts are cut at every unit. The long one, a little over two steps in length,
            // is cut about every third of a step, which keeps the number of rounds near seven.
            const qsizetype step = text.size() < 20 ? 1 : cut / 3;
            for (qsizetype first = 0; first <= text.size(); first += step) {
                // The second part is a single unit, or empty once first has reached the end. For
                // "a😀b" with first = 1 the parts are "a", the high half, nothing, and the low half
                // with the rest: the writer must hold the high half back across the empty part to
                // join the pair.
                const qsizetype second = std::min(text.size(), first + 1);
                const QByteArray parts = bytesOf(
                    [&](JsonWriter &writer) {
                        writer.beginString();
                        writer.stringPart(QStringView(text).first(first));
                        writer.stringPart(QStringView(text).sliced(first, second - first));
                        writer.stringPart(QStringView());
                        writer.stringPart(QStringView(text).sliced(second));
                        // A high half at the very end, as in the second text, can be known to be
                        // alone only here, so ending the string has to write out what was held
                        // back.
                        writer.endString();
                    },
                    withSink);
                ASSERT_EQ(parts, expected) << "cut at " << first << (withSink ? ", with a sink" : "");
            }
        }
    }
}

TEST(JsonWriter, NumbersKeepTheirValue)
{
    // Compared for exact equality below, so the writer needs enough digits to tell neighbouring
    // doubles apart: 0.1 + 0.2 must not come back as 0.3. 5e-324 is the smallest positive double,
    // and 9007199254740993.0 is already rounded to ...992 by the compiler.
    const double doubles[] = {0.0, 1.0, -2.5, 0.1 + 0.2, 800000000.1234567, 1e300, -1e-300, 9007199254740993.0, 5e-324};
    for (double value : doubles) {
        JsonWriter writer;
        writer.beginArray();
        writer.number(value);
        // The smallest qint64 has no positive counterpart in that type, so a parser that read the
        // digits first and negated afterwards would overflow.
        writer.integer(std::numeric_limits<qint64>::min());
        writer.endArray();
        const auto back = JsonValue::parse(writer.take());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->elements().at(0).toDouble(), value);
        EXPECT_EQ(back->elements().at(1).toInteger(), std::numeric_limits<qint64>::min());
    }
    JsonWriter writer;
    writer.beginArray();
    // JSON has no way to write NaN, so null takes its place and the document stays valid.
    writer.number(std::nan(""));
    writer.endArray();
    EXPECT_EQ(writer.take(), QByteArray("[null]"));
}

TEST(JsonWriter, WritesCompactObjectsAndArrays)
{
    // The caller gives just keys and values; commas and colons come from the writer, which has to
    // remember at each level whether something came before. Here "b" needs its comma after a
    // nested array has closed.
    JsonWriter writer;
    writer.beginObject();
    writer.key(u"a");
    writer.beginArray();
    writer.boolean(true);
    writer.null();
    writer.beginObject();
    writer.endObject();
    writer.endArray();
    writer.key(u"b");
    writer.integer(3);
    writer.endObject();
    EXPECT_EQ(writer.take(), QByteArray(R"({"a":[true,null,{}],"b":3})"));
}

// A list of independent entries read one by one: what cannot be read costs only itself, and a
// document cut off keeps what came before the cut.
TEST(JsonValue, ReadsTheElementsOfAnArrayOneByOne)
{
    struct Case
    {
        QByteArray json;
        std::vector<qint64> read;
        qsizetype unreadable;
        bool cutOff;
    };
    // A broken element is skipped up to the comma or bracket that ends it, and brackets inside
    // strings do not count. In "[1, 2 3, 4]" the whole of "2 3" is one unreadable element, so the
    // 2 is lost with it. An empty place between commas and text after the closing bracket count as
    // one each. An element cut off by the end of the document sets cutOff and is not counted as
    // unreadable.
    const Case cases[] = {
        {"[1, 2, 3]", {1, 2, 3}, 0, false},
        {" [ ] ", {}, 0, false},
        {"[1, \"\xff\xfe\", 3]", {1, 3}, 1, false},
        {"[1, {\"a\": \"\xc3\", \"b\": [\"]\", \"}\", \"\\\"]\"]}, 3]", {1, 3}, 1, false},
        {"[1, [\"x\", \"\xed\xa0\x80\"], {\"y\": tru}, 4]", {1, 4}, 2, false},
        {"[1, 2 3, 4]", {1, 4}, 1, false},
        {"[1, 2,, 4]", {1, 2, 4}, 1, false},
        {"[1, 2] 3", {1, 2}, 1, false},
        {"[1, 2, {\"a\": \"cut", {1, 2}, 0, true},
        {"[1, 2, {\"a\": [1, 2", {1, 2}, 0, true},
        {"[1, 2, ", {1, 2}, 0, true},
        {"[1, 2", {1, 2}, 0, true},
        {"[", {}, 0, true},
        {"[1, \"\xff\", {\"a\": \"cut", {1}, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const std::optional<JsonValue::Elements> read = JsonValue::parseElements(c.json);
        // Broken or cut-off elements still give a result; no value is kept for what is not an
        // array at all.
        ASSERT_TRUE(read);
        std::vector<qint64> values;
        // An element that is no integer turns into -1, so one let through by mistake makes the
        // comparison fail.
        for (const JsonValue &element : read->elements)
            values.push_back(element.toInteger().value_or(-1));
        EXPECT_EQ(values, c.read);
        EXPECT_EQ(read->unreadable, c.unreadable);
        EXPECT_EQ(read->cutOff, c.cutOff);
        // The error is set exactly when something was lost, so a caller can tell a complete list
        // by its being empty.
        EXPECT_EQ(read->error.isEmpty(), c.unreadable == 0 && !c.cutOff) << qPrintable(read->error);
    }
}

TEST(JsonValue, ReadsNoElementsOfWhatIsNoArray)
{
    // An array inside an object or within a string does not count: the document itself has to
    // begin as one. A lone "[" does, and gives an empty list that is cut off, as above.
    for (const char *json : {"", "  ", "{\"a\": [1]}", "42", "\"[1]\"", "{ not json"}) {
        QString error;
        EXPECT_FALSE(JsonValue::parseElements(json, &error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
}
