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

    bool operator==(const TextChange &) const = default;
};

} // namespace quillet
