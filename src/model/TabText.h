#pragma once

#include "model/TextChange.h"

#include <QMutex>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

namespace quillet {

// The text of a tab, kept so that typing anywhere in a long text costs about the same.
//
// A long text that is being edited keeps a stretch of free room (a gap) at the place of the last
// change: a keystroke there fills or widens the gap instead of moving the rest of the text. The
// whole text as one string is built only when someone asks for it (toString()), which closes the
// gap; the next change opens it again where that change is. Reading the length, single units or
// a short stretch never closes the gap.
//
// Copies share one buffer until either of them changes; a copy may be read on another thread.
class TabText
{
public:
    TabText() = default;
    TabText(const QString &text); // NOLINT(google-explicit-constructor): a text is a tab text
    TabText(QString &&text);      // NOLINT(google-explicit-constructor)
    TabText(const TabText &) = default;
    TabText(TabText &&) noexcept = default;
    TabText &operator=(const TabText &) = default;
    TabText &operator=(TabText &&) noexcept = default;
    ~TabText() = default;

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // The unit at `index`, which must lie in the text.
    QChar at(qsizetype index) const;
    // Up to `length` units from `position` (to the end for a negative length), clamped to the text.
    QString mid(qsizetype position, qsizetype length = -1) const;

    // The whole text. The reference holds until the next change of this text.
    const QString &toString() const;
    operator const QString &() const { return toString(); } // NOLINT(google-explicit-constructor)

    // Makes the change, measured on this text.
    void apply(const TextChange &change);

    // Whether the text keeps room for typing in it, that is whether it is being typed in.
    bool hasGap() const;
    // The whole text for someone who keeps it while typing goes on, such as a write in the
    // background: a text being typed in gives a string of its own, built without moving its gap,
    // so that the next keystroke need not copy the whole text away from the keeper's.
    QString snapshot() const { return hasGap() ? mid(0) : toString(); }

    // Whether both hold one buffer, as the store's text and its editor's do after each keystroke.
    bool isSharedWith(const TabText &other) const { return d == other.d; }

    friend bool operator==(const TabText &a, const TabText &b)
    {
        return a.isSharedWith(b) || (a.size() == b.size() && a.toString() == b.toString());
    }
    friend bool operator==(const TabText &a, const QString &b) { return a.size() == b.size() && a.toString() == b; }
    friend bool operator==(const QString &a, const TabText &b) { return b == a; }

private:
    struct Data : QSharedData
    {
        Data() = default;
        Data(const Data &other)
            : QSharedData(other)
        {
            QMutexLocker lock(&other.mutex);
            buffer = other.buffer;
            gapStart = other.gapStart;
            gapLength = other.gapLength;
        }
        Data &operator=(const Data &) = delete;

        // The text with `gapLength` units of free room at `gapStart`; no room: the text itself.
        QString buffer;
        qsizetype gapStart = 0;
        qsizetype gapLength = 0;
        // Closing the gap changes a buffer that copies may share: only one reader does it.
        mutable QMutex mutex;

        void closeGap();
        void moveGap(qsizetype position, qsizetype room);
    };

    QSharedDataPointer<Data> d;
};

} // namespace quillet
