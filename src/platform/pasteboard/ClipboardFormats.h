#pragma once

#include <QByteArray>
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

} // namespace clipboardFormats

} // namespace quillet
