#include "model/PaneNodeData.h"

#include "platform/JsonCoding.h"
#include "platform/JsonReader.h"

#include <QJsonArray>

namespace quillet {

namespace {

const QString kTabIDs = QStringLiteral("tabIDs");
const QString kSelectedTabID = QStringLiteral("selectedTabID");
const QString kHasClipboard = QStringLiteral("hasClipboard");

} // namespace

QJsonObject PaneNodeData::toJson() const
{
    QJsonArray ids;
    for (const QUuid &id : tabIDs)
        ids.append(JsonCoding::encodeUuid(id));
    QJsonObject object{{kTabIDs, ids}, {kHasClipboard, hasClipboard}};
    if (selectedTabID)
        object.insert(kSelectedTabID, JsonCoding::encodeUuid(*selectedTabID));
    return object;
}

PaneNodeData PaneNodeData::fromJson(JsonReader &reader)
{
    PaneNodeData pane;
    const QJsonArray ids = reader.array(kTabIDs);
    pane.tabIDs.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (const auto id = JsonCoding::decodeUuid(ids.at(i))) {
            pane.tabIDs.append(*id);
        } else {
            reader.fail(QStringLiteral("Expected a UUID string at \"%1[%2]\"").arg(reader.pathOf(kTabIDs)).arg(i));
            break;
        }
    }
    pane.selectedTabID = reader.optionalUuid(kSelectedTabID);
    pane.hasClipboard = reader.optionalBoolean(kHasClipboard).value_or(false);
    return pane;
}

} // namespace quillet
