#pragma once

#include <QString>
#include <QStringView>

namespace quillet {

// The line breaks of a text file. A file tab keeps its text exactly as read, carriage returns
// included; when it is saved, line feeds that edits put into a CR LF or CR file are written with
// that file's own breaks, so the file keeps one style and an unedited text keeps every byte.
class LineEndings
{
public:
    enum class Style {
        LF,    // line feeds only, or no line break at all
        CRLF,  // carriage return and line feed pairs only
        CR,    // carriage returns only
        Mixed, // more than one kind: written back exactly as held
    };

    static Style detect(QStringView text);
    // The text to write for a file of that style: for CRLF and CR, every line feed that is not
    // the second half of a CR LF pair becomes the style's break; other styles change nothing.
    static QString apply(const QString &text, Style style);
};

} // namespace quillet
