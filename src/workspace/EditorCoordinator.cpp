/*
 * Keeps the kit's panes and tabs in step with the store's documents: m_maps ties a kit tab to its
 * store record and, once the tab has been shown, to its editor. The constructor restores the
 * layout first and then hooks up the store's callbacks and the notifications. From then on the kit
 * reports user actions through the delegate methods, which update the store and the stored layout,
 * while changes to settings, files and cloud tabs arrive as events. Flags such as m_isAddingTabs
 * and m_isRestoringLayout mark the coordinator's own steps, so that callbacks raised by them are
 * not handled like a user's action.
 */
#include "workspace/EditorCoordinator.h"

#include "editor/highlight/SyntaxHighlightCoordinator.h"
#include "editor/highlight/SyntaxHighlightEngine.h"
#include "editor/theme/SymbolIcons.h"
#include "editor/view/EditorTextView.h"
#include "model/ClipboardService.h"
#include "model/CloudSyncService.h"
#include "model/SettingsStore.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/desktop/Alerts.h"
#include "platform/files/RecentDocuments.h"
#include "platform/files/ScopedFileAccess.h"
#include "platform/files/Workspace.h"
#include "platform/scheduling/Scheduler.h"
#include "platform/spelling/SpellChecker.h"
#include "preview/MarkdownRenderer.h"
#include "workspace/EditorState.h"
#include "workspace/SessionRestorer.h"

#include <QPointer>

