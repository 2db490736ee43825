#pragma once

#include "text/AttributedText.h"

#include <QColor>
#include <QHash>
#include <QMap>
#include <QString>

#include <optional>

namespace quillet {

// Declarations per selector: selector text -> property -> value.
using CSSRules = QMap<QString, QMap<QString, QString>>;
// Colours per theme key: a class name, or several class names sorted and joined by ".".
using ThemeDict = QHash<QString, TextAttributes>;

// Reading highlight.js theme style sheets. Only what colours code matters: class selectors'
// "color" and "background-color", and the ".hljs" rule's "background".
namespace ThemeCSS {

// Every rule's declarations, merged per selector; declarations that do not read as
// "property: value" are skipped, so parsing never fails.
CSSRules parse(const QString &css);
// "#rgb" and "#rrggbb", "white" and "black"; anything else is grey.
QColor parseColor(const QString &text);
// The theme key of a class selector (".b.a" -> "a.b"); none for element or descendant selectors.
std::optional<QString> selectorKey(const QString &selector);
// The class table: "color" and "background-color" of every class selector.
ThemeDict buildThemeDict(const CSSRules &rules);

} // namespace ThemeCSS

} // namespace quillet
