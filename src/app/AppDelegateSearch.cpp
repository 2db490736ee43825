/*
 * Toggles the search across tabs over the editor window. The first request makes the controller
 * and sets its callbacks, which read the delegate's tabs, coordinator and menu bar when they run;
 * later requests reuse it.
 */
#include "app/AppDelegate.h"

#include "app/AppActions.h"
#include "app/EditorPanel.h"
#include "app/EditorWindowKeys.h"
#include "model/TabStore.h"
#include "platform/scheduling/Clock.h"
#include "search/GlobalSearchController.h"
#include "workspace/EditorCoordinator.h"

#include <QPointer>

namespace quillet {

void AppDelegate::globalSearchAction()
{
    if (!m_editorWindow)
        return;
    // A hidden window is shown first, because the search is toggled over it. Going through
    // bringEditorWindowForward() also sets m_windowWasVisible, which restoreEditorWindowIfNeeded()
    // checks.
    if (!m_editorWindow->isVisible()) {
        bringEditorWindowForward();
        applyDockPolicy();
    }
    if (!m_globalSearchController) {
        m_globalSearchController = std::make_unique<GlobalSearchController>(m_settings, Clock::system());
        // The tabs as they are at each keystroke, in the store's order.
        m_globalSearchController->tabsProvider = [this] {
            QList<GlobalSearch::Source> sources;
            for (const TabData &tab : m_tabStore().tabs())
                sources.append({tab.id, tab.name, tab.content});
            return sources;
        };
        // The coordinator is looked up at each reveal, and is null when no factory made one; the
        // reveal then does nothing.
        m_globalSearchController->onReveal = [delegate = QPointer<AppDelegate>(this)](const QUuid &tabID, TextRange range) {
            if (delegate && delegate->m_editorCoordinator)
                delegate->m_editorCoordinator->revealTab(tabID, range);
        };
        // The panel takes the keyboard from the editor window, but not its menus and shortcuts.
        m_globalSearchController->onPanelMade = [delegate = QPointer<AppDelegate>(this)](QWidget &panel) {
            if (!delegate || !delegate->m_editorWindow)
                return;
            // Null when the window's layout holds no menu bar; the panel then gets no shortcuts.
            if (QMenuBar *bar = delegate->m_editorWindow->menuBar())
                EditorWindowKeys::lendTo(panel, *bar, delegate->m_actions->shortcutActions());
        };
    }
    m_globalSearchController->toggle(m_editorWindow);
}

} // namespace quillet
