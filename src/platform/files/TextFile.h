#pragma once

#include "platform/files/FileFingerprint.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quillet {

// The user's text files, read and written as UTF-8.
//
// Reading is strict: a file with bytes that are not valid UTF-8, or with a NUL byte (binary data,
// UTF-16 text), is refused instead of being decoded, since saving such a text would silently
// rewrite the bytes it could not read. A byte-order mark is kept as U+FEFF at the start of the text, so a
// file read and written back without edits keeps every byte.
class TextFile
{
public:
    // Larger files are refused. At this size opening takes under a second, a keystroke a few
    // milliseconds and the session write well under a tenth of a second; at four times the size
    // a keystroke misses a frame and opening takes seconds (the "Open|Large" figures of
    // bench_editor_typing and the "Large" ones of bench_session).
    static constexpr qint64 kMaximumSize = 16'000'000;

    // The whole text, or nothing with a message for the user in *error. Only regular files are
    // read, so a pipe or a device can never block the caller or fill its memory. With a text,
    // *fingerprint tells the bytes it was read from.
    static std::optional<QString> read(const QString &path, QString *error = nullptr, FileFingerprint *fingerprint = nullptr);
    // Replaces the file atomically; an existing file keeps its permissions. A symbolic link is
    // followed, so the file it points to is the one replaced.
    static bool write(const QString &path, const QString &text, QString *error = nullptr);
    static bool writeBytes(const QString &path, const QByteArray &bytes, QString *error = nullptr);
};

} // namespace quillet
