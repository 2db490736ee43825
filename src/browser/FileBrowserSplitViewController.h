#pragma once

#include "browser/FileBrowserServices.h"

#include <QPointer>
#include <QSplitter>

class QVariantAnimation;

namespace quillet {

class FileBrowserContainerView;

// The editor window's content: the folder sidebar on the left, the editor area on the right.
// The sidebar slides in and out, remembers whether it was shown and how wide it was, and brings
// back the remembered folder when it is shown.
class FileBrowserSplitViewController final : public QSplitter
{
    Q_OBJECT

public:
    static constexpr const char *kSidebarVisibleKey = "fileBrowserSidebarVisible";
    static constexpr const char *kSplitKey = "FileBrowserSplit";
    static constexpr int kMinimumSidebarWidth = 120;
    static constexpr int kMaximumSidebarWidth = 400;
    static constexpr int kMinimumEditorWidth = 320;
    static constexpr int kAnimationMilliseconds = 200;

    FileBrowserSplitViewController(FileBrowserServices services, QWidget *editorView, QWidget *parent = nullptr);
    ~FileBrowserSplitViewController() override;

    FileBrowserContainerView *fileBrowserContainer() const { return m_container; }
    QWidget *editorView() const { return m_editorView; }
    // Whether the sidebar is hidden, or on its way out.
    bool isSidebarCollapsed() const { return m_collapsed; }
    // Whether a slide of the sidebar is under way.
    bool isAnimating() const;

    // Shows a hidden sidebar or hides a shown one, and remembers which.
    void toggleFileBrowser();
    // Lets the user choose a folder; a hidden sidebar is shown once a folder is open.
    void openFolderInSidebar();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setCollapsedAnimated(bool collapsed);
    void finishAnimation();
    int preferredSidebarWidth() const;
    void rememberSidebarWidth();

    FileBrowserServices m_services;
    FileBrowserContainerView *m_container = nullptr;
    QPointer<QWidget> m_editorView;
    QVariantAnimation *m_animation = nullptr;
    bool m_collapsed = true;
    bool m_sized = false;
};

} // namespace quillet
