#pragma once

#include "platform/core/Timestamp.h"

#include <QList>
#include <QString>

namespace quillet {

// The texts a clipboard card shows: the preview of an entry's text with the search query
// marked, the relative time of the copy and the badge of the card's shortcuts. Copied text is
// only ever shown as plain text.
class ClipboardCardText final
{
public:
    ClipboardCardText() = delete;

    // A card reads at most this many user-perceived characters of an entry, however long it is.
    static constexpr int kPreviewCharacters = 2000;

    struct Range
    {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Range &) const = default;
    };
    struct Preview
    {
        QString text;
        // Every occurrence of the query, in any letter case.
        QList<Range> highlights;
    };

    // The first characters of the text, one line per line of the text with its leading spaces
    // and tabs removed. With a query first found on the fourth line or later of a text longer
    // than the card shows, the preview starts one line above that line.
    static Preview preview(const QString &text, const QString &query, int previewLines);

    // "just now", "5m ago", "3h ago", "yesterday", "4d ago".
    static QString relativeTime(Timestamp date, Timestamp now);
    // The badge of the card at the index: its copy and paste shortcuts.
    static QString shortcutBadge(int index);
};

} // namespace quillet
