#include "platform/core/UnicodeText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

// The UTF-16 code units of a text with one stretch replaced, without building it.
class EditedText
{
public:
    EditedText(QStringView text, qsizetype position, qsizetype removed, QStringView inserted)
        : m_text(text), m_position(position), m_removed(removed), m_inserted(inserted)
    {
    }

    qsizetype size() const { return m_text.size() - m_removed + m_inserted.size(); }
    char16_t at(qsizetype index) const
    {
        if (index < m_position)
            return m_text[index].unicode();
        if (index < m_position + m_inserted.size())
            return m_inserted[index - m_position].unicode();
        return m_text[index - m_inserted.size() + m_removed].unicode();
    }
    QString mid(qsizetype begin, qsizetype end) const
    {
        QString result;
        result.reserve(end - begin);
        // Each part with the offset in this text where it begins.
        const auto append = [&](QStringView part, qsizetype offset) {
            const qsizetype from = std::clamp<qsizetype>(begin - offset, 0, part.size());
            const qsizetype to = std::clamp<qsizetype>(end - offset, 0, part.size());
            result.append(part.sliced(from, to - from));
        };
        append(m_text.first(m_position), 0);
        append(m_inserted, m_position);
        append(m_text.sliced(m_position + m_removed), m_position + m_inserted.size());
        return result;
    }

private:
    QStringView m_text;
    qsizetype m_position;
    qsizetype m_removed;
    QStringView m_inserted;
};

// Whether the canonical decomposition of a character begins with a character of combining class
// 0, so that canonical reordering never moves marks across it.
bool decomposesToStarter(char32_t c)
{
    for (int depth = 0; depth < 4; ++depth) {
        if (QChar::combiningClass(c) != 0)
            return false;
        if (QChar::decompositionTag(c) != QChar::Canonical)
            return true;
        const QString decomposition = QChar::decomposition(c);
        if (decomposition.isEmpty())
            return true;
        c = decomposition.at(0).isHighSurrogate() && decomposition.size() > 1
                ? QChar::surrogateToUcs4(decomposition.at(0), decomposition.at(1))
                : decomposition.at(0).unicode();
    }
    return false;
}

// A place where decomposition splits a text in two: the decomposition of the text is that of the
// part before it followed by that of the part after it.
template <typename Text>
bool isStableBoundary(const Text &text, qsizetype index)
{
    if (index <= 0 || index >= text.size())
        return true;
    const char16_t unit = QChar(text.at(index)).unicode();
    if (unit < 0x300)
        return true; // combining class 0, and the decompositions there begin with a letter
    if (QChar::isLowSurrogate(unit))
        return false;
    char32_t c = unit;
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size() && QChar(text.at(index + 1)).isLowSurrogate())
        c = QChar::surrogateToUcs4(unit, QChar(text.at(index + 1)).unicode());
    return decomposesToStarter(c);
}

// The canonical decomposition of a text, made a piece at a time: QString::normalized() costs
// more than linear time on a long text with many decomposed characters, and two stretches that
// differ early are told apart after their first pieces.
class Decomposition
{
public:
    explicit Decomposition(QStringView text) : m_text(text) {}

    // Decomposed units not yet taken; empty once the whole text is taken.
    QStringView pending()
    {
        if (m_taken == m_buffer.size() && m_next < m_text.size()) {
            qsizetype end = std::min(m_text.size(), m_next + kPieceLength);
            while (!isStableBoundary(m_text, end))
                ++end;
            m_buffer = m_text.sliced(m_next, end - m_next).toString().normalized(QString::NormalizationForm_D);
            m_taken = 0;
            m_next = end;
        }
        return QStringView(m_buffer).sliced(m_taken);
    }
    void take(qsizetype count) { m_taken += count; }

private:
    static constexpr qsizetype kPieceLength = 4096;
    QStringView m_text;
    qsizetype m_next = 0;
    QString m_buffer;
    qsizetype m_taken = 0;
};

bool haveEqualDecompositions(QStringView a, QStringView b)
{
    Decomposition first(a);
    Decomposition second(b);
    for (;;) {
        const QStringView x = first.pending();
        const QStringView y = second.pending();
        if (x.isEmpty() || y.isEmpty())
            return x.isEmpty() && y.isEmpty();
        const qsizetype count = std::min(x.size(), y.size());
        if (x.first(count) != y.first(count))
            return false;
        first.take(count);
        second.take(count);
    }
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

QString UnicodeText::canonicalKey(const QString &text)
{
    // Below U+00C0 nothing decomposes and nothing combines: most texts are their own key.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0xC0; }))
        return text;
    QString key;
    key.reserve(text.size());
    Decomposition decomposition(text);
    for (QStringView piece = decomposition.pending(); !piece.isEmpty(); piece = decomposition.pending()) {
        key += piece;
        decomposition.take(piece.size());
    }
    return key;
}

bool UnicodeText::canonicallyEqual(const QString &a, const QString &b)
{
    // One buffer, as the store's text and its editor's are after each keystroke.
    if (a.constData() == b.constData() && a.size() == b.size())
        return true;
    if (a == b)
        return true;
    // Compare only the stretch between the common beginning and the common end.
    const qsizetype shorter = std::min(a.size(), b.size());
    const qsizetype prefix = commonRun(QStringView(a).utf16(), QStringView(b).utf16(), shorter, false);
    const qsizetype suffix = commonRun(QStringView(a).utf16() + a.size(), QStringView(b).utf16() + b.size(), shorter - prefix, true);
    return replacementKeepsEquivalence(a, prefix, a.size() - prefix - suffix, QStringView(b).sliced(prefix, b.size() - prefix - suffix));
}

bool UnicodeText::replacementKeepsEquivalence(QStringView text, qsizetype position, qsizetype removed, QStringView inserted)
{
    if (removed == inserted.size() && text.sliced(position, removed) == inserted)
        return true;
    const EditedText edited(text, position, removed, inserted);
    // Widen the stretch to places where the decomposition of both texts splits; the text before
    // and after it is the same in both.
    qsizetype begin = position;
    while (!(isStableBoundary(text, begin) && isStableBoundary(edited, begin)))
        --begin;
    qsizetype end = position + removed;
    const qsizetype shift = inserted.size() - removed;
    while (!(isStableBoundary(text, end) && isStableBoundary(edited, end + shift)))
        ++end;
    return haveEqualDecompositions(text.sliced(begin, end - begin), edited.mid(begin, end + shift));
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
