/*
 * Finds an icon for a symbol name by going through a fixed table. An entry's icon theme names are
 * tried in order, then its standard style icon if it has one; a name outside the table is looked
 * up in the icon theme as it stands. The result can be a null icon, so callers must be ready to
 * show nothing.
 */
#include "editor/SymbolIcons.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

#include <optional>

namespace quillet {

namespace {

struct SymbolEntry
{
    // In order of preference: the first one the icon theme has is used.
    QStringList themeNames;
    // Used when the icon theme has none of the names.
    std::optional<QStyle::StandardPixmap> fallback;
};

const QHash<QString, SymbolEntry> &symbolTable()
{
    // Built once, at the first call, and not changed afterwards, so references and iterators into
    // it stay valid. Some entries share names: pin and pin.slash both end with view-pin-symbolic,
    // and look the same in a theme that has only that one.
    static const QHash<QString, SymbolEntry> table{
        {QStringLiteral("doc.on.doc"), {{QStringLiteral("edit-copy")}, std::nullopt}},
        {QStringLiteral("folder"), {{QStringLiteral("document-open-folder"), QStringLiteral("folder-open"), QStringLiteral("folder")}, QStyle::SP_DirOpenIcon}},
        {QStringLiteral("pin"), {{QStringLiteral("window-pin"), QStringLiteral("pin"), QStringLiteral("view-pin-symbolic")}, std::nullopt}},
        {QStringLiteral("pin.slash"), {{QStringLiteral("window-unpin"), QStringLiteral("unpin"), QStringLiteral("view-pin-symbolic")}, std::nullopt}},
        {QStringLiteral("doc.text"), {{QStringLiteral("text-x-generic")}, QStyle::SP_FileIcon}},
        {QStringLiteral("textformat"), {{QStringLiteral("format-text-bold"), QStringLiteral("insert-text")}, std::nullopt}},
        {QStringLiteral("character"), {{QStringLiteral("insert-text"), QStringLiteral("format-text-bold")}, std::nullopt}},
        {QStringLiteral("character.textbox"), {{QStringLiteral("insert-text"), QStringLiteral("format-text-bold")}, std::nullopt}},
        {QStringLiteral("text.quote"), {{QStringLiteral("format-justify-left")}, std::nullopt}},
        {QStringLiteral("paragraphsign"), {{QStringLiteral("format-justify-fill")}, std::nullopt}},
        {QStringLiteral("clock"), {{QStringLiteral("appointment-soon"), QStringLiteral("clock")}, std::nullopt}},
        {QStringLiteral("line.3.horizontal"), {{QStringLiteral("view-list-text"), QStringLiteral("format-justify-fill")}, std::nullopt}},
        {QStringLiteral("internaldrive"), {{QStringLiteral("drive-harddisk")}, QStyle::SP_DriveHDIcon}},
        {QStringLiteral("clipboardIcon"), {{QStringLiteral("edit-paste")}, std::nullopt}},
        {QStringLiteral("macwindow"), {{QStringLiteral("window"), QStringLiteral("window-restore"), QStringLiteral("view-restore")}, QStyle::SP_TitleBarNormalButton}},
        {QStringLiteral("macwindow.badge.minus"), {{QStringLiteral("window-minimize"), QStringLiteral("go-down")}, QStyle::SP_TitleBarMinButton}},
        {QStringLiteral("gearshape"), {{QStringLiteral("preferences-system"), QStringLiteral("configure"), QStringLiteral("preferences-other")}, std::nullopt}},
        {QStringLiteral("arrow.triangle.2.circlepath"), {{QStringLiteral("system-software-update"), QStringLiteral("view-refresh")}, QStyle::SP_BrowserReload}},
        {QStringLiteral("power"), {{QStringLiteral("application-exit"), QStringLiteral("system-shutdown")}, QStyle::SP_TitleBarCloseButton}},
    };
    return table;
}

} // namespace

QStringList SymbolIcons::themeNames(const QString &symbolName)
{
    // An unknown symbol gives an empty list, since value() then returns a default entry.
    return symbolTable().value(symbolName).themeNames;
}

QIcon SymbolIcons::icon(const QString &symbolName)
{
    const auto it = symbolTable().constFind(symbolName);
    if (it == symbolTable().cend())
        return QIcon::fromTheme(symbolName);
    // For folder this tries document-open-folder, folder-open and folder, and only then the
    // style's open directory icon.
    for (const QString &name : it->themeNames) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    // The style belongs to the application, so without one this step is skipped.
    if (it->fallback && qApp)
        return QApplication::style()->standardIcon(*it->fallback);
    // Reached, for instance, by doc.on.doc when the theme lacks edit-copy, as its entry has no
    // fallback.
    return {};
}

} // namespace quillet
