/*
 * Serves the commands of menus, buttons and shortcuts from one static table of rows, each pairing
 * a name and tag with a handler and, for some, a validation method. An action is built from its
 * row when first asked for; triggering it calls the row's handler with the row's tag. The handlers
 * look up their receiver when they run, so a command with no editor or no focused text view does
 * nothing. validate() brings the enabled and checked states back in line with the application's
 * state. Control-Tab takes a separate path, through an event filter on the application object.
 */
#include "app/AppActions.h"

#include "app/AppDelegate.h"
#include "app/MenuMnemonics.h"
#include "browser/FileBrowserSplitViewController.h"
#include "editor/theme/SymbolIcons.h"
#include "editor/view/EditorTextView.h"
#include "model/ProjectPages.h"
#include "model/SettingsStore.h"
#include "platform/core/Strings.h"
#include "platform/files/RecentDocuments.h"
#include "workspace/EditorCoordinator.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace quillet {

namespace {

// A path or a tab's name in a menu is shortened in its middle beyond about this many
// characters, and beyond three quarters of the screen's width: a file name of 250 characters
// would make the menu as wide as the screen, cover the menu it opens from and put its end off
// the screen.
constexpr int kMenuEntryCharacters = 80;
constexpr qreal kMenuEntryScreenShare = 0.75;

// Qt reports Shift+Tab as Key_Backtab, so both codes stand for the Tab key.
bool isTabKey(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab;
}

// The text from data as the menu shows it: shortened in its middle where it is long, with an
// "&" shown as it is.
QString menuEntryText(const QMenu &menu, const QString &text)
{
    const QFontMetrics metrics(menu.font());
    // With an average character 7 pixels wide the limit is 560 pixels. A screen 600 pixels wide
    // lowers it to 450; one 1920 pixels wide would allow 1440, so 560 stays.
    int width = metrics.averageCharWidth() * kMenuEntryCharacters;
    if (const QScreen *screen = menu.screen())
        width = std::min(width, qRound(screen->availableGeometry().width() * kMenuEntryScreenShare));
    // Shortened first and escaped after, so that the cut cannot fall inside an escaped "&" and the
    // width is measured on the text as it is shown.
    return MenuMnemonics::literal(metrics.elidedText(text, Qt::ElideMiddle, width));
}

} // namespace

AppActions::AppActions(AppDelegate &delegate, SettingsStore &settings, std::function<TabStore &()> tabStore,
                       QObject *parent)
    : QObject(parent)
    , performFindPanelAction([](EditorTextView &view, int tag) { view.performFindPanelAction(tag); })
    , isFindBarVisible([](const EditorTextView &view) { return view.isFindBarVisible(); })
    , openURL([](const QUrl &url) { QDesktopServices::openUrl(url); })
    , m_delegate(delegate)
    , m_settings(settings)
    , m_tabStore(std::move(tabStore))
{
}

AppActions::~AppActions()
{
    // qApp is null once the application object is gone, and then there is nothing left to remove
    // the filter from.
    if (m_monitorInstalled && qApp)
        qApp->removeEventFilter(this);
}

const std::vector<AppActions::Row> &AppActions::rows()
{
    // Built on the first call and never changed or freed after it. Pointers to its rows are held
    // by the signal connections and by m_buttons, so the table must stay constant for the life of
    // the process.
    static const std::vector<Row> table = makeRows();
    return table;
}

// The name compared here is a row's title key, not its action name. Another key gives an empty
// URL, which openHelpURL() does not open.
QUrl AppActions::helpURL(const QString &name)
{
    if (name == QLatin1String("menu.help.website"))
        return ProjectPages::website();
    if (name == QLatin1String("menu.help.release_notes"))
        return ProjectPages::releaseNotes();
    if (name == QLatin1String("menu.help.report_issue"))
        return ProjectPages::issues();
    return {};
}

QString AppActions::key(const QString &name, int tag)
{
    // Tag 0 means no tag and leaves the name bare. "openHelpURL:" with tag 2 becomes
    // "openHelpURL:2", which keeps rows that share a name apart in m_actions.
    return tag ? name + QString::number(tag) : name;
}

