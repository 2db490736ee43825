#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <optional>

namespace quillet {

// The colours of one span of highlighted text. A theme sets either colour or both; the run
// attributes of highlighted text always carry a foreground colour.
struct TextAttributes
{
    std::optional<QColor> foreground;
    std::optional<QColor> background;

    // Takes every colour the other side sets, keeping ours where it sets none.
    void mergeFrom(const TextAttributes &other)
    {
        if (other.foreground)
            foreground = other.foreground;
        if (other.background)
            background = other.background;
    }

    bool isEmpty() const { return !foreground && !background; }
    bool operator==(const TextAttributes &) const = default;
};

// One stretch of highlighted text with the same colours. Positions count UTF-16 code units,
// the units of QString and of QTextLayout.
struct TextRun
{
    int start = 0;
    int length = 0;
    QColor foreground;
    std::optional<QColor> background;

    bool operator==(const TextRun &) const = default;
};

// Highlighted text: the plain text, the font of every run, and the coloured runs. The runs are
// in order, touch each other, cover the whole text, and neighbours always differ in colour.
struct AttributedText
{
    QString text;
    QFont font;
    QList<TextRun> runs;

    bool operator==(const AttributedText &) const = default;
};

} // namespace quillet
