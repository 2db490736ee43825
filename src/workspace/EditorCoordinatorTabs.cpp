// The focused tab's commands, closing tabs and the layout handed back to the session.

#include "workspace/EditorCoordinator.h"

#include "editor/view/EditorTextView.h"
#include "platform/core/Strings.h"
#include "platform/desktop/Alerts.h"
#include "workspace/EditorState.h"
#include "workspace/LayoutConversion.h"

#include <algorithm>

namespace quillet {

// The result may be the clipboard tab. Callers that must leave that tab alone compare the id with
// m_clipboardTabID themselves.
std::optional<KitTab> EditorCoordinator::focusedTab() const
{
    return m_controller->selectedTab(m_controller->focusedPane());
}

// Gives all parts or nothing: a tab with a store id and an editor whose text view exists. Callers
// may therefore use state->textView() without another check, as saveCursorPosition does.
std::optional<EditorCoordinator::FocusedText> EditorCoordinator::focusedText() const
{
    const std::optional<KitTab> tab = focusedTab();
    if (!tab)
        return std::nullopt;
    const auto storeID = m_maps.reverseMap.constFind(tab->id);
    EditorState *state = editorState(tab->id);
    if (storeID == m_maps.reverseMap.cend() || !state || !state->textView())
        return std::nullopt;
    return FocusedText{tab->id, *storeID, state};
}

// Keeps only the start of the selection: with 5 characters selected from offset 10, the store gets
// 10. EditorState restores it as a cursor without a selection.
void EditorCoordinator::saveCursorPosition()
{
    if (const std::optional<FocusedText> focused = focusedText())
        m_tabStore.setCursorPosition(focused->storeID, focused->state->textView()->selectedRange().location);
}

// Hands positions and layout to the store but does not schedule a write, unlike
// storeLayoutIfChanged. It also ignores m_isTrackingLayout.
void EditorCoordinator::saveLayoutState()
{
    saveCursorPosition();
    // Every pane shows a tab the user may have typed in, not only the focused one.
    for (auto it = m_maps.reverseMap.cbegin(); it != m_maps.reverseMap.cend(); ++it) {
        // A tab whose editor has not been built is skipped, which leaves the position the store
        // already has for it.
        if (const EditorState *state = editorState(it.key()); state && state->textView())
            m_tabStore.setCursorPosition(it.value(), state->textView()->selectedRange().location);
    }
    m_tabStore.setCurrentLayout(currentLayout());
}

// Built from the controller on each call, not cached, so it reflects the panes at that moment.
std::optional<LayoutNode> EditorCoordinator::currentLayout() const
{
    return LayoutConversion::layoutNode(*m_controller, m_maps.tabIDMap, m_clipboardTabID);
}

void EditorCoordinator::storeLayoutIfChanged()
{
    // While tracking is off, changes to the panes do not replace the stored layout.
    if (!m_isTrackingLayout)
        return;
    std::optional<LayoutNode> layout = currentLayout();
    // Ends calls that changed nothing before they cause a write. Two absent layouts also count as
    // equal.
    if (layout == m_tabStore.currentLayout())
        return;
    m_tabStore.setCurrentLayout(layout);
    // A split, a divider or another tab in front changes no tab, so nothing else asks for a write.
    m_tabStore.scheduleSave();
}

// Needs no editor, unlike focusedText, so it also answers for a tab whose text view does not exist
// yet.
std::optional<QUuid> EditorCoordinator::focusedStoreTabID() const
{
    const std::optional<KitTab> tab = focusedTab();
    if (!tab)
        return std::nullopt;
    const auto it = m_maps.reverseMap.constFind(tab->id);
    return it == m_maps.reverseMap.cend() ? std::nullopt : std::optional<QUuid>(*it);
}

EditorTextView *EditorCoordinator::focusedTextView() const
{
    const std::optional<KitTab> tab = focusedTab();
    if (!tab || tab->id == m_clipboardTabID)
        return nullptr;
    const EditorState *state = editorState(tab->id);
    return state ? state->textView() : nullptr;
}

// The index starts at 0 and skips the clipboard tab. With clipboard, A and B in the bar, 0 selects
// A, 1 selects B and 2 does nothing.
void EditorCoordinator::selectTab(int index)
{
    const KitPaneID pane = m_controller->focusedPane();
    QList<KitTab> tabs = m_controller->tabs(pane);
    tabs.removeIf([this](const KitTab &tab) { return tab.id == m_clipboardTabID; });
    if (index >= 0 && index < tabs.size())
        m_controller->selectTab(tabs.at(index).id);
}

// Lists the tabs of all panes, but marks only the one selected in the focused pane. Without a
// valid focused pane the list is empty.
QList<EditorCoordinator::TabMenuEntry> EditorCoordinator::tabMenuEntries() const
{
    const KitPaneID pane = m_controller->focusedPane();
    if (pane.isNull() || !m_controller->panes().contains(pane))
        return {};
    const std::optional<KitTab> selected = m_controller->selectedTab(pane);
    QList<TabMenuEntry> entries;
    for (const KitTabID tab : m_controller->allTabIDs()) {
        // An id the controller has no record for yields no entry and is left out.
        if (std::optional<TabMenuEntry> entry = tabMenuEntry(tab, selected))
            entries.append(std::move(*entry));
    }
    return entries;
}

std::optional<EditorCoordinator::TabMenuEntry> EditorCoordinator::tabMenuEntry(KitTabID tab,
                                                                              const std::optional<KitTab> &selectedTab) const
{
    const std::optional<KitTab> record = m_controller->tab(tab);
    if (!record)
        return std::nullopt;
    const QString title = tab == m_clipboardTabID ? QStringLiteral("Clipboard") : record->title;
    return TabMenuEntry{tab, title, selectedTab && selectedTab->id == tab};
}

// Selects the tab before asking for its editor, then sets the selection before scrolling, because
// the scroll goes to wherever the cursor is.
void EditorCoordinator::revealTab(const QUuid &storeID, TextRange range)
{
    const auto it = m_maps.tabIDMap.constFind(storeID);
    if (it == m_maps.tabIDMap.cend())
        return;
    const KitTabID kitID = *it;
    m_controller->selectTab(kitID);
    EditorState *state = editorForShowing(kitID);
    EditorTextView *view = state ? state->textView() : nullptr;
    if (!view)
        return;
    // The range may not fit the present text, so both ends are limited. In a text of 100, location
    // 90 with length 30 selects 10 characters; location 120 puts the cursor at 100 and selects
    // nothing.
    const qsizetype length = view->textLength();
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype selected = std::clamp<qsizetype>(range.length, 0, length - location);
    view->setSelectedRange({location, selected});
    view->ensureCursorVisible();
    // A view that is not visible keeps the new selection but does not take the keyboard focus.
    if (view->window() && view->isVisible())
        view->setFocus(Qt::OtherFocusReason);
}

// True means the close may go on, false that the tab must stay. A failed save also answers false,
// so the text is not lost.
bool EditorCoordinator::runSaveChangesAlert(const TabData &tab)
{
    if (!tab.isDirty)
        return true;
    // An untitled tab with no text has nothing to save. An emptied tab that has a file still asks,
    // because its file may hold the former text.
    if (!tab.fileURL && tab.content.isEmpty())
        return true;
    Alerts::Alert alert;
    alert.style = Alerts::Style::Warning;
    alert.messageText = Strings::format("alert.save_changes.title", tab.name);
    alert.informativeText = Strings::text("alert.save_changes.message");
    alert.buttonTitles = {Strings::text("alert.save_changes.save"), Strings::text("alert.save_changes.dont_save"),
                          Strings::text("alert.save_changes.cancel")};
    const QUuid id = tab.id;
    switch (m_alerts.runModal(alert)) {
    case Alerts::kFirstButton:
        // The alert ran an event loop: the store is asked by id, and answers false for a tab
        // that went away meanwhile.
        return m_tabStore.saveFile(id);
    case Alerts::kSecondButton:
        // The changes are given up here: the caller closes the tab without a write.
        return true;
    default:
        return false;
    }
}

// Decides whether a tab may close. The clipboard tab may go only while the coordinator removes it
// itself.
bool EditorCoordinator::confirmTabClose(const KitTab &tab)
{
    if (tab.id == m_clipboardTabID)
        return m_isRemovingClipboardTab;
    // closeFocusedTab has already asked about this tab, and a second alert would repeat the
    // question.
    if (m_isClosingConfirmedTab)
        return true;
    // A tab missing from the maps closes without a question. applyCloudMerge relies on this by
    // dropping the tab before it calls closeTab.
    const auto storeID = m_maps.reverseMap.constFind(tab.id);
    if (storeID == m_maps.reverseMap.cend())
        return true;
    const TabData *record = m_tabStore.tab(*storeID);
    if (!record)
        return true;
    // Passes a copy, since the store may change while the alert runs its event loop.
    return runSaveChangesAlert(TabData(*record));
}

void EditorCoordinator::closeFocusedTab()
{
    const std::optional<KitTab> tab = focusedTab();
    if (!tab || tab->id == m_clipboardTabID)
        return;
    const auto storeID = m_maps.reverseMap.constFind(tab->id);
    if (storeID == m_maps.reverseMap.cend())
        return;
    // Copied out of the map, because an iterator may not survive changes made while the alert is
    // open.
    const QUuid id = *storeID;
    const TabData *record = m_tabStore.tab(id);
    if (!record || !runSaveChangesAlert(TabData(*record)))
        return;
    // The tab may have gone while the alert was open; the kit then closes nothing.
    if (m_maps.tabIDMap.value(id) != tab->id)
        return;
    // Set for this one call only, so confirmTabClose lets this tab through and later closes ask
    // again.
    m_isClosingConfirmedTab = true;
    m_controller->closeTab(tab->id);
    m_isClosingConfirmedTab = false;
}

// Releases what belongs to the tab, then removes it from the store. A tab already dropped from the
// maps stops at the lookup, so a cloud removal does not close it in the store again.
void EditorCoordinator::handleTabClosed(KitTabID tab)
{
    const auto storeID = m_maps.reverseMap.constFind(tab);
    if (storeID == m_maps.reverseMap.cend())
        return;
    // Copied before dropEditorTab takes the tab out of the maps, since the id is still needed for
    // the store.
    const QUuid id = *storeID;
    m_fileWatches.unwatch(id);
    m_previewManager.forgetTab(tab);
    dropEditorTab(tab);
    if (m_previousPanelryTabID == tab)
        m_previousPanelryTabID.reset();
    // The store replaces its last tab when that one was selected. No pane would show the
    // replacement, yet it would be saved and come back at the next launch: with no selection
    // the store lets its last tab go, and the panes show their empty state.
    if (m_tabStore.tabs().size() == 1 && m_tabStore.tabs().constFirst().id == id)
        m_tabStore.setSelectedTabID(std::nullopt);
    // Comes last because the test above has to see the closing tab still in the store's list.
    m_tabStore.closeTab(id);
}

} // namespace quillet
