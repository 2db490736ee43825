#pragma once

#include <QString>

namespace quillet {

// A change of a text as an editor reports it: `removed` UTF-16 code units at `position`
// replaced by `inserted`.
struct TextChange
{
    qsizetype position = 0;
    qsizetype removed = 0;
    QString inserted;

    // Makes the change to the text it was measured on. A text held nowhere else is changed in
    // place: the shorter of the stretches before and after the change moves into room kept free
    // at the ends of the buffer, so a keystroke costs the same at any place of a long text. When
    // the room runs out, or the text is shared, the text gets a new buffer with a little room at
    // both ends.
    void applyTo(QString &text) const;

    bool operator==(const TextChange &) const = default;
};

} // namespace quillet
