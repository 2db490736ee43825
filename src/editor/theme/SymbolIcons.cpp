/*
 * Finds a picture for a symbol name through a fixed table. For a listed symbol, icon() tries the
 * icon theme's names in order, then the widget style's standard picture, then a picture bundled as
 * a resource, and ends with an empty icon. A symbol that is not listed is itself taken as an icon
 * theme name. The table is built on first use and only read afterwards, and no result is stored
 * here, so each call asks the icon theme again.
 */
#include "editor/theme/SymbolIcons.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

#include <optional>

namespace quillet {

namespace {

// One row of the table. Rows are written as brace lists in member order, so a row that stops after
// the second value leaves bundled null. An empty first list, as in "rectangle.split.2x1.fill",
// skips the icon theme and goes straight to the later choices.
struct SymbolEntry
{
    // In order of preference, since the first name the icon theme has wins. For "folder", the name
    // "document-open-folder" is taken when present, and plain "folder" only when the two names
    // before it are missing.
    QStringList themeNames;
    // Used when the icon theme has none of the names: the widget style's picture, else one
    // bundled with the application.
    std::optional<QStyle::StandardPixmap> fallback;
    // A resource path given as a string literal, so the pointer stays valid for the whole run. In
    // a row that also has a fallback, it would be reached only while no application object exists.
    const char *bundled = nullptr;
};

// Icon themes name the same picture with and without the "-symbolic" suffix; Qt 6.4 looks up
// only the name it is given.
QStringList names(std::initializer_list<const char *> base)
{
    // Both spellings of a name are tried before the next name: "list-add" and "tab-new" become
    // "list-add", "list-add-symbolic", "tab-new", "tab-new-symbolic". The order of preference
    // between the names given is kept.
    QStringList result;
    // The + binds tighter than <<, so the suffix is joined to the second copy before that copy is
    // appended.
    for (const char *name : base)
        result << QString::fromLatin1(name) << QString::fromLatin1(name) + QStringLiteral("-symbolic");
    return result;
}

// Both public methods go through this one constant table. Being a local static, it is built at the
// first call, not at program start, and C++ guarantees that this happens once even with several
// threads.
const QHash<QString, SymbolEntry> &symbolTable()
{
    // A row that lists its names directly has them tried exactly as written: "doc.on.doc" looks
    // for "edit-copy" alone, while "scissors" goes through names() and also accepts
    // "edit-cut-symbolic". A row with neither a style picture nor a bundled one yields an empty
    // icon when the icon theme has none of its names.
    static const QHash<QString, SymbolEntry> table{
        {QStringLiteral("doc.on.doc"), {{QStringLiteral("edit-copy")}, std::nullopt}},
        {QStringLiteral("folder"), {{QStringLiteral("document-open-folder"), QStringLiteral("folder-open"), QStringLiteral("folder"), QStringLiteral("document-open"), QStringLiteral("document-open-symbolic")}, std::nullopt, ":/icons/toolbar/folder.svg"}},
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
        // The settings window's.
        {QStringLiteral("square.and.pencil"), {names({"accessories-text-editor", "document-edit", "text-editor"}), std::nullopt}},
        {QStringLiteral("paintbrush"), {names({"preferences-desktop-theme", "preferences-desktop-color", "applications-graphics"}), std::nullopt}},
        {QStringLiteral("paperclip"), {names({"edit-paste", "mail-attachment"}), std::nullopt}},
        {QStringLiteral("xmark.circle.fill"), {names({"edit-clear", "edit-clear-symbolic"}), QStyle::SP_LineEditClearButton}},
        {QStringLiteral("arrow.triangle.2.circlepath"), {{QStringLiteral("system-software-update"), QStringLiteral("view-refresh")}, QStyle::SP_BrowserReload}},
        // The toolbar's: each has a bundled picture, so no button is ever blank.
        {QStringLiteral("sidebar.left"), {names({"sidebar-show", "view-sidebar", "view-split-left-right"}), std::nullopt, ":/icons/toolbar/sidebar.svg"}},
        {QStringLiteral("plus"), {names({"list-add", "document-new", "tab-new"}), std::nullopt, ":/icons/toolbar/plus.svg"}},
        {QStringLiteral("square.and.arrow.down"), {names({"document-save"}), std::nullopt, ":/icons/toolbar/save.svg"}},
        {QStringLiteral("list.bullet"), {names({"view-list-bullet", "view-list", "view-list-text"}), std::nullopt, ":/icons/toolbar/list.svg"}},
        {QStringLiteral("rectangle.split.2x1"), {names({"view-dual", "view-split-left-right"}), std::nullopt, ":/icons/toolbar/split.svg"}},
        {QStringLiteral("rectangle.split.2x1.fill"), {{}, std::nullopt, ":/icons/toolbar/split-fill.svg"}},
        {QStringLiteral("magnifyingglass"), {names({"edit-find", "system-search"}), std::nullopt, ":/icons/toolbar/search.svg"}},
        {QStringLiteral("photo"), {names({"image-x-generic", "insert-image"}), std::nullopt, ":/icons/toolbar/photo.svg"}},
        {QStringLiteral("trash"), {names({"user-trash", "edit-delete"}), std::nullopt, ":/icons/toolbar/trash.svg"}},
        {QStringLiteral("xmark.circle.fill"), {names({"window-close", "dialog-close"}), std::nullopt, ":/icons/toolbar/xmark-circle.svg"}},
        // The menus'.
        {QStringLiteral("info.circle"), {names({"help-about", "dialog-information"}), QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("eye.slash"), {names({"view-hidden", "window-minimize"}), std::nullopt}},
        {QStringLiteral("xmark"), {names({"tab-close", "window-close"}), QStyle::SP_TitleBarCloseButton}},
        {QStringLiteral("square.and.arrow.down.on.square"), {names({"document-save-as"}), QStyle::SP_DialogSaveButton}},
        {QStringLiteral("arrow.uturn.backward"), {names({"edit-undo"}), std::nullopt}},
        {QStringLiteral("arrow.uturn.forward"), {names({"edit-redo"}), std::nullopt}},
        {QStringLiteral("scissors"), {names({"edit-cut"}), std::nullopt}},
        {QStringLiteral("doc.on.clipboard"), {names({"edit-paste"}), std::nullopt}},
        {QStringLiteral("selection.pin.in.out"), {names({"edit-select-all"}), std::nullopt}},
        {QStringLiteral("text.magnifyingglass"), {names({"edit-find", "system-search"}), std::nullopt, ":/icons/toolbar/search.svg"}},
        {QStringLiteral("magnifyingglass.circle"), {names({"edit-find-replace"}), std::nullopt}},
        {QStringLiteral("chevron.down"), {names({"go-down"}), QStyle::SP_ArrowDown}},
        {QStringLiteral("chevron.up"), {names({"go-up"}), QStyle::SP_ArrowUp}},
        {QStringLiteral("chevron.right"), {names({"go-next"}), QStyle::SP_ArrowRight}},
        {QStringLiteral("chevron.left"), {names({"go-previous"}), QStyle::SP_ArrowLeft}},
        {QStringLiteral("text.cursor"), {names({"edit-select", "insert-text"}), std::nullopt}},
        {QStringLiteral("checklist"), {names({"checkbox-checked", "view-task", "object-select"}), std::nullopt}},
        {QStringLiteral("decrease.indent"), {names({"format-indent-less"}), std::nullopt}},
        {QStringLiteral("increase.indent"), {names({"format-indent-more"}), std::nullopt}},
        {QStringLiteral("arrow.up"), {names({"go-up"}), QStyle::SP_ArrowUp}},
        {QStringLiteral("arrow.down"), {names({"go-down"}), QStyle::SP_ArrowDown}},
        {QStringLiteral("folder.badge.plus"), {names({"folder-new", "folder-open"}), QStyle::SP_FileDialogNewFolder}},
        {QStringLiteral("plus.magnifyingglass"), {names({"zoom-in"}), std::nullopt}},
        {QStringLiteral("minus.magnifyingglass"), {names({"zoom-out"}), std::nullopt}},
        {QStringLiteral("arrow.counterclockwise"), {names({"zoom-original", "edit-undo"}), std::nullopt}},
        {QStringLiteral("arrow.turn.down.left"), {names({"view-wrapped", "format-text-wrap"}), std::nullopt}},
        {QStringLiteral("list.number"), {names({"view-list-ordered", "format-list-ordered"}), std::nullopt}},
        {QStringLiteral("rectangle.split.1x2"), {names({"view-dual", "view-split-top-bottom"}), std::nullopt, ":/icons/toolbar/split.svg"}},
        {QStringLiteral("globe"), {names({"web-browser", "applications-internet"}), std::nullopt}},
        {QStringLiteral("arrow.up.circle"), {names({"software-update-available", "go-up"}), std::nullopt}},
        {QStringLiteral("exclamationmark.bubble"), {names({"mail-mark-important", "dialog-warning"}), QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("power"), {{QStringLiteral("application-exit"), QStringLiteral("system-shutdown")}, QStyle::SP_TitleBarCloseButton}},
    };
    return table;
}

} // namespace

// Answers every candidate name in the order icon() tries them, without checking which of them the
// icon theme has. An unlisted symbol gives an empty list, whereas icon() would still try the
// symbol's own name.
QStringList SymbolIcons::themeNames(const QString &symbolName)
{
    return symbolTable().value(symbolName).themeNames;
}

QIcon SymbolIcons::icon(const QString &symbolName)
{
    // The iterator may be compared with the end taken from a second call, because both calls
    // return the same hash and nothing modifies it.
    const auto it = symbolTable().constFind(symbolName);
    // Lets a caller pass a real icon theme name, such as "folder-new", without a row for it. None
    // of the fallbacks below apply to such a name.
    if (it == symbolTable().cend())
        return QIcon::fromTheme(symbolName);
    // The check comes before the load so that a missing name moves on to the next. Without it the
    // first name would be returned even when the icon theme lacks it, and neither the later names
    // nor the fallbacks would be reached.
    for (const QString &name : it->themeNames) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    // The style belongs to the application object, so this step is passed over while there is
    // none. For "chevron.down" in an icon theme without "go-down" or its symbolic form, the arrow
    // drawn by the widget style is the result.
    if (it->fallback && qApp)
        return QApplication::style()->standardIcon(*it->fallback);
    // Reached by rows without a style picture, such as "trash" when the icon theme has none of its
    // names.
    if (it->bundled)
        return QIcon(QString::fromLatin1(it->bundled));
    // A null icon, which callers can recognise with isNull().
    return {};
}

} // namespace quillet
