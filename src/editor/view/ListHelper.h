#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillet {

class SettingsStore;

// The kind of a list item: a bullet with its marker, a numbered item with its number, or a
// checklist item. A checklist item does not record its marker; only the prefix keeps it.
struct ListKind
{
    enum class Type { Bullet, Ordered, Unchecked, Checked };

    Type type = Type::Bullet;
    QChar marker;      // "-" or "*" for a bullet
    qint64 number = 0; // for a numbered item

    static ListKind bullet(QChar marker) { return {Type::Bullet, marker, 0}; }
    static ListKind ordered(qint64 number) { return {Type::Ordered, QChar(), number}; }
    static ListKind unchecked() { return {Type::Unchecked, QChar(), 0}; }
    static ListKind checked() { return {Type::Checked, QChar(), 0}; }

    bool isChecklist() const { return type == Type::Unchecked || type == Type::Checked; }

    friend bool operator==(const ListKind &a, const ListKind &b)
    {
        if (a.type != b.type)
            return false;
        if (a.type == Type::Bullet)
            return a.marker == b.marker;
        if (a.type == Type::Ordered)
            return a.number == b.number;
        return true;
    }
};

// One line parsed as a list item.
struct ListMatch
{
    QString indent;            // the leading run of spaces and tabs
    QString prefix;            // the marker text after the indent, with its trailing space
    ListKind kind;
    qint64 contentStart = 0;   // characters before the item's content: indent plus prefix

    bool operator==(const ListMatch &) const = default;
};

// Stateless functions over single lines of editor text: recognising bullet, numbered and
// checklist items, continuing them, toggling checkboxes and checklists, and moving lines.
// Lines are passed without their terminator unless stated otherwise; offsets count UTF-16
// code units. Indentation and prefixes are ASCII, so their character counts equal their
// UTF-16 lengths.
namespace ListHelper {

// "- item", "* [ ] task", "\t12. step"; none for any other line.
std::optional<ListMatch> match(QStringView line);

// Whether list behaviour for the kind is switched on in the settings.
bool isEnabled(const ListKind &kind, const SettingsStore &settings);
bool isEnabled(const ListKind &kind);

// The indent and prefix that continue the item on a new line. A checklist continues with an
// empty "- [ ] " box whatever its marker and state.
QString nextPrefix(const ListMatch &match);

// The line with its checkbox flipped, or unchanged when it has none.
QString toggleCheckbox(const QString &line);
// A checklist item back to a plain line; any other line to an unchecked checklist item.
QString toggleChecklist(const QString &line);

struct MovedLines
{
    QString text;
    qsizetype location = 0; // where the moved lines now start
    qsizetype length = 0;   // the length of the range that was given
};

// Moves whole lines (the range includes their terminators) one line down or up within the
// text. Every line keeps a terminator and no terminator is added at the end of a text that
// had none; a "\r\n" always moves as one. None at the top or bottom of the text.
std::optional<MovedLines> moveLines(const QString &text, qsizetype location, qsizetype length, bool down);

} // namespace ListHelper

} // namespace quillet
