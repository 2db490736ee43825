#include "platform/UnicodeText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillet {

bool UnicodeText::canonicallyEqual(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // Normalisation returns ASCII and already composed text without copying, so the common
    // case costs one scan of each side.
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QStringView UnicodeText::leftGraphemes(QStringView text, int count)
{
    if (count <= 0)
        return {};
    if (text.size() <= count)
        return text; // never more clusters than code units
    // Boundaries before the end of a window are the same as in the whole text, since a break
    // depends only on what comes before it and the character after it. Widen the window until
    // the last boundary wanted lies inside it.
    qsizetype window = std::min<qsizetype>(text.size(), qsizetype(count) * 8);
    for (;;) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), window);
        qsizetype end = 0;
        int found = 0;
        while (found < count && (end = finder.toNextBoundary()) >= 0 && end < window)
            ++found;
        if (found == count)
            return text.left(end);
        if (window == text.size())
            return text;
        window = std::min(text.size(), window * 2);
    }
}

} // namespace quillet
