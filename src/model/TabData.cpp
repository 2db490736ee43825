/*
 * Converts tabs to and from JSON, singly or as a list. Writing streams straight into the writer,
 * while reading takes fields by key from a reader that gathers the errors. Decoding a list builds
 * on decoding a single tab, and its result may be used only after the reader has been found ok.
 */
#include "model/TabData.h"

#include "platform/json/JsonCoding.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

namespace quillet {

namespace {

constexpr QStringView kID = u"id";
constexpr QStringView kName = u"name";
constexpr QStringView kContent = u"content";
constexpr QStringView kLanguage = u"language";
constexpr QStringView kFileURL = u"fileURL";
constexpr QStringView kBookmark = u"bookmark";
constexpr QStringView kFileFingerprint = u"fileFingerprint";
constexpr QStringView kLanguageLocked = u"languageLocked";
constexpr QStringView kIsDirty = u"isDirty";
constexpr QStringView kIsPinned = u"isPinned";
constexpr QStringView kCursorPosition = u"cursorPosition";
constexpr QStringView kLastModified = u"lastModified";

} // namespace

void TabData::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key(kID);
    JsonCoding::writeUuid(writer, id);
    writer.key(kName);
    writer.string(name);
    writer.key(kContent);
    writer.beginString();
    // The text goes out stretch by stretch, so a long tab need not be joined into one string
    // first. Between beginString() and endString() only parts of this one string may be written.
    content.forEachStretch([&writer](QStringView stretch) { writer.stringPart(stretch); });
    writer.endString();
    writer.key(kLanguage);
    writer.string(language);
    // An absent optional writes neither key nor value; a key without a value would break the
    // object.
    if (fileURL) {
        writer.key(kFileURL);
        JsonCoding::writeUrl(writer, *fileURL);
    }
    if (bookmark) {
        writer.key(kBookmark);
        JsonCoding::writeData(writer, *bookmark);
    }
    if (fileFingerprint) {
        writer.key(kFileFingerprint);
        JsonCoding::writeData(writer, *fileFingerprint);
    }
    writer.key(kLanguageLocked);
    writer.boolean(languageLocked);
    writer.key(kIsDirty);
    writer.boolean(isDirty);
    writer.key(kIsPinned);
    writer.boolean(isPinned);
    writer.key(kCursorPosition);
    writer.integer(cursorPosition);
    writer.key(kLastModified);
    JsonCoding::writeDate(writer, lastModified);
    writer.endObject();
}

// Only the file fields, "isDirty", "isPinned" and "lastModified" may be missing. The two flags
// then become false and the date kDistantPast; every other field is required.
TabData TabData::fromJson(JsonReader &reader)
{
    TabData tab;
    tab.id = reader.uuid(kID);
    tab.name = reader.string(kName);
    tab.content = reader.string(kContent);
    tab.language = reader.string(kLanguage);
    tab.fileURL = reader.optionalUrl(kFileURL);
    tab.bookmark = reader.optionalData(kBookmark);
    tab.fileFingerprint = reader.optionalData(kFileFingerprint);
    tab.languageLocked = reader.boolean(kLanguageLocked);
    tab.isDirty = reader.optionalBoolean(kIsDirty).value_or(false);
    tab.isPinned = reader.optionalBoolean(kIsPinned).value_or(false);
    tab.cursorPosition = reader.integer(kCursorPosition);
    tab.lastModified = reader.optionalDate(kLastModified).value_or(kDistantPast);
    return tab;
}

QList<TabData> TabData::fromJson(JsonReader &reader, const std::vector<JsonValue> &array, QStringView arrayKey)
{
    QList<TabData> tabs;
    tabs.reserve(static_cast<qsizetype>(array.size()));
    // Stops once the reader has failed. The tab that failed may already be in the list by then, so
    // callers must check the reader before they use the result.
    for (size_t i = 0; i < array.size() && reader.ok(); ++i) {
        JsonReader tab = reader.element(array, static_cast<qsizetype>(i), arrayKey);
        tabs.append(fromJson(tab));
    }
    return tabs;
}

std::optional<QList<TabData>> TabData::listFromJson(const QByteArray &json, QString *error)
{
    const std::optional<JsonValue> document = JsonValue::parse(json, JsonValue::Type::Array, error);
    if (!document)
        return std::nullopt;
    // This reader holds no data of its own; it is there to collect the errors of the elements. The
    // elements belong to the document, which therefore has to outlive the decoding.
    JsonReader root{JsonValue()};
    QList<TabData> tabs = fromJson(root, document->elements(), QString());
    if (!root.ok()) {
        // The caller may pass no error string, so the pointer is tested first.
        if (error)
            *error = root.error();
        return std::nullopt;
    }
    return tabs;
}

} // namespace quillet
