#pragma once

#include "model/TextChange.h"

#include <QMutex>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

#include <functional>
#include <vector>

namespace quillet {

// The text of a tab, kept so that typing anywhere in a long text costs about the same.
//
// The text is a row of pieces, each a stretch of a string that is never changed once other text
// follows it: a change splits or trims pieces and adds one for what was typed, so a keystroke in
// the middle of a long text moves none of it. The whole text as one string is built when
// someone asks for it (toString()), and then kept as the one piece, until the next change.
// Reading the length, single units or a short stretch builds nothing.
//
// Copies share the pieces until either of them changes, and the strings of the pieces even then:
// a copy kept while typing goes on (a session written in the background) costs the typing no
// copy of the text. A copy may be read on another thread.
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

    // The whole text. The reference holds until the next change of this text; a copy of the
    // string may be kept as long as wanted.
    const QString &toString() const;
    operator const QString &() const { return toString(); } // NOLINT(google-explicit-constructor)
    // Hands the text over a stretch at a time, in order, without joining it: for a reader that
    // goes through all of it once, such as a write of the session.
    void forEachStretch(const std::function<void(QStringView)> &take) const;

    // Makes the change, measured on this text.
    void apply(const TextChange &change);

    // Whether both hold one buffer, as the store's text and its editor's do after each keystroke.
    bool isSharedWith(const TabText &other) const { return d == other.d; }

    friend bool operator==(const TabText &a, const TabText &b)
    {
        return a.isSharedWith(b) || (a.size() == b.size() && a.toString() == b.toString());
    }
    friend bool operator==(const TabText &a, const QString &b) { return a.size() == b.size() && a.toString() == b; }
    friend bool operator==(const QString &a, const TabText &b) { return b == a; }

private:
    struct Piece
    {
        QString source;
        qsizetype start = 0;
        qsizetype length = 0;

        QStringView units() const { return QStringView(source).sliced(start, length); }
        bool isWhole() const { return start == 0 && length == source.size(); }
    };

    struct Data : QSharedData
    {
        Data() = default;
        Data(const Data &other)
            : QSharedData(other)
        {
            QMutexLocker lock(&other.mutex);
            pieces = other.pieces;
            size = other.size;
        }
        Data &operator=(const Data &) = delete;

        std::vector<Piece> pieces;
        qsizetype size = 0;
        // Copies on other threads may read, and join the pieces, at the same time.
        mutable QMutex mutex;

        // The piece that holds `position`, and where in it; past the last piece for the end.
        std::pair<size_t, qsizetype> locate(qsizetype position) const;
        void remove(qsizetype position, qsizetype count);
        void insert(qsizetype position, const QString &text);
        static QString joined(const std::vector<Piece> &pieces, qsizetype size);
    };

    QSharedDataPointer<Data> d;
};

} // namespace quillet
