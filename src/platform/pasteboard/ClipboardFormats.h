#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class QImage;

namespace quillet {

// The formats that the pasteboards read and write, shared by the Qt clipboard and the Wayland
// clipboard-manager protocols so that both capture the same things the same way.
namespace clipboardFormats {

inline const QString kPngType = QStringLiteral("image/png");
// KeePassXC, KWallet and others mark copied passwords with it so that clipboard managers skip them.
inline const QString kPasswordHintType = QStringLiteral("x-kde-passwordManagerHint");

// Whether the password-manager hint's value asks clipboard managers to keep nothing.
bool isSecretHint(const QByteArray &value);
// The owner's PNG data as it is, once it is known to be a readable PNG image.
std::optional<QByteArray> checkedPng(const QByteArray &png);
// An image in another format (or from a QImage) converted to PNG.
std::optional<QByteArray> pngFromImage(const QImage &image);
std::optional<QByteArray> pngFromImageData(const QByteArray &data);

enum class TextEncoding { Utf8, Latin1 };
// The text of a text offer, or nothing (and a line in the log) when its bytes are no text: a
// NUL byte anywhere but at the very end (where some X11 programs put one), or, in UTF-8, bytes
// that are not UTF-8. Binary data offered as text (an image copied by a program that could not
// tell its type) would otherwise become a text of replacement marks and control characters.
std::optional<QString> textFromBytes(QByteArrayView bytes, TextEncoding encoding);
// The same for a text offer that the platform hands over decoded already, with U+FFFD in place
// of bytes that were not UTF-8 (Qt's X11 clipboard): a NUL or a replacement mark is taken for
// bytes that were no text, since nothing else of them is left.
std::optional<QString> textFromDecoded(const QString &text);

} // namespace clipboardFormats

} // namespace quillet
