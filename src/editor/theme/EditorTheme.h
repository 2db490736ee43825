#pragma once

#include <QColor>
#include <QString>

namespace quillet {

class SystemAppearance;

// The colours of the editor chrome and of plain text, and the accents of the editor's own
// decorations. Syntax colours come from the syntax theme, not from here.
struct EditorTheme
{
    bool isDark = false;
    QColor background;
    QColor foreground;

    static const EditorTheme &dark();
    static const EditorTheme &light();

    // "light" and "dark" choose their theme; anything else ("system") follows the desktop.
    static const EditorTheme &resolve(const QString &appearanceOverride);
    static const EditorTheme &resolve(const QString &appearanceOverride, const SystemAppearance &system);

    static QColor listMarkerColor(bool isDark);
    static QColor checkboxColor(bool isDark);
    static QColor linkColor(bool isDark);
    // The wavy line under a misspelled word.
    static QColor spellingColor(bool isDark);

    bool operator==(const EditorTheme &) const = default;
};

} // namespace quillet
