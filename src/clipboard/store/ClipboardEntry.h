#pragma once

#include "platform/core/Timestamp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillet {

enum class ClipboardContentKind { Text, Image };

// One recorded copy: a text exactly as copied, or an image kept as a PNG file in the image
// folder. Several entries may name the same image file.
struct ClipboardEntry
{
    QUuid id;
    ClipboardContentKind kind = ClipboardContentKind::Text;
    std::optional<QString> text;
    std::optional<QString> imageFileName;
    Timestamp timestamp;

    bool isText() const { return kind == ClipboardContentKind::Text; }
    bool isImage() const { return kind == ClipboardContentKind::Image; }

    static ClipboardEntry makeText(const QString &text, Timestamp timestamp, const QUuid &id = QUuid::createUuid());
    static ClipboardEntry makeImage(const QString &fileName, Timestamp timestamp, const QUuid &id = QUuid::createUuid());

    // Texts and file names compare under canonical equivalence, letter case significant.
    bool operator==(const ClipboardEntry &other) const;
    bool hasSameContent(const ClipboardEntry &other) const;

    // A new image file's name: an upper-case UUID and ".png".
    static QString newImageFileName();
    // Only such names are taken from a history file, so none reaches outside the image folder.
    static bool isValidImageFileName(const QString &name);

    // The history file: a JSON array of entries, newest first.
    static QByteArray encodeList(const QList<ClipboardEntry> &entries);
    // Nothing when the bytes are no JSON array. Entries that cannot be read are left out and
    // counted in *leftOut, the others kept: an element that is not an entry or not UTF-8, an
    // entry of a kind this version does not know, a text entry without its text, an image entry
    // without a file name of ours, and what follows the last whole entry of a file cut off
    // (counted as one). *error says what was wrong with the bytes, if anything.
    static std::optional<QList<ClipboardEntry>> decodeList(const QByteArray &json, QString *error = nullptr,
                                                           qsizetype *leftOut = nullptr);
};

} // namespace quillet
