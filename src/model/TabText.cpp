#include "model/TabText.h"

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

// Up to this length moving all of a text costs less than keeping a gap in it.
constexpr qsizetype kShortText = 4096;
// The room a gap gets when it is opened or runs out: a fraction of the text, so that a new
// buffer is needed only after typing that much, and the memory it takes stays small.
constexpr qsizetype kRoomDivisor = 64;
constexpr qsizetype kMinimumRoom = 1024;

void moveUnits(QChar *to, const QChar *from, qsizetype count)
{
    if (count > 0 && to != from)
        std::memmove(to, from, size_t(count) * sizeof(QChar));
}

const QString &emptyText()
{
    static const QString empty;
    return empty;
}

} // namespace

void TabText::Data::closeGap()
{
    if (gapLength == 0)
        return;
    QChar *units = buffer.data();
    const qsizetype gapEnd = gapStart + gapLength;
    moveUnits(units + gapStart, units + gapEnd, buffer.size() - gapEnd);
    buffer.truncate(buffer.size() - gapLength);
    gapStart = 0;
    gapLength = 0;
}

void TabText::Data::moveGap(qsizetype position, qsizetype room)
{
    const qsizetype textSize = buffer.size() - gapLength;
    if (gapLength == 0)
        gapStart = textSize; // a closed buffer is a gap of nothing at its end
    QChar *units = buffer.data();
    if (position < gapStart)
        moveUnits(units + position + gapLength, units + position, gapStart - position);
    else if (position > gapStart)
        moveUnits(units + gapStart, units + gapStart + gapLength, position - gapStart);
    gapStart = position;
    if (gapLength >= room)
        return;
    const qsizetype extra = room - gapLength + std::max(kMinimumRoom, textSize / kRoomDivisor);
    const qsizetype tail = textSize - gapStart;
    buffer.resize(buffer.size() + extra);
    units = buffer.data();
    moveUnits(units + gapStart + gapLength + extra, units + gapStart + gapLength, tail);
    gapLength += extra;
}

TabText::TabText(const QString &text)
{
    if (!text.isNull()) {
        d = new Data;
        d->buffer = text;
    }
}

TabText::TabText(QString &&text)
{
    if (!text.isNull()) {
        d = new Data;
        d->buffer = std::move(text);
    }
}

qsizetype TabText::size() const
{
    if (!d)
        return 0;
    QMutexLocker lock(&d->mutex);
    return d->buffer.size() - d->gapLength;
}

bool TabText::hasGap() const
{
    if (!d)
        return false;
    QMutexLocker lock(&d->mutex);
    return d->gapLength > 0;
}

QChar TabText::at(qsizetype index) const
{
    if (!d)
        return {};
    QMutexLocker lock(&d->mutex);
    return d->buffer.at(index < d->gapStart || d->gapLength == 0 ? index : index + d->gapLength);
}

QString TabText::mid(qsizetype position, qsizetype length) const
{
    if (!d)
        return {};
    QMutexLocker lock(&d->mutex);
    const qsizetype textSize = d->buffer.size() - d->gapLength;
    const qsizetype begin = std::clamp<qsizetype>(position, 0, textSize);
    const qsizetype end = length < 0 ? textSize : begin + std::min(length, textSize - begin);
    const QStringView units(d->buffer);
    if (d->gapLength == 0 || end <= d->gapStart)
        return units.sliced(begin, end - begin).toString();
    if (begin >= d->gapStart)
        return units.sliced(begin + d->gapLength, end - begin).toString();
    QString result;
    result.reserve(end - begin);
    result.append(units.sliced(begin, d->gapStart - begin));
    result.append(units.sliced(d->gapStart + d->gapLength, end - d->gapStart));
    return result;
}

const QString &TabText::toString() const
{
    if (!d)
        return emptyText();
    QMutexLocker lock(&d->mutex);
    // The gap is free room, not text: closing it changes what every copy reads in the same way.
    const_cast<Data *>(d.constData())->closeGap();
    return d->buffer;
}

void TabText::apply(const TextChange &change)
{
    const qsizetype textSize = size();
    const qsizetype position = std::clamp<qsizetype>(change.position, 0, textSize);
    const qsizetype removed = std::clamp<qsizetype>(change.removed, 0, textSize - position);
    if (!d)
        d = new Data;
    Data &data = *d; // a buffer shared with copies is copied first
    if (textSize - removed + change.inserted.size() <= kShortText) {
        data.closeGap();
        data.buffer.replace(position, removed, change.inserted);
        return;
    }
    data.moveGap(position, 0);
    // The removed units follow the gap: they join it.
    data.gapLength += removed;
    data.moveGap(position, change.inserted.size());
    moveUnits(data.buffer.data() + position, change.inserted.constData(), change.inserted.size());
    data.gapStart += change.inserted.size();
    data.gapLength -= change.inserted.size();
}

} // namespace quillet
