/*
 * Writes one pane as a JSON object and reads it back under the same three keys. Reading returns a
 * pane even after a failure, so the result counts only if the reader is still ok.
 */
#include "model/PaneNodeData.h"

#include "platform/json/JsonCoding.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

namespace quillet {

namespace {

constexpr QStringView kTabIDs = u"tabIDs";
constexpr QStringView kSelectedTabID = u"selectedTabID";
constexpr QStringView kHasClipboard = u"hasClipboard";

} // namespace

void PaneNodeData::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key(kTabIDs);
    writer.beginArray();
    for (const QUuid &id : tabIDs)
        JsonCoding::writeUuid(writer, id);
    writer.endArray();
    // No selection is written as a missing key, not as null.
    if (selectedTabID) {
        writer.key(kSelectedTabID);
        JsonCoding::writeUuid(writer, *selectedTabID);
    }
    writer.key(kHasClipboard);
    writer.boolean(hasClipboard);
    writer.endObject();
}

PaneNodeData PaneNodeData::fromJson(JsonReader &reader)
{
    PaneNodeData pane;
    const auto &ids = reader.array(kTabIDs);
    pane.tabIDs.reserve(static_cast<qsizetype>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) {
        if (const auto id = JsonCoding::decodeUuid(ids[i])) {
            pane.tabIDs.append(*id);
        } else {
            // The first bad id ends the loop, so the message names its position, such as index 2
            // for the third entry, and tabIDs keeps just the ids before it.
            reader.fail(QStringLiteral("Expected a UUID string at \"%1[%2]\"").arg(reader.pathOf(kTabIDs)).arg(i));
            break;
        }
    }
    pane.selectedTabID = reader.optionalUuid(kSelectedTabID);
    // A pane saved without this key reads as having no clipboard tab.
    pane.hasClipboard = reader.optionalBoolean(kHasClipboard).value_or(false);
    return pane;
}

} // namespace quillet
