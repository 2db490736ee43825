#pragma once

#include "clipboard/tab/ClipboardTabView.h"
#include "platform/kit/KitIdentifier.h"
#include "platform/kit/KitSplitter.h"
#include "preview/MarkdownPreviewView.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace quillet {

class EditorContentView;
class EditorCoordinator;

// What one tab of the editor area shows: the clipboard tab's view, the tab's editor, the editor
// with its Markdown preview beside it, or a "Tab not found" notice; nothing for a tab behind
// others whose editor has not been built yet. It follows the coordinator
// (refresh() after the editors, the clipboard tab, the preview or the theme changed) and tracks
// whether its tab is the selected tab of its pane. The preview takes its share of the width
// as split panes do, so it grows with the window; the share is the coordinator's.
class TabContentView final : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { None, NotFound, Clipboard, Editor, EditorWithPreview };

    struct Factories
    {
        MarkdownPreviewViewFactory previewView;
        ClipboardTabViewFactory clipboardView;
    };

    static constexpr int kMinimumSideWidth = 200;

    TabContentView(EditorCoordinator &coordinator, KitTabID tab, KitPaneID pane, const Factories &factories,
                   QWidget *parent = nullptr);
    ~TabContentView() override;

    KitTabID tab() const { return m_tab; }
    Mode mode() const { return m_mode; }
    bool isSelected() const { return m_isSelected; }
    ClipboardTabView *clipboardView() const { return m_clipboardView; }
    MarkdownPreviewView *previewView() const { return m_previewView; }

    void refresh();

protected:
    bool event(QEvent *event) override;

private:
    void showClipboard();
    void showEditor(EditorContentView *editor);
    void showNotFound();
    // A text tab behind others that has not been shown since launch: no editor yet.
    void showNothingYet();
    // Puts the widget into this view's layout as its only visible content.
    void present(QWidget *widget);
    void takeEditorBack();
    void updateSelection();

    QPointer<EditorCoordinator> m_coordinator;
    KitTabID m_tab;
    KitPaneID m_pane;
    Factories m_factories;
    QVBoxLayout *m_layout;
    Mode m_mode = Mode::None;
    bool m_isSelected = false;
    QPointer<QWidget> m_shown;
    QPointer<QLabel> m_notFound;
    QPointer<ClipboardTabView> m_clipboardView;
    QPointer<EditorContentView> m_editor;
    QPointer<KitSplitter> m_splitter;
    QPointer<MarkdownPreviewView> m_previewView;
};

} // namespace quillet
