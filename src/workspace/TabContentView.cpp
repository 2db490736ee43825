#include "workspace/TabContentView.h"

#include "editor/view/EditorContentView.h"
#include "platform/core/Strings.h"
#include "workspace/EditorCoordinator.h"
#include "workspace/EditorState.h"
#include "workspace/PanelryRootView.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace quillet {

TabContentView::TabContentView(EditorCoordinator &coordinator, KitTabID tab, KitPaneID pane, const Factories &factories,
                               QWidget *parent)
    : QWidget(parent)
    , m_coordinator(&coordinator)
    , m_tab(tab)
    , m_pane(pane)
    , m_factories(factories)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    const std::optional<KitTab> selected = coordinator.controller().selectedTab(pane);
    m_isSelected = selected && selected->id == tab;
    refresh();
}

TabContentView::~TabContentView()
{
    // The editor belongs to its editor state, which may outlive this view.
    if (m_editor) {
        m_editor->hide();
        m_editor->setParent(nullptr);
    }
}

void TabContentView::refresh()
{
    if (!m_coordinator)
        return;
    if (m_coordinator->clipboardTabID() == m_tab) {
        showClipboard();
        return;
    }
    // A tab in front gets its editor the first time it is shown; one behind keeps none until then.
    const EditorState *state = m_isSelected ? m_coordinator->editorForShowing(m_tab) : m_coordinator->editorState(m_tab);
    EditorContentView *editor = state ? state->contentView() : nullptr;
    if (editor)
        showEditor(editor);
    else if (m_coordinator->isTextTab(m_tab))
        showNothingYet();
    else
        showNotFound();
}

void TabContentView::showNothingYet()
{
    takeEditorBack();
    if (m_shown && m_shown->parentWidget() == this)
        m_shown->hide();
    m_shown.clear();
    setFocusProxy(nullptr);
    m_mode = Mode::None;
}

void TabContentView::present(QWidget *widget)
{
    if (m_shown && m_shown != widget && m_shown->parentWidget() == this)
        m_shown->hide();
    if (widget->parentWidget() != this || m_layout->indexOf(widget) < 0)
        m_layout->addWidget(widget);
    widget->show();
    m_shown = widget;
    setFocusProxy(widget);
}

void TabContentView::showClipboard()
{
    takeEditorBack();
    if (!m_clipboardView) {
        m_clipboardView = m_factories.clipboardView ? m_factories.clipboardView() : nullptr;
        if (!m_clipboardView)
            m_clipboardView = new ClipboardTabView();
    }
    m_clipboardView->setTheme(m_coordinator->cssTheme());
    m_clipboardView->setSelected(m_isSelected);
    present(m_clipboardView);
    m_mode = Mode::Clipboard;
}

void TabContentView::showEditor(EditorContentView *editor)
{
    const MarkdownPreviewManager &previews = m_coordinator->previewManager();
    const std::optional<QString> html = previews.isPreviewing(m_tab) ? previews.cachedHTML(m_tab) : std::nullopt;
    if (html && !m_previewView && m_factories.previewView)
        m_previewView = m_factories.previewView();
    const bool withPreview = html && m_previewView;

    // Moving the editor between containers takes the keyboard focus from it: give it back.
    QWidget *focused = QApplication::focusWidget();
    const bool hadFocus = focused && (focused == editor || editor->isAncestorOf(focused));
    m_editor = editor;
    if (withPreview) {
        if (!m_splitter) {
            m_splitter = new KitSplitter(KitSplitID::create(), KitOrientation::Horizontal);
            // Kept when the divider is let go: the preferences file is written once a drag.
            connect(m_splitter, &KitSplitter::dividerReleased, this, [this](double editorShare) {
                if (m_coordinator)
                    m_coordinator->setPreviewShare(1.0 - editorShare);
            });
        }
        m_splitter->setSeparatorColor(m_coordinator->controller().theme().separator);
        if (m_splitter->indexOf(editor) != 0)
            m_splitter->insertWidget(0, editor);
        if (m_splitter->indexOf(m_previewView) != 1)
            m_splitter->insertWidget(1, m_previewView);
        editor->setMinimumWidth(kMinimumSideWidth);
        m_previewView->setMinimumWidth(kMinimumSideWidth);
        editor->show();
        m_previewView->show();
        m_previewView->showPage(*html, previews.cachedBaseURL(m_tab), m_coordinator->cssTheme());
        present(m_splitter);
        // After presenting: the splitter shares out only the width it has on screen.
        m_splitter->setFraction(1.0 - m_coordinator->previewShare());
        setFocusProxy(editor);
        m_mode = Mode::EditorWithPreview;
    } else {
        editor->setMinimumWidth(0);
        present(editor);
        m_mode = Mode::Editor;
    }
    if (hadFocus && isVisible())
        editor->setFocus(Qt::OtherFocusReason);
}

void TabContentView::showNotFound()
{
    takeEditorBack();
    if (!m_notFound)
        m_notFound = PanelryRootView::makeNotice(Strings::text("editor.tab_not_found"));
    present(m_notFound);
    m_mode = Mode::NotFound;
}

void TabContentView::takeEditorBack()
{
    // The editor belongs to its state: it leaves this view instead of going with it.
    if (m_editor) {
        m_editor->hide();
        m_editor->setParent(nullptr);
    }
    m_editor.clear();
}

bool TabContentView::event(QEvent *event)
{
    // The pane shows only its selected tab's content: it is shown and hidden as the selection
    // moves, which window changes (showing, minimising) do not count as.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        updateSelection();
    return QWidget::event(event);
}

void TabContentView::updateSelection()
{
    if (!m_coordinator)
        return;
    const std::optional<KitTab> selected = m_coordinator->controller().selectedTab(m_pane);
    const bool isSelected = selected && selected->id == m_tab;
    if (isSelected == m_isSelected)
        return;
    m_isSelected = isSelected;
    if (isSelected && m_mode == Mode::None)
        refresh();
    if (m_clipboardView && m_mode == Mode::Clipboard)
        m_clipboardView->setSelected(isSelected);
    if (isSelected)
        m_coordinator->postMarkdownStateChanged(m_tab);
}

} // namespace quillet
