#pragma once

#include "editor/view/EditorDocumentLayout.h"

#include <QColor>
#include <QString>

namespace quillet {

// The editor's own decorations of prose text, as format spans over the text (with "\n"
// between lines): coloured list markers and checkboxes, faded and struck-through checked
// items, underlined links that carry their address, and a background behind "==marked==" text.
namespace TextDecorations {

struct Options
{
    bool isDark = false;
    QColor foreground;
    bool bullets = true;
    bool numbers = true;
    bool checklists = true;
    bool links = true;
};

QList<FormatSpan> listDecorations(const QString &text, const Options &options);
QList<FormatSpan> linkDecorations(const QString &text, const Options &options);
QList<FormatSpan> highlightMarks(const QString &text, const Options &options);

// The link text a span carries, when it is a link.
inline constexpr int kLinkURLProperty = QTextFormat::UserProperty + 0x52;

} // namespace TextDecorations

} // namespace quillet
