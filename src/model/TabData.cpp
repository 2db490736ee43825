#include "model/TabData.h"

#include "platform/JsonCoding.h"
#include "platform/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quillet {

namespace {

const QString kID = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kContent = QStringLiteral("content");
const QString kLanguage = QStringLiteral("language");
const QString kFileURL = QStringLiteral("fileURL");
const QString kBookmark = QStringLiteral("bookmark");
const QString kLanguageLocked = QStringLiteral("languageLocked");
const QString kIsDirty = QStringLiteral("isDirty");
const QString kIsPinned = QStringLiteral("isPinned");
const QString kCursorPosition = QStringLiteral("cursorPosition");
const QString kLastModified = QStringLiteral("lastModified");

} // namespace

QJsonObject TabData::toJson() const
{
    QJsonObject object{
        {kID, JsonCoding::encodeUuid(id)},
        {kName, name},
        {kContent, content},
        {kLanguage, language},
        {kLanguageLocked, languageLocked},
        {kIsDirty, isDirty},
        {kIsPinned, isPinned},
        {kCursorPosition, cursorPosition},
        {kLastModified, JsonCoding::encodeDate(lastModified)},
    };
    if (fileURL)
        object.insert(kFileURL, JsonCoding::encodeUrl(*fileURL));
    if (bookmark)
        object.insert(kBookmark, JsonCoding::encodeData(*bookmark));
    return object;
}

TabData TabData::fromJson(JsonReader &reader)
{
    TabData tab;
    tab.id = reader.uuid(kID);
    tab.name = reader.string(kName);
    tab.content = reader.string(kContent);
    tab.language = reader.string(kLanguage);
    tab.fileURL = reader.optionalUrl(kFileURL);
    tab.bookmark = reader.optionalData(kBookmark);
    tab.languageLocked = reader.boolean(kLanguageLocked);
    tab.isDirty = reader.optionalBoolean(kIsDirty).value_or(false);
    tab.isPinned = reader.optionalBoolean(kIsPinned).value_or(false);
    tab.cursorPosition = reader.integer(kCursorPosition);
    tab.lastModified = reader.optionalDate(kLastModified).value_or(kDistantPast);
    return tab;
}

std::optional<QList<TabData>> TabData::listFromJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("Expected an array of tabs");
        return std::nullopt;
    }
    const QJsonArray array = document.array();
    JsonReader root{QJsonObject()};
    QList<TabData> tabs;
    tabs.reserve(array.size());
    for (qsizetype i = 0; i < array.size() && root.ok(); ++i) {
        JsonReader reader = root.element(array, i, QString());
        tabs.append(fromJson(reader));
    }
    if (!root.ok()) {
        if (error)
            *error = root.error();
        return std::nullopt;
    }
    return tabs;
}

} // namespace quillet
