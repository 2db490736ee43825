#pragma once

#include "editor/view/EditorTextView.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace quillet {

// Finds a query in a text the way a person searching expects: letter case does not count
// ("ß" finds "SS", "ﬁ" finds "fi"), accents and other marks do ("cafe" does not find "café"),
// and "é" typed as one character finds it typed as "e" with a combining accent. A match starts
// and ends between user-perceived characters, so it never splits a letter from its marks, an
// emoji sequence or a CR LF pair.
class FoldedTextMatcher
{
public:
    explicit FoldedTextMatcher(QStringView query);

    // True when the query folds to nothing to look for.
    bool isEmpty() const { return m_folded.isEmpty(); }
    // The first match at or after `from`, in UTF-16 units of `text`.
    std::optional<TextRange> indexIn(QStringView text, qsizetype from = 0) const;
    bool contains(QStringView text) const { return indexIn(text).has_value(); }

private:
    // The length of the text matched at `start`, or 0 when the query does not start there.
    qsizetype matchLengthAt(QStringView text, qsizetype start) const;

    QString m_folded;
    char16_t m_first = 0;
    char16_t m_firstUpper = 0;
};

} // namespace quillet