const AppActions::Row *AppActions::row(const QString &name, int tag) const
{
    const auto &table = rows();
    // Name and tag must both match: asking with tag 0 for a name that has rows with other tags
    // alone finds nothing and gives null.
    const auto it = std::find_if(table.begin(), table.end(), [&](const Row &row) {
        return name == QLatin1String(row.name) && row.tag == tag;
    });
    return it == table.end() ? nullptr : &*it;
}

// Returns the one shared action for a row, made on the first request and owned by this object, so
// that each menu showing it has the same state and shortcuts. A name and tag without a row give
// null.
QAction *AppActions::action(const QString &name, int tag)
{
    const QString actionKey = key(name, tag);
    if (QAction *existing = m_actions.value(actionKey))
        return existing;
    const Row *found = row(name, tag);
    if (!found)
        return nullptr;
    // The number goes into the title for the tab-selecting rows alone, recognised by their
    // handler. Other tagged rows use the tag to tell themselves apart and keep a fixed title.
    const QString title = tag && found->handler == &AppActions::selectTabByNumber
                              ? Strings::format(found->titleKey, tag)
                              : Strings::text(found->titleKey);
    auto *created = new QAction(title, this);
    created->setObjectName(actionKey);
    if (found->symbol)
        created->setIcon(SymbolIcons::icon(QString::fromLatin1(found->symbol)));
    QList<QKeySequence> sequences;
    for (const QString &shortcut : found->shortcuts)
        sequences.append(QKeySequence::fromString(shortcut, QKeySequence::PortableText));
    created->setShortcuts(sequences);
    // The shortcuts work wherever the keyboard focus is in the window, the clipboard tab
    // included, not only while a menu is open.
    created->setShortcutContext(Qt::WindowShortcut);
    connect(created, &QAction::triggered, this, [this, found] { (this->*found->handler)(found->tag); });
    apply(*created, *found);
    m_actions.insert(actionKey, created);
    return created;
}

// Creates the actions that have shortcuts, even if no menu has asked for them yet. Qt lets a
// shortcut fire once its action has been added to a widget, so a window can be given this list up
// front.
QList<QAction *> AppActions::shortcutActions()
{
    QList<QAction *> found;
    for (const Row &row : rows()) {
        if (!row.shortcuts.isEmpty())
            found.append(action(QString::fromLatin1(row.name), row.tag));
    }
    return found;
}

