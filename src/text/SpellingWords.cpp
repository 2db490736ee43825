/*
 * Cuts prose into white-space tokens, passes over those that look like addresses, and lets a text
 * boundary finder split the rest into words, which a letter-case filter then accepts or drops. The
 * offsets in the result count from the start of the whole text, not from the requested part.
 */
#include "text/SpellingWords.h"

#include <QTextBoundaryFinder>

namespace quillet::SpellingWords {

namespace {

bool isAddress(QStringView token)
{
    return token.contains(u"://") || token.contains(u'@') || token.startsWith(u"www.", Qt::CaseInsensitive);
}

// One digit or underscore rejects the word at once. A capital counts as inner from index 1 on, so
// "Hello" passes and "iPhone" does not. Scripts without case have no lower-case letter, so their
// words are left out too.
bool isWorthChecking(QStringView word)
{
    bool hasLetter = false;
    bool hasLower = false;
    bool innerCapital = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        if (c.isDigit() || c == u'_')
            return false;
        if (!c.isLetter())
            continue;
        hasLetter = true;
        if (c.isLower())
            hasLower = true;
        else if (c.isUpper() && i > 0)
            innerCapital = true;
    }
    return hasLetter && hasLower && !innerCapital;
}

} // namespace

QList<Word> find(QStringView text, qsizetype from, qsizetype to)
{
    QList<Word> words;
    from = qBound<qsizetype>(0, from, text.size());
    to = qBound<qsizetype>(from, to, text.size());
    if (from == to)
        return words;
    while (from > 0 && !text[from - 1].isSpace())
        --from;
    while (to < text.size() && !text[to].isSpace())
        ++to;

    for (qsizetype start = from; start < to;) {
        while (start < to && text[start].isSpace())
            ++start;
        qsizetype end = start;
        while (end < to && !text[end].isSpace())
            ++end;
        const QStringView token = text.sliced(start, end - start);
        if (!token.isEmpty() && !isAddress(token)) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Word, token.data(), token.size());
            qsizetype wordStart = -1;
            for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary()) {
                const auto reasons = finder.boundaryReasons();
                // One boundary can end a word and start the next, so the end is handled first;
                // otherwise wordStart would be overwritten before the word is cut.
                if (wordStart >= 0 && (reasons & QTextBoundaryFinder::EndOfItem)) {
                    const QStringView word = token.sliced(wordStart, at - wordStart);
                    if (isWorthChecking(word))
                        words.append({start + wordStart, word.size()});
                    wordStart = -1;
                }
                if (reasons & QTextBoundaryFinder::StartOfItem)
                    wordStart = at;
            }
        }
        start = end;
    }
    return words;
}

} // namespace quillet::SpellingWords
