#include "model/TextChange.h"

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

// Up to this length moving all of a text costs less than keeping room around it.
constexpr qsizetype kShortText = 4096;
// The room kept free at each end of a long text's buffer: a fraction of the text, so a new
// buffer is needed only after typing that much, and the memory it takes stays small.
constexpr qsizetype kRoomDivisor = 64;
constexpr qsizetype kMinimumRoom = 1024;

void copyUnits(QChar *to, const QChar *from, qsizetype count)
{
    if (count > 0)
        std::memmove(to, from, size_t(count) * sizeof(QChar));
}

QString rebuilt(const QString &text, const TextChange &change)
{
    const QStringView old(text);
    const qsizetype size = text.size() - change.removed + change.inserted.size();
    const qsizetype room = std::max(kMinimumRoom, size / kRoomDivisor);
    QString result;
    result.reserve(size + 2 * room);
    // Filler that is dropped again below: dropping the start of a buffer only moves the
    // string's start, which leaves the room in front of it.
    result.resize(room);
    result.append(old.first(change.position));
    result.append(change.inserted);
    result.append(old.sliced(change.position + change.removed));
    result.remove(0, room);
    return result;
}

} // namespace

void TextChange::applyTo(QString &text) const
{
    const qsizetype growth = inserted.size() - removed;
    const qsizetype tail = text.size() - position - removed;
    if (text.size() + growth <= kShortText) {
        text.replace(position, removed, inserted);
        return;
    }
    if (text.isDetached()) {
        const QString::DataPointer &buffer = std::as_const(text).data_ptr();
        if (position < tail && buffer.freeSpaceAtBegin() >= growth) {
            // Move the stretch before the change towards the start of the buffer, or away from it.
            if (growth > 0) {
                text.prepend(inserted.constData(), growth); // only moves the start; overwritten below
                QChar *units = text.data();
                copyUnits(units, units + growth, position);
            } else if (growth < 0) {
                QChar *units = text.data();
                copyUnits(units - growth, units, position);
                text.remove(0, -growth);
            }
            copyUnits(text.data() + position, inserted.constData(), inserted.size());
            return;
        }
        if (position >= tail && buffer.freeSpaceAtEnd() >= growth) {
            text.replace(position, removed, inserted);
            return;
        }
    }
    text = rebuilt(text, *this);
}

} // namespace quillet