// A button gets an action of its own, owned by the given parent, with its own icon and label but
// the row's handler and validation. It carries no shortcuts: the same keys on two actions in one
// window would be ambiguous to Qt, and neither would be triggered. Without a row for the name, the
// button comes back unconnected.
QAction *AppActions::makeButtonAction(const QString &name, const QString &symbol, const QString &label,
                                      const QString &toolTip, QObject *parent)
{
    const Row *found = row(name, 0);
    auto *button = new QAction(SymbolIcons::icon(symbol), label, parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    if (!found)
        return button;
    connect(button, &QAction::triggered, this, [this, found] { (this->*found->handler)(found->tag); });
    m_buttons.append({button, found});
    apply(*button, *found);
    return button;
}

void AppActions::apply(QAction &action, const Row &row) const
{
    // A row without a validation method keeps whatever state its action has.
    if (!row.validate)
        return;
    const Validation state = (this->*row.validate)();
    action.setEnabled(state.enabled);
    // No checked value means a plain command without a check mark, whereas false means an unticked
    // one. Setting the mark emits toggled and not triggered, so applying a state does not run the
    // handler.
    action.setCheckable(state.checked.has_value());
    action.setChecked(state.checked.value_or(false));
}

void AppActions::validate()
{
    for (const Row &row : rows()) {
        // Looks in the cache and not through action(), so validating creates no actions; one made
        // later gets its state on creation.
        if (QAction *existing = m_actions.value(key(QLatin1String(row.name), row.tag)))
            apply(*existing, row);
    }
    for (const auto &[button, row] : std::as_const(m_buttons)) {
        // A button belongs to its parent, which may go before this object does, so an entry whose
        // button is null is passed over.
        if (button)
            apply(*button, *row);
    }
}

AppActions::Validation AppActions::validation(const QString &name) const
{
    // Finds rows with tag 0 only. An unknown name, or a row without a validation method, gives the
    // default state.
    const Row *found = row(name, 0);
    return found && found->validate ? (this->*found->validate)() : Validation{};
}

void AppActions::perform(const QString &name, int tag)
{
    // Runs the handler directly, without an action and without asking the row's validation, so the
    // handlers themselves have to cope with a missing receiver.
    if (const Row *found = row(name, tag))
        (this->*found->handler)(found->tag);
}

// MARK: receivers

EditorCoordinator *AppActions::coordinator() const
{
    // Asked of the delegate on each use and not kept, as it can be null; callers check it.
    return m_delegate.editorCoordinator();
}

EditorTextView *AppActions::focusedTextView() const
{
    EditorCoordinator *editor = coordinator();
    return editor ? editor->focusedTextView() : nullptr;
}

// MARK: the application

void AppActions::about(int)
{
    QMessageBox::about(m_delegate.editorWindow(), Strings::text("menu.app.about"),
                       Strings::format("about.text", QCoreApplication::applicationVersion()));
}

void AppActions::openSettings(int)
{
    m_delegate.openSettings();
}

void AppActions::checkForUpdates(int)
{
    m_delegate.checkForUpdates();
}

void AppActions::hideApp(int)
{
    // The delegate offers a toggle, so the check keeps this command from acting while the editor
    // window is not the key window.
    if (m_delegate.isEditorWindowKey())
        m_delegate.toggleEditorWindow();
}

void AppActions::quitApp(int)
{
    m_delegate.quitApp();
}

// MARK: files and tabs

void AppActions::newTabAction(int)
{
    if (EditorCoordinator *editor = coordinator())
        editor->newTab();
}

void AppActions::openFileAction(int)
{
    if (EditorCoordinator *editor = coordinator())
        editor->openFile();
}

void AppActions::saveFileAction(int)
{
    if (EditorCoordinator *editor = coordinator())
        editor->saveFile();
}

void AppActions::saveFileAsAction(int)
{
    if (EditorCoordinator *editor = coordinator())
        editor->saveFileAs();
}

void AppActions::closeTabAction(int)
{
    if (EditorCoordinator *editor = coordinator())
        editor->closeFocusedTab();
}

void AppActions::clearRecentFiles(int)
{
    if (EditorCoordinator *editor = coordinator())
        editor->recentDocuments().clearRecentDocuments();
}

void AppActions::fillRecentFilesMenu(QMenu &menu)
{
    // Clearing deletes the items the menu owns. The shared clearRecentFiles action added at the
    // end belongs to this object, so it survives and can be added again on the next fill.
    menu.clear();
    menu.setToolTipsVisible(true);
    const QList<QUrl> urls = coordinator() ? coordinator()->recentDocuments().recentDocumentURLs() : QList<QUrl>();
    if (urls.isEmpty()) {
        menu.addAction(Strings::text("statusbar.no_recent_files"))->setEnabled(false);
        return;
    }
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        // The whole path in the tooltip.
        QAction *item = menu.addAction(menuEntryText(menu, path));
        item->setToolTip(path);
        item->setData(url);
        // The URL is captured by value, since the list it comes from is gone by the time the item
        // is chosen.
        connect(item, &QAction::triggered, this, [this, url] { m_delegate.openFileURLs({url}); });
    }
    menu.addSeparator();
    menu.addAction(action(QStringLiteral("clearRecentFiles")));
}

void AppActions::fillTabsMenu(QMenu &menu)
{
    menu.clear();
    menu.setToolTipsVisible(true);
    // The list's title, never shown: a pull-down's first item names the button.
    menu.addAction(Strings::text("toolbar.tabs"))->setVisible(false);
    EditorCoordinator *editor = coordinator();
    if (!editor)
        return;
    for (const EditorCoordinator::TabMenuEntry &entry : editor->tabMenuEntries()) {
        // Compared below with the whole title escaped in the same way, so that a short name
        // containing "&" is not mistaken for a shortened one.
        const QString shown = menuEntryText(menu, entry.title);
        QAction *item = menu.addAction(shown);
        // A shortened name whole in the tooltip.
        if (shown != MenuMnemonics::literal(entry.title))
            item->setToolTip(entry.title);
        item->setCheckable(true);
        item->setChecked(entry.isSelected);
        // The tab's ID is copied because the entry lives no longer than this loop. The coordinator
        // is likewise asked for again when the item is chosen.
        const KitTabID tab = entry.tab;
        connect(item, &QAction::triggered, this, [this, tab] {
            if (EditorCoordinator *current = coordinator())
                current->controller().selectTab(tab);
        });
    }
}

