/*
 * Converts a session to and from JSON, with one encoder behind both the in-memory and the streamed
 * output. SessionFile::holds() compares the streamed bytes with the file, so a change to key order
 * or formatting here makes an unchanged session count as different and be written again. Decoding
 * gathers failures in the root reader and checks them once at the end.
 */
#include "model/SessionData.h"

#include "platform/json/JsonCoding.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

namespace quillet {

namespace {

constexpr QStringView kTabs = u"tabs";
constexpr QStringView kSelectedTabID = u"selectedTabID";
constexpr QStringView kLayout = u"layout";

void writeSession(const SessionData &session, JsonWriter &writer)
{
    writer.beginObject();
    writer.key(kTabs);
    writer.beginArray();
    for (const TabData &tab : session.tabs)
        tab.writeJson(writer);
    writer.endArray();
    if (session.selectedTabID) {
        writer.key(kSelectedTabID);
        JsonCoding::writeUuid(writer, *session.selectedTabID);
    }
    if (session.layout) {
        writer.key(kLayout);
        session.layout->writeJson(writer);
    }
    writer.endObject();
}

} // namespace

QByteArray SessionData::toJson() const
{
    JsonWriter writer;
    writeSession(*this, writer);
    return writer.take();
}

bool SessionData::writeJson(const std::function<bool(QByteArrayView)> &sink) const
{
    JsonWriter writer(sink);
    writeSession(*this, writer);
    return writer.finish();
}

std::optional<SessionData> SessionData::fromJson(QByteArrayView json, QString *error)
{
    const std::optional<JsonValue> document = JsonValue::parse(json, JsonValue::Type::Object, error);
    if (!document)
        return std::nullopt;

    JsonReader root(*document);
    SessionData session;
    session.tabs = TabData::fromJson(root, root.array(kTabs), kTabs);
    session.selectedTabID = root.optionalUuid(kSelectedTabID);
    if (const JsonValue *layout = root.optionalObject(kLayout)) {
        // The layout has a reader of its own, started at the layout's path so that errors can name
        // the full position. Its failure is handed to root, the only reader tested below.
        JsonReader node(*layout, root.pathOf(kLayout));
        session.layout = LayoutNode::fromJson(node);
        if (!node.ok())
            root.fail(node.error());
    }
    // One failure rejects the whole session, so tabs that did decode are not returned without the
    // rest.
    if (!root.ok()) {
        if (error)
            *error = root.error();
        return std::nullopt;
    }
    return session;
}

} // namespace quillet
