#pragma once

#include <QString>
#include <QStringView>

namespace quillet {

// Comparisons and counts on text as the user sees it.
class UnicodeText
{
public:
    // True when the two texts are canonically equivalent: the same characters, whatever the
    // composition ("é" as one code point or as "e" and a combining accent).
    static bool canonicallyEqual(const QString &a, const QString &b);
    // A form of the text that is the same for canonically equivalent texts and differs for any
    // others: a key for sets and hashes of texts that canonicallyEqual compares.
    static QString canonicalKey(const QString &text);
    // The same answer for `text` and the text that replacing `removed` code units at `position`
    // by `inserted` makes of it, from the replaced stretch and the characters around it: the
    // cost follows the size of the change, not of the text.
    static bool replacementKeepsEquivalence(QStringView text, qsizetype position, qsizetype removed, QStringView inserted);
    // The first `count` user-perceived characters (grapheme clusters): a letter with its
    // accents, an emoji sequence or a CR LF pair each count as one. Looks only as far into the
    // text as it needs, so a long text costs no more than a short one.
    static QStringView leftGraphemes(QStringView text, int count);
    // The nearest place between user-perceived characters at or before `index`. Looks only at
    // the characters around it, so it costs the same in a line of any length.
    static qsizetype graphemeBoundaryAtOrBefore(QStringView text, qsizetype index);
};

} // namespace quillet
