/*
 * Pins down the JSON form of a saved session from both sides. The decoding tests build a small
 * document with the helpers, pass its bytes to SessionData::fromJson and look at the records that
 * come out, or at the refusal and its error text. The encoding tests go the other way and check
 * either the raw JSON or what a second decode gives back. The last two tests cover LayoutNode
 * equality and the bare tab array read by TabData::listFromJson. Each test builds its own data, so
 * their order does not matter.
 */
#include "model/PaneNodeData.h"
#include "model/SessionData.h"
#include "model/SplitNodeData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillet;

namespace {

// Must stay in upper case: the encoding tests compare written ids with this text character by
// character, while QUuid's own toString() gives lower case.
const QString kIdA = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kIdB = QStringLiteral("0B7E1D2C-3A4F-4E5D-9C8B-7A6F5E4D3C2B");

// Holds just the six keys a tab cannot be decoded without; FailuresTable takes each of them away
// in turn. A further required key has to be added here too, or the tests built on this tab fail
// for that reason alone.
QJsonObject minimalTab(const QString &id = kIdA)
{
    return {{"id", id},          {"name", "Notes"},        {"content", "hello"},
            {"language", "plain"}, {"languageLocked", false}, {"cursorPosition", 3}};
}

// Builds the wrapped form {"pane": {"_0": {...}}}. Extra keys join tabIDs inside the payload, not
// beside "pane", so hasClipboard ends up at pane._0.hasClipboard. An extra key named tabIDs would
// replace the list, since insert() overwrites.
QJsonObject pane(const QJsonArray &ids, const QJsonObject &extra = {})
{
    QJsonObject payload{{"tabIDs", ids}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        payload.insert(it.key(), it.value());
    return {{"pane", QJsonObject{{"_0", payload}}}};
}

QByteArray document(const QJsonObject &root)
{
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Goes through real bytes, so parsing is tested along with the mapping to records. The error text
// is dropped; tests that need it call SessionData::fromJson themselves.
std::optional<SessionData> decode(const QJsonObject &root)
{
    return SessionData::fromJson(document(root));
}

// Reads the encoder's output with Qt's parser instead of SessionData::fromJson, so a mistake made
// alike in encoder and decoder still shows.
QJsonObject encodedRoot(const SessionData &session)
{
    return QJsonDocument::fromJson(session.toJson()).object();
}

SplitNodeData split(const QString &orientation, double position, LayoutNode first, LayoutNode second)
{
    SplitNodeData data;
    data.orientation = orientation;
    data.dividerPosition = position;
    data.first = std::move(first);
    data.second = std::move(second);
    return data;
}

} // namespace

TEST(SessionDecoding, MissingOptionalKeysTakeTheirDefaults)
{
    const auto session = decode({{"tabs", QJsonArray{minimalTab()}}});
    ASSERT_TRUE(session);
    ASSERT_EQ(session->tabs.size(), 1);
    const TabData &tab = session->tabs.first();
    EXPECT_EQ(tab.id, QUuid::fromString(kIdA));
    EXPECT_EQ(tab.name, QStringLiteral("Notes"));
    EXPECT_EQ(tab.cursorPosition, 3);
    EXPECT_FALSE(tab.isDirty);
    EXPECT_FALSE(tab.isPinned);
    EXPECT_FALSE(tab.fileURL);
    EXPECT_FALSE(tab.bookmark);
    // Checked against the constant here and against a calendar date on the next line, so a changed
    // constant cannot pass unnoticed.
    EXPECT_EQ(tab.lastModified, TabData::kDistantPast);
    EXPECT_EQ(tab.lastModified.toDateTime(), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_FALSE(session->selectedTabID);
    EXPECT_FALSE(session->layout);
}

TEST(SessionDecoding, NullCountsAsAbsentForOptionalKeysOnly)
{
    QJsonObject tab = minimalTab();
    tab.insert("isDirty", QJsonValue::Null);
    tab.insert("fileURL", QJsonValue::Null);
    tab.insert("lastModified", QJsonValue::Null);
    const auto session = decode({{"tabs", QJsonArray{tab}}, {"selectedTabID", QJsonValue::Null}, {"layout", QJsonValue::Null}});
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->tabs.first().isDirty);
    EXPECT_FALSE(session->tabs.first().fileURL);
    EXPECT_FALSE(session->selectedTabID);
    EXPECT_FALSE(session->layout);

    // Starts again from a clean tab, so the null in languageLocked is the sole difference from a
    // decodable one and the refusal has one possible cause.
    tab = minimalTab();
    tab.insert("languageLocked", QJsonValue::Null);
    EXPECT_FALSE(decode({{"tabs", QJsonArray{tab}}}));
}

TEST(SessionDecoding, LowerCaseUUIDsAndUnknownKeysAreAccepted)
{
    QJsonObject tab = minimalTab(kIdA.toLower());
    tab.insert("futureField", QJsonObject{{"nested", 1}});
    const QJsonObject layout = pane(QJsonArray{kIdA.toLower()}, {{"hasClipboard", true}, {"extra", "x"}});
    QJsonObject layoutWithExtra = layout;
    layoutWithExtra.insert("unknownCase", 1); // only "pane" is recognised
    // Unknown keys now sit at four levels: the root (version), the tab (futureField), the layout
    // node (unknownCase) and the pane payload (extra). None of them may cause a refusal.
    const auto session = decode({{"tabs", QJsonArray{tab}}, {"version", 7}, {"layout", layoutWithExtra}});
    ASSERT_TRUE(session);
    EXPECT_EQ(session->tabs.first().id, QUuid::fromString(kIdA));
    ASSERT_TRUE(session->layout && session->layout->isPane());
    EXPECT_EQ(session->layout->paneData()->tabIDs, QList<QUuid>{QUuid::fromString(kIdA)});
    EXPECT_TRUE(session->layout->paneData()->hasClipboard);
    EXPECT_FALSE(session->layout->paneData()->selectedTabID);
}

TEST(SessionDecoding, PaneWithoutHasClipboardDecodesAsFalse)
{
    // The pane names two ids although the tabs array is empty: decoding does not check that a
    // pane's tabs exist, so code using the layout cannot take that for granted.
    const auto session = decode({{"tabs", QJsonArray{}}, {"layout", pane(QJsonArray{kIdA, kIdB}, {{"selectedTabID", kIdB}})}});
    ASSERT_TRUE(session);
    const PaneNodeData *data = session->layout->paneData();
    EXPECT_FALSE(data->hasClipboard);
    EXPECT_EQ(data->selectedTabID, QUuid::fromString(kIdB));
    EXPECT_EQ(data->tabIDs.size(), 2);
}

// Each of these makes the whole document undecodable.
TEST(SessionDecoding, FailuresTable)
{
    const auto withTab = [](const char *key, const QJsonValue &value) {
        QJsonObject tab = minimalTab();
        // Undefined asks for the key to be left out. Null is a different case and is stored as
        // null.
        if (value.isUndefined())
            tab.remove(QLatin1String(key));
        else
            tab.insert(QLatin1String(key), value);
        return QJsonObject{{"tabs", QJsonArray{tab}}};
    };
    // The tabs array is empty but valid, so a refusal can only come from the layout.
    const auto withLayout = [](const QJsonValue &layout) { return QJsonObject{{"tabs", QJsonArray{}}, {"layout", layout}}; };
    const QJsonObject paneNode = pane(QJsonArray{kIdA});
    const QJsonObject splitPayload{{"orientation", "horizontal"}, {"dividerPosition", 0.5}, {"first", paneNode}, {"second", paneNode}};

    // Several rows are near misses that a looser decoder would let through. QUuid::fromString
    // takes an id in braces, so decoding has to be stricter than Qt there; 1 is no boolean, "3" is
    // no integer, and 1.5 is refused instead of being cut to 1. In the row with pane and split
    // both payloads are valid, which leaves the number of keys as the only reason to fail.
    const struct
    {
        const char *name;
        QJsonObject root;
    } cases[] = {
        {"no tabs key", QJsonObject{{"selectedTabID", kIdA}}},
        {"tabs not an array", QJsonObject{{"tabs", QJsonObject{}}}},
        {"tab not an object", QJsonObject{{"tabs", QJsonArray{1}}}},
        {"no id", withTab("id", QJsonValue::Undefined)},
        {"id not a UUID", withTab("id", "not-a-uuid")},
        {"id in braces", withTab("id", "{" + kIdA + "}")},
        {"no name", withTab("name", QJsonValue::Undefined)},
        {"no content", withTab("content", QJsonValue::Undefined)},
        {"no language", withTab("language", QJsonValue::Undefined)},
        {"no languageLocked", withTab("languageLocked", QJsonValue::Undefined)},
        {"no cursorPosition", withTab("cursorPosition", QJsonValue::Undefined)},
        {"languageLocked as a number", withTab("languageLocked", 1)},
        {"isDirty as a string", withTab("isDirty", "true")},
        {"cursorPosition with a fraction", withTab("cursorPosition", 1.5)},
        {"cursorPosition as a string", withTab("cursorPosition", "3")},
        {"lastModified as a string", withTab("lastModified", "2024-01-01")},
        {"fileURL that is no URL", withTab("fileURL", "http://[::1")},
        {"fileURL that is empty", withTab("fileURL", "")},
        {"bookmark that is no Base64", withTab("bookmark", "***")},
        {"fileFingerprint that is no Base64", withTab("fileFingerprint", "***")},
        {"selectedTabID not a UUID", QJsonObject{{"tabs", QJsonArray{}}, {"selectedTabID", 5}}},
        {"empty layout object", withLayout(QJsonObject{})},
        {"layout with pane and split", withLayout(QJsonObject{{"pane", paneNode.value("pane")}, {"split", QJsonObject{{"_0", splitPayload}}}})},
        {"layout not an object", withLayout(QJsonArray{})},
        {"pane without _0", withLayout(QJsonObject{{"pane", QJsonObject{{"tabIDs", QJsonArray{}}}}})},
        {"pane without tabIDs", withLayout(QJsonObject{{"pane", QJsonObject{{"_0", QJsonObject{}}}}})},
        {"pane tab id not a UUID", withLayout(pane(QJsonArray{kIdA, "nope"}))},
        {"split without second", withLayout(QJsonObject{{"split", QJsonObject{{"_0", QJsonObject{{"orientation", "horizontal"}, {"dividerPosition", 0.5}, {"first", paneNode}}}}}})},
        {"split with a bad child", withLayout(QJsonObject{{"split", QJsonObject{{"_0", QJsonObject{{"orientation", "vertical"}, {"dividerPosition", 0.5}, {"first", paneNode}, {"second", QJsonObject{}}}}}}})},
        {"divider position null", withLayout(QJsonObject{{"split", QJsonObject{{"_0", QJsonObject{{"orientation", "vertical"}, {"dividerPosition", QJsonValue::Null}, {"first", paneNode}, {"second", paneNode}}}}}})},
    };
    for (const auto &c : cases) {
        // Declared inside the loop so that each row has to supply its own message; a text left by
        // an earlier row would satisfy the second check.
        QString error;
        EXPECT_FALSE(SessionData::fromJson(document(c.root), &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    // Raw bytes, since document() takes an object and cannot produce truncated, empty or array
    // input.
    EXPECT_FALSE(SessionData::fromJson("{\"tabs\": [")) << "truncated JSON";
    EXPECT_FALSE(SessionData::fromJson("[]")) << "array at the root";
    EXPECT_FALSE(SessionData::fromJson(QByteArray())) << "empty file";
}

TEST(SessionDecoding, ALayoutNodeWithBothKeysNamesTheProblem)
{
    const QJsonObject paneNode = pane(QJsonArray{});
    QString error;
    // The value of split is 1, which is no payload at all, yet the error speaks of the number of
    // keys: that check has to come before the bad payload is reported.
    EXPECT_FALSE(SessionData::fromJson(
        document({{"tabs", QJsonArray{}}, {"layout", QJsonObject{{"pane", paneNode.value("pane")}, {"split", 1}}}}), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Invalid number of keys found, expected one."))) << qPrintable(error);
}

TEST(SessionEncoding, AbsentOptionalsAreLeftOutAndDefaultsWrittenExplicitly)
{
    const auto decoded = decode({{"tabs", QJsonArray{minimalTab()}}});
    ASSERT_TRUE(decoded);
    const QJsonObject root = encodedRoot(*decoded);
    EXPECT_FALSE(root.contains("selectedTabID"));
    EXPECT_FALSE(root.contains("layout"));
    const QJsonObject tab = root.value("tabs").toArray().first().toObject();
    EXPECT_FALSE(tab.contains("fileURL"));
    EXPECT_FALSE(tab.contains("bookmark"));
    EXPECT_FALSE(tab.contains("fileFingerprint"));
    EXPECT_EQ(tab.value("isDirty"), QJsonValue(false));
    EXPECT_EQ(tab.value("isPinned"), QJsonValue(false));
    // Midnight on 1 January of year 1, counted in seconds from the start of 2001: 2000 years hold
    // 730485 days, and 730485 * 86400 = 63113904000, negative because it lies before.
    EXPECT_EQ(tab.value("lastModified").toDouble(), -63113904000.0);
    EXPECT_EQ(tab.value("id").toString(), kIdA); // upper case
    // The six required keys plus isDirty, isPinned and lastModified, which were missing in the
    // input and are written with their defaults.
    EXPECT_EQ(tab.keys().size(), 9);
}

TEST(SessionEncoding, ValuesUseTheirFileForms)
{
    TabData tab;
    tab.id = QUuid::fromString(kIdB.toLower());
    tab.name = QStringLiteral("notes (1).txt");
    tab.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/ann/My Notes/notes (1).txt"));
    // The length is given because the data holds zero bytes: measured as a C string, this one
    // would be empty and the fingerprint below one byte long.
    tab.bookmark = QByteArray("\x00\x01\xfe\xff bookmark", 14);
    tab.fileFingerprint = QByteArray("\xff\x00 fingerprint", 14);
    tab.lastModified = Timestamp(7.5);
    tab.cursorPosition = 9007199254740993LL; // beyond a double's exact integers
    SessionData session;
    session.tabs = {tab};
    session.selectedTabID = tab.id;

    const QJsonObject root = encodedRoot(session);
    const QJsonObject written = root.value("tabs").toArray().first().toObject();
    EXPECT_EQ(written.value("id").toString(), kIdB);
    EXPECT_EQ(root.value("selectedTabID").toString(), kIdB);
    EXPECT_EQ(written.value("fileURL").toString(), QStringLiteral("file:///home/ann/My%20Notes/notes%20(1).txt"));
    EXPECT_EQ(written.value("bookmark").toString(), QString::fromLatin1(tab.bookmark->toBase64()));
    EXPECT_EQ(written.value("fileFingerprint").toString(), QString::fromLatin1(tab.fileFingerprint->toBase64()));
    EXPECT_EQ(written.value("lastModified").toDouble(), 7.5);

    const auto back = SessionData::fromJson(session.toJson());
    ASSERT_TRUE(back);
    // The value is 2^53 + 1. Had it passed through a double on the way out or in, it would come
    // back as 9007199254740992, so both directions must treat it as an integer.
    EXPECT_EQ(back->tabs.first().cursorPosition, 9007199254740993LL);
    EXPECT_EQ(*back, session);
}

TEST(SessionEncoding, DatesKeepEveryBitOfPrecision)
{
    // Values that need up to 17 significant digits. The neighbour of 750000000.5 lies only about
    // 0.00000012 above it, and 0.1 + 0.2 differs from 0.3 in the last bits, so a writer that
    // rounds to 15 digits fails here.
    const double dates[] = {800000000.1234567, 700000000.0000001, std::nextafter(750000000.5, 1e10), -1.0e-9, 0.1 + 0.2};
    for (double seconds : dates) {
        SessionData session;
        TabData tab;
        tab.id = QUuid::createUuid();
        tab.lastModified = Timestamp(seconds);
        session.tabs = {tab};
        const auto back = SessionData::fromJson(session.toJson());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->tabs.first().lastModified.secondsSinceReferenceDate(), seconds) << seconds;
    }
}

TEST(SessionEncoding, FullSessionRoundTripsToEqualRecords)
{
    TabData scratch;
    scratch.id = QUuid::createUuid();
    scratch.name = QStringLiteral("Shopping");
    // Text that is easily damaged: a CR LF pair, the line separator U+2028, an e with a separate
    // accent that must not be merged into é, an emoji stored as two UTF-16 units, and characters
    // JSON has to escape.
    scratch.content = QStringLiteral("- [ ] milk\r\n- [x] bread\u2028café e\u0301 😀 \"quoted\" \\ / \t");
    scratch.language = QStringLiteral("markdown");
    scratch.isDirty = true;
    scratch.cursorPosition = 12;
    scratch.lastModified = Timestamp(760000000.987654321);

    TabData file;
    file.id = QUuid::createUuid();
    file.name = QStringLiteral("notes.txt");
    file.content = QStringLiteral("file text");
    file.language = QStringLiteral("plain");
    file.fileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/ünïcödé dir/notes.txt"));
    file.bookmark = QByteArray("bookmark bytes");
    file.fileFingerprint = QByteArray("fingerprint bytes");
    file.languageLocked = true;
    file.isPinned = true;
    file.lastModified = Timestamp(1.0);

    PaneNodeData left{{scratch.id}, scratch.id, false};
    PaneNodeData right{{file.id}, file.id, true};
    PaneNodeData bottom{{}, std::nullopt, false};
    SessionData session;
    session.tabs = {scratch, file};
    session.selectedTabID = scratch.id;
    // A split inside a split, with a pane as its sibling, makes encoder and decoder recurse and
    // handle both kinds of child. The bottom pane has no tabs and no selection.
    session.layout = LayoutNode::split(split(QStringLiteral("vertical"), 0.25,
                                             LayoutNode::split(split(QStringLiteral("horizontal"), 0.6180339887498949,
                                                                     LayoutNode::pane(left), LayoutNode::pane(right))),
                                             LayoutNode::pane(bottom)));

    const QByteArray bytes = session.toJson();
    // The first tab's text contains a line break, so this also proves that it is written as an
    // escape and not as a raw byte.
    EXPECT_FALSE(bytes.contains('\n')) << "compact, one line";
    QByteArray streamed;
    EXPECT_TRUE(session.writeJson([&](QByteArrayView piece) {
        // The view does not own its bytes, so they are copied at once.
        streamed.append(piece);
        return true;
    }));
    EXPECT_EQ(streamed, bytes) << "written in pieces, the same bytes";
    const auto back = SessionData::fromJson(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, session);
    // Encoding what was decoded gives the same bytes, so loading and saving without a change
    // leaves the content of the file as it was.
    EXPECT_EQ(back->toJson(), bytes);

    // The wrapper keys of the tree.
    const QJsonObject layout = encodedRoot(session).value("layout").toObject();
    EXPECT_EQ(layout.keys(), QStringList{"split"});
    const QJsonObject outer = layout.value("split").toObject().value("_0").toObject();
    EXPECT_EQ(outer.value("orientation").toString(), QStringLiteral("vertical"));
    // A missing key would read as undefined, which is not equal to false, so this proves that the
    // default is written out.
    EXPECT_EQ(outer.value("second").toObject().value("pane").toObject().value("_0").toObject().value("hasClipboard"),
              QJsonValue(false));
}

TEST(SessionEncoding, AFileURLReadsBackAsItWasRead)
{
    // Texts whose URL changes form when written: each must read back equal to what was read.
    const char *const urls[] = {
        "e:###",
        "file:///notes.txt#a#b",
        "file:///a%7e%41/b?x=%23#%23",
        "file:///tmp/caf%C3%A9%20menu.md",
    };
    for (const char *url : urls) {
        QJsonObject tab = minimalTab();
        tab.insert("fileURL", url);
        const auto session = decode(QJsonObject{{"tabs", QJsonArray{tab}}});
        ASSERT_TRUE(session) << url;
        const auto back = SessionData::fromJson(session->toJson());
        ASSERT_TRUE(back) << url;
        EXPECT_EQ(*back, *session) << url;
        // The written form may differ from the text that was read, but it has to settle at once: a
        // second write gives the same bytes as the first.
        EXPECT_EQ(back->toJson(), session->toJson()) << url;
    }
}

TEST(SessionEncoding, ANonFiniteDividerIsWrittenAsTheMiddle)
{
    // JSON has no form for these three values, and a null divider is refused on reading (see
    // FailuresTable), so one bad number would cost the user the whole session if the encoder did
    // not replace it.
    for (double position : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        SessionData session;
        session.layout = LayoutNode::split(split(QStringLiteral("horizontal"), position, LayoutNode(), LayoutNode()));
        const auto back = SessionData::fromJson(session.toJson());
        ASSERT_TRUE(back) << position;
        EXPECT_EQ(back->layout->splitData()->dividerPosition, 0.5);
    }
}

TEST(LayoutEquality, ComparesCasesAndPayloadsRecursively)
{
    const QUuid a = QUuid::createUuid();
    const LayoutNode paneA = LayoutNode::pane({{a}, a, false});
    EXPECT_EQ(paneA, LayoutNode::pane({{a}, a, false}));
    EXPECT_NE(paneA, LayoutNode::pane({{a}, a, true}));
    EXPECT_NE(paneA, LayoutNode::pane({{a}, std::nullopt, false}));
    const LayoutNode splitNode = LayoutNode::split(split(QStringLiteral("horizontal"), 0.5, paneA, LayoutNode()));
    // Checked in both orders, since a comparison that looks only at the left side's case could
    // pass one way and fail the other.
    EXPECT_NE(splitNode, paneA);
    EXPECT_NE(paneA, splitNode);
    // The right side is built afresh, so equality has to come from the contents and not from a
    // shared payload.
    EXPECT_EQ(splitNode, LayoutNode::split(split(QStringLiteral("horizontal"), 0.5, paneA, LayoutNode())));
    EXPECT_NE(splitNode, LayoutNode::split(split(QStringLiteral("vertical"), 0.5, paneA, LayoutNode())));
    const LayoutNode withNaN = LayoutNode::split(split(QStringLiteral("horizontal"), std::nan(""), paneA, LayoutNode()));
    // NaN differs from itself, and the node follows that rule. A shortcut that calls a node equal
    // to itself without comparing payloads would break this.
    EXPECT_NE(withNaN, withNaN);
}

TEST(TabList, DecodesTheKeyValueStoreForm)
{
    const QByteArray json = QJsonDocument(QJsonArray{minimalTab(kIdA), minimalTab(kIdB)}).toJson();
    const auto tabs = TabData::listFromJson(json);
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->size(), 2);
    EXPECT_EQ(tabs->at(1).id, QUuid::fromString(kIdB));
    // One bad element refuses the whole list; the valid tab before it is not returned alone.
    EXPECT_FALSE(TabData::listFromJson(QJsonDocument(QJsonArray{minimalTab(), QJsonObject{}}).toJson()));
    EXPECT_FALSE(TabData::listFromJson("{}"));
    // An empty array is a valid list with no tabs, unlike a refusal: value() would throw on an
    // empty optional.
    EXPECT_TRUE(TabData::listFromJson("[]").value().isEmpty());
}