void AppActions::nextTabAction(int)
{
    if (EditorCoordinator *editor = coordinator())
        editor->controller().selectNextTab();
}

void AppActions::previousTabAction(int)
{
    if (EditorCoordinator *editor = coordinator())
        editor->controller().selectPreviousTab();
}

void AppActions::selectTabByNumber(int tag)
{
    // Tags count from 1 and tab indexes from 0: tag 1 selects index 0, tag 9 index 8.
    if (EditorCoordinator *editor = coordinator())
        editor->selectTab(tag - 1);
}

void AppActions::splitRight(int)
{
    split(false);
}

void AppActions::splitDown(int)
{
    split(true);
}

void AppActions::split(bool down)
{
    EditorCoordinator *editor = coordinator();
    if (!editor)
        return;
    // The new pane is split off the focused one: Horizontal puts it to the right, Vertical below.
    KitController &kit = editor->controller();
    // The coordinator, as the kit's delegate, gives the new pane an untitled tab.
    kit.splitPane(kit.focusedPane(), down ? KitOrientation::Vertical : KitOrientation::Horizontal);
}

// MARK: editing

void AppActions::standardEditCommand(const char *slot)
{
    // The text view handles these keys itself while it has the focus; the menu items and other
    // widgets (the clipboard tab's search field) come here.
    if (QWidget *focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

void AppActions::findAction(int tag)
{
    EditorTextView *view = focusedTextView();
    if (!view)
        return;
    // Find hides a find bar that is shown; the other commands work in either state.
    if (tag == ShowFindInterface && isFindBarVisible(*view)) {
        // Tag ShowFindInterface therefore works as a toggle, while other tags pass through to the
        // view unchanged.
        performFindPanelAction(*view, HideFindInterface);
        return;
    }
    performFindPanelAction(*view, tag);
}

void AppActions::globalSearchAction(int)
{
    m_delegate.globalSearchAction();
}

void AppActions::toggleChecklistAction(int)
{
    if (EditorTextView *view = focusedTextView())
        view->toggleChecklist();
}

void AppActions::indentAction(int)
{
    EditorTextView *view = focusedTextView();
    if (!view)
        return;
    // An empty selection has length 0 and means the caret's line; otherwise the selected lines are
    // indented. outdentAction() chooses in the same way.
    if (view->selectedRange().length > 0)
        view->indentSelectedLines();
    else
        view->indentCurrentLine();
}

void AppActions::outdentAction(int)
{
    EditorTextView *view = focusedTextView();
    if (!view)
        return;
    if (view->selectedRange().length > 0)
        view->outdentSelectedLines();
    else
        view->outdentCurrentLine();
}

void AppActions::moveLineUpAction(int)
{
    // The argument is the direction: false moves up, true moves down.
    if (EditorTextView *view = focusedTextView())
        view->moveSelectedLines(false);
}

void AppActions::moveLineDownAction(int)
{
    if (EditorTextView *view = focusedTextView())
        view->moveSelectedLines(true);
}

// MARK: view

void AppActions::toggleFileBrowser(int)
{
    m_delegate.toggleFileBrowser();
}

void AppActions::openFolderInSidebar(int)
{
    m_delegate.openFolderInSidebar();
}

void AppActions::setFontSize(double size)
{
    m_settings.setEditorFontSize(size);
}

void AppActions::increaseFontSize(int)
{
    stepFontSize(+1);
}

void AppActions::decreaseFontSize(int)
{
    stepFontSize(-1);
}

void AppActions::stepFontSize(int direction)
{
    // The same range as the settings window's stepper; a size out of range from elsewhere (a
    // typed value, the settings file) comes back into it.
    const SettingDefinition &size = SettingDefinition::of(Setting::editorFontSize);
    const double current = m_settings.editorFontSize();
    // The step is added before clamping, so a step past the end of the range stops at its end.
    // With a step of 1, a size of 13 becomes 14 for +1 and 12 for -1. The setting's definition
    // must have an offered range, as it is used here without a check.
    setFontSize(size.offered->clamp(current + direction * size.offered->step, size.defaultValue.toDouble()));
}

void AppActions::resetFontSize(int)
{
    setFontSize(SettingDefinition::of(Setting::editorFontSize).defaultValue.toDouble());
}

void AppActions::toggleWordWrap(int)
{
    m_settings.setWordWrap(!m_settings.wordWrap());
}

void AppActions::toggleLineNumbers(int)
{
    m_settings.setShowLineNumbers(!m_settings.showLineNumbers());
}

void AppActions::togglePin(int)
{
    m_delegate.setPinned(!m_delegate.isPinned());
    // Choosing a checkable action flips its own mark, and the pin may be shown by a menu item and
    // a button at once. Validating here sets them all from the delegate's real state.
    validate();
}

void AppActions::togglePreviewAction(int)
{
    if (EditorCoordinator *editor = coordinator())
        editor->togglePreview();
}

void AppActions::openHelpURL(int tag)
{
    // A handler receives only its tag, so the row is found again by name and tag, and its title
    // key then picks the page. The name, colon included, must match the one in the table.
    const Row *found = row(QStringLiteral("openHelpURL:"), tag);
    const QUrl url = found ? helpURL(QString::fromLatin1(found->titleKey)) : QUrl();
    if (url.isValid())
        openURL(url);
}

AppActions::Validation AppActions::validateWordWrap() const
{
    return {true, m_settings.wordWrap()};
}

AppActions::Validation AppActions::validateLineNumbers() const
{
    return {true, m_settings.showLineNumbers()};
}

AppActions::Validation AppActions::validateFileBrowser() const
{
    const FileBrowserSplitViewController *sidebar = m_delegate.fileBrowserSplitVC();
    // Without a sidebar the item stays enabled and is shown unticked.
    return {true, sidebar && !sidebar->isSidebarCollapsed()};
}

AppActions::Validation AppActions::validatePin() const
{
    return {true, m_delegate.isPinned()};
}

AppActions::Validation AppActions::validatePreview() const
{
    const EditorCoordinator *editor = coordinator();
    // The item is disabled unless the focused tab is Markdown. The explicit false keeps it
    // checkable, so it loses its tick but not its kind.
    if (!editor || !editor->isFocusedTabMarkdown())
        return {false, false};
    const KitController &kit = editor->controller();
    const std::optional<KitTab> tab = kit.selectedTab(kit.focusedPane());
    return {true, tab && editor->previewManager().isPreviewing(tab->id)};
}

// MARK: Control-Tab

void AppActions::installTabSwitchMonitor()
{
    // The flag keeps a repeated call from installing the filter again, and tells the destructor
    // whether there is one to remove.
    if (m_monitorInstalled)
        return;
    m_monitorInstalled = true;
    qApp->installEventFilter(this);
}

bool AppActions::eventFilter(QObject *watched, QEvent *event)
{
    // The shortcut check comes first: a Ctrl+Tab that a widget claimed there would reach it as
    // a key press. Both are taken, so the text view never sees the key.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    // Both event types let through above are QKeyEvents, which makes this cast valid.
    const auto &key = static_cast<const QKeyEvent &>(*event);
    // A filter on the application sees events for windows and other objects too, and Qt delivers a
    // key to the native window before the widget. Passing over what is not a widget avoids
    // switching twice for one press, and makes the cast to QWidget below valid.
    if (!isTabKey(key) || !(key.modifiers() & Qt::ControlModifier) || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    const EditorPanel *window = m_delegate.editorWindow();
    // Control-Tab in other windows, such as a dialog, keeps its usual meaning.
    if (!window || static_cast<QWidget *>(watched)->window() != window)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed, so that the press comes as a key press to the filter below.
        event->accept();
        return true;
    }
    // Control-Shift-Tab can come as Backtab or as Tab with the Shift modifier, so either form goes
    // backwards.
    const bool backwards = key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier);
    if (EditorCoordinator *editor = coordinator()) {
        if (backwards)
            editor->controller().selectPreviousTab();
        else
            editor->controller().selectNextTab();
    }
    // The press is consumed even when there is no coordinator, so it does not travel on to the
    // widget or its parents.
    return true;
}

} // namespace quillet
