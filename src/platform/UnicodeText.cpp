#include "platform/UnicodeText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

// A place where decomposition splits a text in two: before a character that is its own
// decomposition and never reorders with the marks before it. Both texts are cut at the same
// offsets, so the place must suit both.
bool isStableBoundary(QStringView text, qsizetype index)
{
    if (index <= 0 || index >= text.size())
        return true;
    const QChar c = text.at(index);
    if (c.unicode() < 0x80)
        return true;
    return !c.isSurrogate() && c.combiningClass() == 0 && c.decompositionTag() == QChar::NoDecomposition;
}

// The length of the common beginning, or with `fromEnd` of the common end, of the first `count`
// units of each text. Whole blocks go through memcmp, which is many times faster than a loop.
qsizetype commonRun(const char16_t *a, const char16_t *b, qsizetype count, bool fromEnd)
{
    const auto same = [&](qsizetype done, qsizetype length) {
        const qsizetype offset = fromEnd ? -done - length : done;
        return std::memcmp(a + offset, b + offset, size_t(length) * sizeof(char16_t)) == 0;
    };
    qsizetype done = 0;
    for (const qsizetype block : {qsizetype(4096), qsizetype(64), qsizetype(1)}) {
        while (done + block <= count && same(done, block))
            done += block;
    }
    return done;
}

} // namespace

bool UnicodeText::canonicallyEqual(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // Typing changes a few characters of a long text: compare only the stretch between the
    // common beginning and the common end, widened to places where decomposition is local.
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype prefix = commonRun(QStringView(a).utf16(), QStringView(b).utf16(), shorter, false);
    while (!(isStableBoundary(a, prefix) && isStableBoundary(b, prefix)))
        --prefix;
    qsizetype suffix = commonRun(QStringView(a).utf16() + a.size(), QStringView(b).utf16() + b.size(), shorter - prefix, true);
    while (!(isStableBoundary(a, a.size() - suffix) && isStableBoundary(b, b.size() - suffix)))
        --suffix;
    const QString middleA = QStringView(a).sliced(prefix, a.size() - prefix - suffix).toString();
    const QString middleB = QStringView(b).sliced(prefix, b.size() - prefix - suffix).toString();
    return middleA.normalized(QString::NormalizationForm_D) == middleB.normalized(QString::NormalizationForm_D);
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

qsizetype UnicodeText::graphemeBoundaryAtOrBefore(QStringView text, qsizetype index)
{
    if (index <= 0 || index >= text.size())
        return std::clamp<qsizetype>(index, 0, text.size());
    // A break depends on a few characters around it (a long run of regional indicators aside),
    // so a window around the place gives the same answer as the whole text.
    constexpr qsizetype kContext = 64;
    const qsizetype begin = std::max<qsizetype>(0, index - kContext);
    const qsizetype end = std::min(text.size(), index + kContext);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + begin, end - begin);
    finder.setPosition(index - begin);
    if (finder.isAtBoundary())
        return index;
    const qsizetype previous = finder.toPreviousBoundary();
    return previous <= 0 ? begin : begin + previous;
}

} // namespace quillet
