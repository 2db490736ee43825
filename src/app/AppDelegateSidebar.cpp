// The application delegate's folder sidebar.
#include "app/AppDelegate.h"

#include "browser/FileBrowserContainerView.h"
#include "browser/FileBrowserOutlineView.h"
#include "browser/FileBrowserSplitViewController.h"
#include "browser/FileTreeStore.h"
#include "platform/desktop/Alerts.h"
#include "platform/files/Workspace.h"
#include "workspace/EditorCoordinator.h"

namespace quillet {

// Called by setupEditorWindow(), which hands the returned split to the editor window as its
// content.
QWidget *AppDelegate::makeSidebarSplit(QWidget *editorView)
{
    // Made once and parented to the delegate, not to the split, so the store does not go with the
    // window's content.
    if (!m_fileTreeStore)
        m_fileTreeStore = new FileTreeStore(m_defaults, m_scheduler, Alerts::shared(), nullptr, this);
    auto *split = new FileBrowserSplitViewController(
        FileBrowserServices{*m_fileTreeStore, m_settings, m_notifications, m_systemAppearance, m_defaults,
                            Workspace::shared(), Alerts::shared()},
        editorView);
    split->fileBrowserContainer()->outlineViewController()->onFileSelected = [this](const QUrl &url) {
        if (m_editorCoordinator)
            m_editorCoordinator->openFile(url);
    };
    // A plain pointer to a widget the window owns. It is null until the window is built, so
    // toggleFileBrowser() and openFolderInSidebar() do nothing before then.
    m_fileBrowserSplitVC = split;
    return split;
}

void AppDelegate::toggleFileBrowser()
{
    if (m_fileBrowserSplitVC)
        m_fileBrowserSplitVC->toggleFileBrowser();
}

void AppDelegate::openFolderInSidebar()
{
    if (m_fileBrowserSplitVC)
        m_fileBrowserSplitVC->openFolderInSidebar();
}

} // namespace quillet
