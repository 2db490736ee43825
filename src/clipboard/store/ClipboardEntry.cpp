#include "clipboard/store/ClipboardEntry.h"

#include "platform/core/UnicodeText.h"
#include "platform/json/JsonCoding.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonValue.h"
#include "platform/json/JsonWriter.h"

#include <QRegularExpression>

namespace quillet {

namespace {

const QString kTextKind = QStringLiteral("text");
const QString kImageKind = QStringLiteral("image");

bool sameOptionalText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || UnicodeText::canonicallyEqual(*a, *b);
}

// One entry of the history file, or nothing when it cannot be shown as it is: not an object, a
// key of the wrong type, a kind this version does not know (written by a newer one), a text
// entry without its text, an image entry without a file name, a file name not of ours.
std::optional<ClipboardEntry> decodeEntry(const JsonValue &element)
{
    if (!element.isObject())
        return std::nullopt;
    JsonReader reader(element);
    ClipboardEntry entry;
    entry.id = reader.uuid(u"id");
    const QString kind = reader.string(u"kind");
    entry.text = reader.optionalString(u"text");
    entry.imageFileName = reader.optionalString(u"imageFileName");
    const std::optional<Timestamp> timestamp = reader.optionalDate(u"timestamp");
    if (!reader.ok() || !timestamp)
        return std::nullopt;
    entry.timestamp = *timestamp;
    // A file name that is not one of ours is never kept, whatever the kind: it could name a file
    // outside the image folder.
    if (entry.imageFileName && !ClipboardEntry::isValidImageFileName(*entry.imageFileName))
        return std::nullopt;
    if (kind == kTextKind && entry.text) {
        entry.kind = ClipboardContentKind::Text;
        return entry;
    }
    if (kind == kImageKind && entry.imageFileName) {
        entry.kind = ClipboardContentKind::Image;
        return entry;
    }
    return std::nullopt;
}

} // namespace

ClipboardEntry ClipboardEntry::makeText(const QString &text, Timestamp timestamp, const QUuid &id)
{
    return {id, ClipboardContentKind::Text, text, std::nullopt, timestamp};
}

ClipboardEntry ClipboardEntry::makeImage(const QString &fileName, Timestamp timestamp, const QUuid &id)
{
    return {id, ClipboardContentKind::Image, std::nullopt, fileName, timestamp};
}

bool ClipboardEntry::operator==(const ClipboardEntry &other) const
{
    return id == other.id && timestamp == other.timestamp && hasSameContent(other);
}

bool ClipboardEntry::hasSameContent(const ClipboardEntry &other) const
{
    return kind == other.kind && sameOptionalText(text, other.text)
           && sameOptionalText(imageFileName, other.imageFileName);
}

QString ClipboardEntry::newImageFileName()
{
    return JsonCoding::uuidText(QUuid::createUuid()) + QStringLiteral(".png");
}

bool ClipboardEntry::isValidImageFileName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.png\\z"));
    return pattern.match(name).hasMatch();
}

QByteArray ClipboardEntry::encodeList(const QList<ClipboardEntry> &entries)
{
    JsonWriter writer;
    writer.beginArray();
    for (const ClipboardEntry &entry : entries) {
        writer.beginObject();
        writer.key(u"id");
        JsonCoding::writeUuid(writer, entry.id);
        writer.key(u"kind");
        writer.string(entry.isImage() ? kImageKind : kTextKind);
        if (entry.text) {
            writer.key(u"text");
            writer.string(*entry.text);
        }
        if (entry.imageFileName) {
            writer.key(u"imageFileName");
            writer.string(*entry.imageFileName);
        }
        writer.key(u"timestamp");
        JsonCoding::writeDate(writer, entry.timestamp);
        writer.endObject();
    }
    writer.endArray();
    return writer.take();
}

std::optional<QList<ClipboardEntry>> ClipboardEntry::decodeList(const QByteArray &json, QString *error,
                                                                 qsizetype *leftOut)
{
    // Entry by entry: one entry that is not UTF-8, or a file cut off by a crash or a full disk,
    // costs only what cannot be read.
    const std::optional<JsonValue::Elements> root = JsonValue::parseElements(json, error);
    if (!root)
        return std::nullopt;
    QList<ClipboardEntry> entries;
    entries.reserve(qsizetype(root->elements.size()));
    // What followed the last whole entry of a file cut off counts as one entry.
    qsizetype skipped = root->unreadable + (root->cutOff ? 1 : 0);
    for (const JsonValue &element : root->elements) {
        if (std::optional<ClipboardEntry> entry = decodeEntry(element))
            entries.append(std::move(*entry));
        else
            ++skipped;
    }
    if (error)
        *error = root->error;
    if (leftOut)
        *leftOut = skipped;
    return entries;
}

} // namespace quillet
