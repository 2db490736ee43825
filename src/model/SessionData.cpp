#include "model/SessionData.h"

#include "platform/JsonCoding.h"
#include "platform/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quillet {

namespace {

const QString kTabs = QStringLiteral("tabs");
const QString kSelectedTabID = QStringLiteral("selectedTabID");
const QString kLayout = QStringLiteral("layout");

} // namespace

QByteArray SessionData::toJson() const
{
    QJsonArray tabArray;
    for (const TabData &tab : tabs)
        tabArray.append(tab.toJson());
    QJsonObject root{{kTabs, tabArray}};
    if (selectedTabID)
        root.insert(kSelectedTabID, JsonCoding::encodeUuid(*selectedTabID));
    if (layout)
        root.insert(kLayout, layout->toJson());
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<SessionData> SessionData::fromJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError
                         ? QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset)
                         : QStringLiteral("Expected a JSON object");
        return std::nullopt;
    }

    JsonReader root(document.object());
    SessionData session;
    const QJsonArray tabArray = root.array(kTabs);
    session.tabs.reserve(tabArray.size());
    for (qsizetype i = 0; i < tabArray.size() && root.ok(); ++i) {
        JsonReader tab = root.element(tabArray, i, kTabs);
        session.tabs.append(TabData::fromJson(tab));
    }
    session.selectedTabID = root.optionalUuid(kSelectedTabID);
    if (const auto layout = root.optionalObject(kLayout)) {
        JsonReader node(*layout, root.pathOf(kLayout));
        session.layout = LayoutNode::fromJson(node);
        if (!node.ok())
            root.fail(node.error());
    }
    if (!root.ok()) {
        if (error)
            *error = root.error();
        return std::nullopt;
    }
    return session;
}

} // namespace quillet