namespace quillet {

namespace {

constexpr double kBarBlend = 0.06;
constexpr double kSeparatorBlend = 0.12;

KitConfiguration kitConfiguration()
{
    KitConfiguration configuration;
    configuration.tabBarHeight = EditorCoordinator::kTabBarHeight;
    // A pane whose last tab closes keeps its place in the layout the user made.
    configuration.keepsEmptyPanes = true;
    configuration.iconForName = &SymbolIcons::icon;
    return configuration;
}

// Moves each channel, alpha included, the given share of the way to the other colour: 0.2 towards
// 1.0 at 0.12 gives 0.2 + 0.8 * 0.12 = 0.296. An invalid colour is returned as it is, so an unset
// background stays unset.
QColor blended(const QColor &colour, const QColor &with, double fraction)
{
    if (!colour.isValid())
        return colour;
    const QColor a = colour.toRgb();
    const QColor b = with.toRgb();
    const auto mix = [fraction](double x, double y) { return x + (y - x) * fraction; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

} // namespace

// Hands the shared instances to the other constructor. They are matched to the fields of
// Dependencies by position, so this list has to follow the order of the fields there.
EditorCoordinator::EditorCoordinator()
    : EditorCoordinator({TabStore::shared(), SettingsStore::shared(), NotificationCenter::defaultCenter(),
                         Scheduler::main(), Alerts::shared(), ScopedFileAccess::shared(), CloudSyncService::shared(),
                         ClipboardService::shared(), Workspace::shared(), RecentDocuments::shared(),
                         SyntaxHighlightEngine::shared(), MarkdownRenderer::shared(), SpellChecker::shared()})
{
}

// The QObject base is built before the members, so a guarded pointer to this can already be made
// for the file watch callback. m_cssTheme reads m_settings; members are initialised in the order
// the class declares them, so m_settings has to be declared first.
EditorCoordinator::EditorCoordinator(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_tabStore(dependencies.tabStore)
    , m_settings(dependencies.settings)
    , m_notifications(dependencies.notifications)
    , m_scheduler(dependencies.scheduler)
    , m_alerts(dependencies.alerts)
    , m_fileAccess(dependencies.fileAccess)
    , m_cloudSync(dependencies.cloudSync)
    , m_clipboard(dependencies.clipboard)
    , m_workspace(dependencies.workspace)
    , m_recentDocuments(dependencies.recentDocuments)
    , m_highlightEngine(dependencies.highlightEngine)
    , m_spellChecker(dependencies.spellChecker)
    , m_fileWatches(dependencies.tabStore, dependencies.scheduler,
                    [self = QPointer<EditorCoordinator>(this)](const QUuid &storeID) {
                        if (self)
                            self->runFileChangedAlert(storeID);
                    })
    , m_previewManager(dependencies.markdownRenderer)
    , m_cssTheme(EditorTheme::resolve(m_settings.appearanceOverride()))
{
    requireMainThread("EditorCoordinator");
    m_controller = std::make_unique<KitController>(kitConfiguration());
    // The kit starts without tabs; close whatever it holds before the coordinator listens.
    for (const KitTabID tab : m_controller->allTabIDs())
        m_controller->closeTab(tab);
    // The delegate is set before the layout is restored, so selections and splits made while
    // restoring already reach the methods below; the flags in restoreLayout() account for that.
    m_controller->setDelegate(this);
    applyTabBarColors();
    restoreLayout();
    // Notes the setting that restoreLayout() has just acted on; syncClipboardTab() updates it from
    // here on.
    m_appliedClipboardEnabled = m_settings.clipboardEnabled();
    // From here on the store holds the layout as it changes, so a write after a crash has it.
    m_tabStore.setCurrentLayout(currentLayout());
    m_isTrackingLayout = true;

    // The callbacks below are kept by other objects, so they hold a guarded pointer and do nothing
    // once the coordinator is gone.
    QPointer<EditorCoordinator> self(this);
    // Cursors move with every keystroke and click: they are taken just before each write.
    m_tabStore.setOnWillSaveSession([self] {
        if (self)
            self->saveLayoutState();
    });
    m_tabStore.setOnLanguageDetected([self](const QUuid &id, const QString &language) {
        requireMainThread("EditorCoordinator language detected");
        if (self)
            self->handleLanguageDetected(id, language);
    });
    m_notifications.addObserver(notifications::settingsChanged, this, [this](const Notification &) {
        requireMainThread("EditorCoordinator settingsChanged");
        applySettings();
    });
    m_notifications.addObserver(notifications::editorTextViewFileDrop, this, [this](const Notification &notification) {
        requireMainThread("EditorCoordinator file drop");
        handleFileDrop(notification);
    });
    m_notifications.addObserver(notifications::cloudTabsMerged, this, [this](const Notification &notification) {
        requireMainThread("EditorCoordinator cloud merge");
        handleCloudMerge(notification);
    });
    m_notifications.addObserver(notifications::editorTextViewDidReceiveClick, this, [this](const Notification &notification) {
        requireMainThread("EditorCoordinator click");
        // The sender is the view that was clicked; any other kind of sender is ignored.
        if (auto *view = qobject_cast<EditorTextView *>(const_cast<QObject *>(notification.sender)))
            focusTab(view);
    });
    m_scheduler.after(Seconds(0), this, [this] { startCloudSyncIfEnabled(); });
    // Files that changed while Quillet was not running are asked about once the window is up,
    // as the watcher would have asked.
    if (const QList<QUuid> changedOnDisk = m_tabStore.takeTabsChangedOnDisk(); !changedOnDisk.isEmpty()) {
        m_scheduler.after(Seconds(0), this, [self, changedOnDisk] {
            // The pointer is tested before each alert, not once for the list, because the
            // coordinator may be gone when the task runs or after an earlier alert.
            for (const QUuid &id : changedOnDisk) {
                if (self)
                    self->runFileChangedAlert(id);
            }
        });
    }
}

// Cuts off every source of callbacks set up in the constructor while the members are still whole.
// The kit controller is destroyed with the members after this body, so without clearing its
// delegate it could still call into a coordinator that is partly gone.
EditorCoordinator::~EditorCoordinator()
{
    m_fileWatches.stopAll();
    m_notifications.removeObservers(this);
    m_tabStore.setOnLanguageDetected({});
    m_tabStore.setOnWillSaveSession({});
    m_controller->setDelegate(nullptr);
}

// Null for a tab that has not been shown yet and for the clipboard tab. The map owns the editor,
// so the pointer is good until the tab is dropped.
EditorState *EditorCoordinator::editorState(KitTabID tab) const
{
    return m_maps.editorStates.value(tab).get();
}

// MARK: restoring the layout

void EditorCoordinator::restoreLayout()
{
    const std::optional<QUuid> rememberedID = m_tabStore.selectedTabID();
    const std::optional<LayoutNode> savedLayout = m_tabStore.savedLayout();
    // With m_isRestoringLayout set, handlePaneSplit() returns at once, so splits replayed from the
    // saved layout do not each add a new document. With m_isAddingTabs set, editorForShowing()
    // hands back existing editors but builds none, so a tab selected in passing costs nothing.
    m_isRestoringLayout = savedLayout.has_value();
    m_isAddingTabs = true;
    // Only the tabs in front get an editor now; the others get theirs when first shown, so
    // launching costs the same whatever the number of tabs.
    SessionRestorer restorer(
        *m_controller, m_tabStore, [this](const TabData &tab) { return followNewTab(tab); }, m_scheduler);
    m_maps = restorer.restore();
    m_isRestoringLayout = false;

    if (m_settings.clipboardEnabled()) {
        const QList<KitPaneID> panes = m_controller->panes();
        // The last pane is the fallback. A saved index replaces it if that pane exists: with two
        // panes, index 1 is taken and index 2 is passed over.
        std::optional<KitPaneID> target = panes.isEmpty() ? std::nullopt : std::optional<KitPaneID>(panes.constLast());
        if (savedLayout) {
            if (const std::optional<int> index = savedLayout->clipboardPaneIndex(0); index && *index < panes.size())
                target = panes.at(*index);
        }
        setClipboardTabID(createClipboardTab(target));
    }

    // Selection callbacks while the tabs were built may have moved the store's selection.
    m_tabStore.setSelectedTabID(rememberedID);
    std::optional<KitTabID> toSelect;
    if (rememberedID)
        toSelect = m_maps.tabIDMap.contains(*rememberedID) ? std::optional(m_maps.tabIDMap.value(*rememberedID)) : std::nullopt;
    // When the remembered tab is missing or has no kit tab, the first document of the store is
    // selected instead.
    if (!toSelect && !m_tabStore.tabs().isEmpty()) {
        const QUuid first = m_tabStore.tabs().constFirst().id;
        if (m_maps.tabIDMap.contains(first))
            toSelect = m_maps.tabIDMap.value(first);
    }
    if (toSelect) {
        m_controller->selectTab(*toSelect);
        // Set here as well, so that the next switch saves this tab's cursor whether or not
        // selectTab() raised a callback.
        m_previousPanelryTabID = *toSelect;
    }
    // The flag has to drop before buildShownEditors(), which would otherwise get no editor for any
    // pane. The theme comes last because it is read from an editor, if there is one.
    m_isAddingTabs = false;
    buildShownEditors();
    Q_EMIT editorStatesChanged();
    applyThemeToAllEditors();
}

// Builds at most one editor per pane, for the tab in front. If that is the clipboard tab, which
// has no store record, nothing is built.
void EditorCoordinator::buildShownEditors()
{
    for (const KitPaneID pane : m_controller->panes()) {
        if (const std::optional<KitTab> shown = m_controller->selectedTab(pane))
            editorForShowing(shown->id);
    }
}

// MARK: tabs

std::shared_ptr<EditorState> EditorCoordinator::followNewTab(const TabData &tab)
{
    if (tab.fileURL)
        m_fileWatches.watch(tab.id);
    // No editor is handed back, so the tab starts without one and editorForShowing() builds it
    // later.
    return nullptr;
}

// Gives the editor of a tab, building it on first use. The result is null for a tab without a
// store record, and for one without an editor while tabs are being added, so callers have to test
// it.
EditorState *EditorCoordinator::editorForShowing(KitTabID tab)
{
    if (EditorState *state = editorState(tab); state || m_isAddingTabs)
        return state;
    const auto storeID = m_maps.reverseMap.constFind(tab);
    const TabData *record = storeID == m_maps.reverseMap.cend() ? nullptr : m_tabStore.tab(*storeID);
    if (!record)
        return nullptr;
    std::shared_ptr<EditorState> state = buildEditor(*record);
    // The map takes its share before the plain pointer is returned; otherwise the editor would be
    // destroyed on return.
    m_maps.editorStates.insert(tab, state);
    return state.get();
}

// A live editor knows the current language, so it is asked first; the stored record answers for
// tabs that have not been shown yet, and an empty string means neither was found.
QString EditorCoordinator::languageOf(KitTabID tab) const
{
    if (const EditorState *state = editorState(tab); state && state->highlightCoordinator())
        return state->highlightCoordinator()->language();
    const auto storeID = m_maps.reverseMap.constFind(tab);
    const TabData *record = storeID == m_maps.reverseMap.cend() ? nullptr : m_tabStore.tab(*storeID);
    return record ? record->language : QString();
}

std::shared_ptr<EditorState> EditorCoordinator::buildEditor(const TabData &tab)
{
    auto state = std::make_shared<EditorState>(
        tab, EditorState::Environment{m_settings, m_tabStore, m_notifications, m_highlightEngine, m_scheduler,
                                      m_spellChecker});
    // The callbacks capture the document's id by value and not the record, since the editor can
    // outlive the reference passed in here.
    QPointer<EditorCoordinator> self(this);
    state->textView()->storage().setChangeKeeper([self, id = tab.id](TabText &&text, const TextChange &change) {
        if (self)
            return self->keepTextChange(id, std::move(text), change);
        // Without a coordinator the change is still applied to the text, so the storage gets back
        // the edited version and not the old one.
        text.apply(change);
        return std::move(text);
    });
    state->textView()->onTextChange = [self, id = tab.id](const TabText &text) {
        if (self)
            self->handleTextChange(id, text);
    };
    return state;
}

// Creates the kit tab and its map entries, and gives none if the kit made no tab. While
// m_isAddingTabs is set, even a selected tab gets no editor here.
std::optional<KitTabID> EditorCoordinator::openEditorTab(const TabData &tab, std::optional<KitPaneID> pane, bool select)
{
    const std::optional<KitTabID> kitID = SessionRestorer::openTab(
        *m_controller, m_maps, tab, pane, select, [this](const TabData &record) { return followNewTab(record); });
    if (!kitID)
        return std::nullopt;
    // A tab opened behind others, or one of a batch, waits until it is shown.
    if (select)
        editorForShowing(*kitID);
    Q_EMIT editorStatesChanged();
    return kitID;
}

void EditorCoordinator::dropEditorTab(KitTabID tab)
{
    // The stored title is looked up through the reverse map, so this has to happen before
    // m_maps.remove() deletes that entry.
    if (const auto storeID = m_maps.reverseMap.constFind(tab); storeID != m_maps.reverseMap.cend())
        m_titlesBeforeChange.remove(*storeID);
    if (m_maps.remove(tab))
        Q_EMIT editorStatesChanged();
}

void EditorCoordinator::newTab()
{
    // The cursor is saved first, while the tab being left is still the selected one.
    saveCursorPosition();
    m_tabStore.addNewTab();
    if (m_tabStore.tabs().isEmpty())
        return;
    // The new document is taken to be the last in the list. It is copied because opening its tab
    // runs callbacks that can change the store, which could leave a reference dangling.
    const TabData tab = m_tabStore.tabs().constLast();
    if (const std::optional<KitTabID> kitID = openEditorTab(tab, std::nullopt, true))
        m_controller->selectTab(*kitID);
}

// Fills a pane the user has just split off with a new document, so that it does not start out
// empty.
void EditorCoordinator::handlePaneSplit(KitPaneID newPane)
{
    if (m_isRestoringLayout)
        return;
    m_tabStore.addNewTab();
    if (m_tabStore.tabs().isEmpty())
        return;
    const TabData tab = m_tabStore.tabs().constLast();
    const std::optional<KitTabID> kitID = openEditorTab(tab, newPane, true);
    if (!kitID)
        return;
    m_controller->selectTab(*kitID);
    if (EditorState *state = editorState(*kitID)) {
        // Focus is given in a later task and not during the split. By then the view may be closed
        // or hidden, so it is held by a guarded pointer and takes focus only when it is visible in
        // a window.
        QPointer<EditorTextView> view = state->textView();
        m_scheduler.after(Seconds(0), this, [view] {
            if (view && view->window() && view->isVisible())
                view->setFocus(Qt::OtherFocusReason);
        });
    }
}

void EditorCoordinator::handleTabSelected(const KitTab &tab)
{
    // The cursor of the tab being left is stored before m_previousPanelryTabID moves on. A tab
    // that has no editor yet is passed over, which leaves its stored position untouched.
    if (m_previousPanelryTabID) {
        if (EditorState *previous = editorState(*m_previousPanelryTabID)) {
            if (const auto it = m_maps.reverseMap.constFind(*m_previousPanelryTabID); it != m_maps.reverseMap.cend())
                m_tabStore.setCursorPosition(*it, previous->textView()->selectedRange().location);
        }
    }
    m_previousPanelryTabID = tab.id;
    // A tab shown for the first time since launch gets its editor now.
    if (isTextTab(tab.id) && !editorState(tab.id) && editorForShowing(tab.id))
        Q_EMIT editorStatesChanged();
    // The clipboard tab has no entry in the reverse map, so selecting it leaves the store's
    // selection on the last document.
    if (const auto it = m_maps.reverseMap.constFind(tab.id); it != m_maps.reverseMap.cend())
        m_tabStore.setSelectedTabID(*it);
    if (m_clipboardTabID == tab.id)
        m_notifications.post(notifications::clipboardTabSelected);
}

// MARK: the clipboard tab

std::optional<KitTabID> EditorCoordinator::createClipboardTab(std::optional<KitPaneID> pane)
{
    // The tab is made in the kit alone and gets no entry in m_maps; m_clipboardTabID is what
    // identifies it. The result is none if the kit could not create it.
    KitNewTab clipboard(QStringLiteral("Clipboard"));
    clipboard.icon = QStringLiteral("clipboardIcon");
    clipboard.isClosable = false;
    clipboard.isPinned = true;
    clipboard.pane = pane;
    return m_controller->createTab(clipboard);
}

void EditorCoordinator::setClipboardTabID(const std::optional<KitTabID> &id)
{
    if (id == m_clipboardTabID)
        return;
    m_clipboardTabID = id;
    Q_EMIT clipboardTabIDChanged();
}

// Can be called repeatedly with the same value: a second call to enable keeps the existing tab,
// and a second call to disable returns before closing anything. On disabling, monitoring stops
// before the save, so the save comes after the last recorded clip.
void EditorCoordinator::syncClipboardTab(bool enabled)
{
    m_appliedClipboardEnabled = enabled;
    if (enabled) {
        m_clipboard.startMonitoring();
        if (!m_clipboardTabID)
            setClipboardTabID(createClipboardTab(std::nullopt));
        storeLayoutIfChanged();
        return;
    }
    m_clipboard.stopMonitoring();
    m_clipboard.saveNow();
    if (!m_clipboardTabID)
        return;
    // The flag marks this close as the coordinator's own while the kit's callbacks run. The tab's
    // ID is cleared only afterwards, so those callbacks can still recognise the tab, and the
    // layout is stored once it is gone.
    m_isRemovingClipboardTab = true;
    m_controller->closeTab(*m_clipboardTabID);
    m_isRemovingClipboardTab = false;
    setClipboardTabID(std::nullopt);
    storeLayoutIfChanged();
}

// MARK: focus, colours and sync

void EditorCoordinator::focusTab(EditorTextView *textView)
{
    if (!textView)
        return;
    std::optional<KitTabID> kitID;
    // The maps are keyed by tab, so finding the tab of a view means walking the editors. A view
    // that belongs to none of them changes nothing.
    for (auto it = m_maps.editorStates.cbegin(); it != m_maps.editorStates.cend(); ++it) {
        if (it.value() && it.value()->textView() == textView) {
            kitID = it.key();
            break;
        }
    }
    if (!kitID)
        return;
    const std::optional<KitPaneID> pane = m_controller->paneOf(*kitID);
    // The pane is focused only if it is not focused already, so repeated clicks in one editor do
    // not raise a focus change each time.
    if (pane && m_controller->focusedPane() != *pane)
        m_controller->focusPane(*pane);
}

void EditorCoordinator::applyTabBarColors()
{
    // The bar and separator shift towards white in a dark theme and towards black in a light one.
    // On a white background the channels go from 1.0 to 0.94 for the bar and 0.88 for the
    // separator; on black, from 0 to 0.06 and 0.12.
    const QColor contrast = m_cssTheme.isDark ? QColor(Qt::white) : QColor(Qt::black);
    KitTheme theme = m_controller->theme();
    theme.activeTabBackground = m_cssTheme.background;
    theme.barBackground = blended(m_cssTheme.background, contrast, kBarBlend);
    theme.separator = blended(m_cssTheme.background, contrast, kSeparatorBlend);
    // Titles, close marks and dirty dots in the editor's own text colour, as the sidebar draws
    // its marks, in the light look and the dark alike.
    theme.text = m_cssTheme.foreground;
    m_controller->setTheme(theme);
}

void EditorCoordinator::setCSSTheme(const EditorTheme &theme)
{
    // An equal theme stops here, so applyThemeToAllEditors() can be called freely without
    // redrawing the bars or sending the signal.
    if (theme == m_cssTheme)
        return;
    m_cssTheme = theme;
    // The tab bars take the colours of the theme the editors have now.
    applyTabBarColors();
    Q_EMIT cssThemeChanged();
}

double EditorCoordinator::previewShare() const
{
    return m_settings.markdownPreviewShare();
}

void EditorCoordinator::setPreviewShare(double share)
{
    m_settings.setMarkdownPreviewShare(share);
}

void EditorCoordinator::applyThemeToAllEditors()
{
    if (m_maps.editorStates.isEmpty()) {
        setCSSTheme(EditorTheme::resolve(m_settings.appearanceOverride()));
        return;
    }
    const EditorState *state = m_maps.editorStates.cbegin()->get();
    if (state && state->highlightCoordinator())
        setCSSTheme(state->highlightCoordinator()->theme());
}

void EditorCoordinator::startCloudSyncIfEnabled()
{
    if (m_settings.icloudSync())
        m_cloudSync.start();
}

// The number has no meaning beyond being different from the last one, which tells listeners to
// read the preview again.
void EditorCoordinator::bumpPreviewRevision()
{
    ++m_previewRevision;
    Q_EMIT previewRevisionChanged();
}

// MARK: the kit's delegate

bool EditorCoordinator::shouldCloseTab(const KitTab &tab, KitPaneID)
{
    requireMainThread("EditorCoordinator close veto");
    return confirmTabClose(tab);
}

void EditorCoordinator::tabClosed(KitTabID tab, KitPaneID)
{
    requireMainThread("EditorCoordinator tab closed");
    // The closed tab is cleaned up first, so that both the stored layout and the focused title
    // reflect what is left.
    handleTabClosed(tab);
    storeLayoutIfChanged();
    noteFocusedTabTitle();
}

void EditorCoordinator::tabSelected(const KitTab &tab, KitPaneID)
{
    requireMainThread("EditorCoordinator tab selected");
    handleTabSelected(tab);
    storeLayoutIfChanged();
    noteFocusedTabTitle();
}

void EditorCoordinator::paneFocused(KitPaneID)
{
    noteFocusedTabTitle();
}

QString EditorCoordinator::focusedTabTitle() const
{
    const std::optional<KitTab> tab = focusedTab();
    return tab ? tab->title : QString();
}

// Called after each event that can move the focus or the selection; comparing with the last title
// keeps the signal to real changes. With no focused tab the title is empty.
void EditorCoordinator::noteFocusedTabTitle()
{
    QString title = focusedTabTitle();
    if (title == m_focusedTabTitle)
        return;
    m_focusedTabTitle = std::move(title);
    Q_EMIT focusedTabTitleChanged();
}

void EditorCoordinator::paneSplit(KitPaneID, KitPaneID newPane, KitOrientation)
{
    requireMainThread("EditorCoordinator pane split");
    // The new pane gets its document before the layout is stored, so the stored layout includes
    // both.
    handlePaneSplit(newPane);
    storeLayoutIfChanged();
}

void EditorCoordinator::dividerMoved(KitSplitID, double)
{
    requireMainThread("EditorCoordinator divider moved");
    storeLayoutIfChanged();
}

void EditorCoordinator::tabBarDoubleClicked(KitPaneID)
{
    requireMainThread("EditorCoordinator tab bar double click");
    newTab();
}

QList<KitTabMenuItem> EditorCoordinator::contextMenuItems(const KitTab &tab, KitPaneID)
{
    requireMainThread("EditorCoordinator context menu");
    return tabContextMenu(tab);
}

} // namespace quillet
