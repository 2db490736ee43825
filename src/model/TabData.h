#pragma once

#include "model/TabText.h"
#include "platform/core/Timestamp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

namespace quillet {

class JsonReader;
class JsonValue;
class JsonWriter;

// One editor tab. A scratch tab has no file; a file tab is bound to `fileURL`. The same JSON form
// serves the session file and the import from the key-value store of older versions.
struct TabData
{
    // The date of a tab object without "lastModified": 0001-01-01 00:00 UTC, proleptic Gregorian.
    static constexpr Timestamp kDistantPast{-63113904000.0};

    QUuid id;
    QString name;
    TabText content;
    QString language;
    std::optional<QUrl> fileURL;
    std::optional<QByteArray> bookmark;
    // For a file tab in the session file: what its file held as far as the tab knew (a
    // FileFingerprint's bytes), so that a later run can tell a file changed meanwhile.
    std::optional<QByteArray> fileFingerprint;
    bool languageLocked = false;
    bool isDirty = false;
    bool isPinned = false;
    // Insertion point in UTF-16 code units of `content`.
    qint64 cursorPosition = 0;
    // Last change of name, content or language.
    Timestamp lastModified;

    bool isFileTab() const { return fileURL.has_value(); }
    bool isScratchTab() const { return !fileURL.has_value(); }

    // Every field under its own name; absent optionals are left out.
    void writeJson(JsonWriter &writer) const;
    // Fails the reader on a missing required key or a value of the wrong type.
    static TabData fromJson(JsonReader &reader);
    // The tab objects of an array; fails the reader when any of them fails.
    static QList<TabData> fromJson(JsonReader &reader, const std::vector<JsonValue> &array, QStringView arrayKey);
    // A JSON array of tab objects; nothing when any of it fails to decode.
    static std::optional<QList<TabData>> listFromJson(const QByteArray &json, QString *error = nullptr);

    bool operator==(const TabData &) const = default;
};

} // namespace quillet
