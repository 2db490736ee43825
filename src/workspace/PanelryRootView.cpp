/*
 * Hosts the kit's view and supplies what its panes display through two factories set on the kit's
 * controller. The content factory records each view it makes in m_contents, and the coordinator's
 * change signals lead to refreshContents(), which updates those still alive. A theme change also
 * recolours this widget's palette first.
 */
#include "workspace/PanelryRootView.h"

#include "platform/core/Strings.h"
#include "workspace/EditorCoordinator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr double kSecondaryAlpha = 0.55;

} // namespace

PanelryRootView::PanelryRootView(EditorCoordinator &coordinator, Factories factories, QWidget *parent)
    : QWidget(parent)
    , m_coordinator(&coordinator)
    , m_factories(std::move(factories))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    applyTheme();

    // Both factories are set before the kit's view joins the layout and before focusPane(), which
    // needs the selected tab's content to exist.
    KitController &kit = coordinator.controller();
    kit.setEmptyPaneFactory([](KitPaneID) { return makeNotice(Strings::text("editor.no_open_tabs")); });
    kit.setContentFactory([this](const KitTab &tab, KitPaneID pane) -> QWidget * {
        auto *content = new TabContentView(*m_coordinator, tab.id, pane, m_factories);
        // A content made again for the same tab replaces the earlier entry.
        m_contents.insert(tab.id, content);
        return content;
    });
    layout->addWidget(kit.view());
    // The keyboard starts in the focused pane's selected tab, now that it has its content.
    kit.focusPane(kit.focusedPane());

    connect(&coordinator, &EditorCoordinator::editorStatesChanged, this, &PanelryRootView::refreshContents);
    connect(&coordinator, &EditorCoordinator::clipboardTabIDChanged, this, &PanelryRootView::refreshContents);
    connect(&coordinator, &EditorCoordinator::previewRevisionChanged, this, &PanelryRootView::refreshContents);
    connect(&coordinator, &EditorCoordinator::cssThemeChanged, this, [this] {
        applyTheme();
        refreshContents();
    });
}

// The content factory captures this, so it must not stay in a controller that outlives the view.
// When the coordinator went first, m_coordinator is null and there is nothing to detach.
PanelryRootView::~PanelryRootView()
{
    if (m_coordinator) {
        m_coordinator->controller().setContentFactory({});
        m_coordinator->controller().setEmptyPaneFactory({});
    }
}

TabContentView *PanelryRootView::tabContent(KitTabID tab) const
{
    return m_contents.value(tab);
}

QLabel *PanelryRootView::makeNotice(const QString &text)
{
    // Made without a parent: whoever places the label takes it over.
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return label;
}

void PanelryRootView::refreshContents()
{
    // The map does not own the contents, so a destroyed one reads as null and its entry is dropped
    // during the walk. erase() returns the next position, which is why only the other branch
    // advances.
    for (auto it = m_contents.begin(); it != m_contents.end();) {
        if (TabContentView *content = it.value()) {
            content->refresh();
            ++it;
        } else {
            it = m_contents.erase(it);
        }
    }
}

void PanelryRootView::applyTheme()
{
    // The editor area takes the theme's colours, as a window would take a dark or light look.
    const EditorTheme &theme = m_coordinator->cssTheme();
    // With either colour missing the previous palette stays whole, so text is never drawn in a new
    // colour on an old background.
    if (!theme.background.isValid() || !theme.foreground.isValid())
        return;
    // Starts from the current palette, so roles not set below keep their colours.
    QPalette colours = palette();
    QColor secondary = theme.foreground;
    // Replaces the foreground's own alpha: an opaque black foreground gives black at 0.55 for
    // placeholder text.
    secondary.setAlphaF(kSecondaryAlpha);
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        colours.setColor(role, theme.background);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(role, theme.foreground);
    colours.setColor(QPalette::PlaceholderText, secondary);
    setPalette(colours);
    setAutoFillBackground(true);
}

} // namespace quillet
