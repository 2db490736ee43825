#include "model/TabText.h"

#include <algorithm>

namespace quillet {

namespace {

// Up to this length a text is one string, changed in place: pieces would cost more than they save.
constexpr qsizetype kShortText = 4096;
// Typing goes into a piece of its own, which grows in place up to this length.
constexpr qsizetype kTypedPieceLength = 4096;
// Past this many pieces (edits in as many places) the text is joined into one again, so that
// finding a place stays quick.
constexpr size_t kMostPieces = 4096;

const QString &emptyText()
{
    static const QString empty;
    return empty;
}

} // namespace

QString TabText::Data::joined(const std::vector<Piece> &pieces, qsizetype size)
{
    QString text;
    text.reserve(size);
    for (const Piece &piece : pieces)
        text.append(piece.units());
    return text;
}

std::pair<size_t, qsizetype> TabText::Data::locate(qsizetype position) const
{
    size_t index = 0;
    for (; index < pieces.size() && position >= pieces[index].length; ++index)
        position -= pieces[index].length;
    return {index, position};
}

void TabText::Data::remove(qsizetype position, qsizetype count)
{
    auto [index, offset] = locate(position);
    while (count > 0 && index < pieces.size()) {
        Piece &piece = pieces[index];
        const qsizetype taken = std::min(count, piece.length - offset);
        count -= taken;
        if (offset == 0 && taken == piece.length) {
            pieces.erase(pieces.begin() + qsizetype(index));
            continue;
        }
        if (offset == 0) {
            piece.start += taken;
            piece.length -= taken;
        } else if (offset + taken == piece.length) {
            piece.length -= taken;
        } else {
            Piece tail{piece.source, piece.start + offset + taken, piece.length - offset - taken};
            piece.length = offset;
            pieces.insert(pieces.begin() + qsizetype(index) + 1, std::move(tail));
        }
        ++index;
        offset = 0;
    }
}

void TabText::Data::insert(qsizetype position, const QString &text)
{
    if (text.isEmpty())
        return;
    const auto [index, offset] = locate(position);
    if (offset == 0 && index > 0) {
        // Typing on after the previous key: the piece it went into grows. A string that other
        // pieces or copies share is copied first, and it is short.
        Piece &before = pieces[index - 1];
        if (before.start + before.length == before.source.size() && before.source.size() < kTypedPieceLength) {
            before.source.append(text);
            before.length += text.size();
            return;
        }
    }
    auto at = pieces.begin() + qsizetype(index);
    if (offset > 0) {
        Piece tail{at->source, at->start + offset, at->length - offset};
        at->length = offset;
        at = pieces.insert(at + 1, std::move(tail));
    }
    pieces.insert(at, Piece{text, 0, text.size()});
}

TabText::TabText(const QString &text)
{
    if (!text.isNull()) {
        d = new Data;
        if (!text.isEmpty())
            d->pieces.push_back({text, 0, text.size()});
        d->size = text.size();
    }
}

TabText::TabText(QString &&text)
{
    if (!text.isNull()) {
        d = new Data;
        d->size = text.size();
        if (!text.isEmpty())
            d->pieces.push_back({std::move(text), 0, d->size});
    }
}

qsizetype TabText::size() const
{
    if (!d)
        return 0;
    QMutexLocker lock(&d->mutex);
    return d->size;
}

QChar TabText::at(qsizetype index) const
{
    if (!d)
        return {};
    QMutexLocker lock(&d->mutex);
    const auto [piece, offset] = d->locate(index);
    return piece < d->pieces.size() ? d->pieces[piece].units().at(offset) : QChar();
}

QString TabText::mid(qsizetype position, qsizetype length) const
{
    if (!d)
        return {};
    QMutexLocker lock(&d->mutex);
    const qsizetype begin = std::clamp<qsizetype>(position, 0, d->size);
    qsizetype left = length < 0 ? d->size - begin : std::min(length, d->size - begin);
    QString result;
    result.reserve(left);
    auto [piece, offset] = d->locate(begin);
    for (; left > 0 && piece < d->pieces.size(); ++piece, offset = 0) {
        const QStringView units = d->pieces[piece].units().sliced(offset);
        const qsizetype taken = std::min(left, units.size());
        result.append(units.first(taken));
        left -= taken;
    }
    return result;
}

const QString &TabText::toString() const
{
    if (!d)
        return emptyText();
    std::vector<Piece> pieces;
    qsizetype size = 0;
    {
        QMutexLocker lock(&d->mutex);
        if (d->pieces.empty())
            return emptyText();
        if (d->pieces.size() == 1 && d->pieces.front().isWhole())
            return d->pieces.front().source;
        pieces = d->pieces;
        size = d->size;
    }
    // Joined without holding the lock: a long text takes a while, and a copy on another thread
    // (the one that typing goes on in) must not wait for it. The pieces of a text that other
    // copies share never change, so the joined string is the text of every copy.
    QString text = Data::joined(pieces, size);
    QMutexLocker lock(&d->mutex);
    Data &data = *const_cast<Data *>(d.constData());
    if (!(data.pieces.size() == 1 && data.pieces.front().isWhole()))
        data.pieces = {Piece{std::move(text), 0, size}};
    return data.pieces.front().source;
}

void TabText::forEachStretch(const std::function<void(QStringView)> &take) const
{
    if (!d)
        return;
    std::vector<Piece> pieces;
    {
        QMutexLocker lock(&d->mutex);
        pieces = d->pieces;
    }
    // The copied pieces keep their strings alive whatever happens to this text meanwhile.
    for (const Piece &piece : pieces)
        take(piece.units());
}

void TabText::apply(const TextChange &change)
{
    const qsizetype textSize = size();
    const qsizetype position = std::clamp<qsizetype>(change.position, 0, textSize);
    const qsizetype removed = std::clamp<qsizetype>(change.removed, 0, textSize - position);
    if (!d)
        d = new Data;
    Data &data = *d; // pieces shared with copies are copied first; their strings stay shared
    const qsizetype newSize = textSize - removed + change.inserted.size();
    if (newSize <= kShortText || data.pieces.size() >= kMostPieces) {
        QString text = data.pieces.size() == 1 && data.pieces.front().isWhole() ? data.pieces.front().source
                                                                                 : Data::joined(data.pieces, textSize);
        text.replace(position, removed, change.inserted);
        data.pieces.clear();
        if (!text.isEmpty())
            data.pieces.push_back({std::move(text), 0, newSize});
        data.size = newSize;
        return;
    }
    data.remove(position, removed);
    data.insert(position, change.inserted);
    data.size = newSize;
}

} // namespace quillet
