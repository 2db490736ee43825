#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace quillet {

// The editor names its icons after symbol images ("doc.on.doc", "pin", ...). This turns those
// names into the desktop's icons: each symbol has a few freedesktop icon names, tried in order
// in the current icon theme, and some a bundled stand-in from the widget style.
class SymbolIcons
{
public:
    // The icon for a symbol name; a null icon when the theme has none of its names.
    static QIcon icon(const QString &symbolName);
    // The freedesktop names tried for a symbol, in order; empty for an unknown symbol.
    static QStringList themeNames(const QString &symbolName);
};

} // namespace quillet
