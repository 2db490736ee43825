/*
 * Builds a fixed row of icon buttons in the constructor; afterwards the code here repaints the
 * pictures and shows or hides the preview button. Most buttons are actions that AppActions makes
 * for a named command, while the tab switcher is a plain tool button with a menu. Each picture
 * goes through symbolIcon, which paints a shape in the palette's button text colour, so a palette
 * change means painting them all again.
 */
#include "app/EditorToolbar.h"

#include "app/AppActions.h"
#include "editor/theme/SymbolIcons.h"
#include "platform/core/Strings.h"
#include "platform/desktop/TintedIcon.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QSizePolicy>
#include <QToolButton>

namespace quillet {

namespace {

constexpr int kFixedSpace = 8;

// A flexible space takes the spare width of the toolbar, which pushes whatever is added after it
// to the right end; a fixed one is a gap of 8 pixels.
QWidget *makeSpace(QWidget *parent, bool flexible)
{
    auto *space = new QWidget(parent);
    if (flexible)
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        space->setFixedWidth(kFixedSpace);
    return space;
}

} // namespace

EditorToolbar::EditorToolbar(AppActions &actions, QWidget *parent)
    : QToolBar(parent)
    , m_actions(actions)
{
    setObjectName(QStringLiteral("EditorToolbar"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setMovable(false);
    setFloatable(false);
    // The toolbar always shows its default items; there is nothing to switch off.
    setContextMenuPolicy(Qt::PreventContextMenu);

    addButton("fileBrowser", "toggleFileBrowser", "sidebar.left", "toolbar.sidebar", "toolbar.toggle_sidebar");
    addButton("newTab", "newTabAction", "plus", "toolbar.new_tab", "toolbar.new_tab");
    addButton("openFile", "openFileAction", "folder", "toolbar.open", "toolbar.open_file");
    addButton("saveFile", "saveFileAction", "square.and.arrow.down", "toolbar.save", "toolbar.save_file");
    addWidget(makeSpace(this, true));

    // Not made with addButton, since it opens a menu in place of running a command.
    m_tabSwitcher = new QToolButton(this);
    m_tabSwitcher->setObjectName(QStringLiteral("tabSwitcher"));
    m_tabSwitcher->setIcon(symbolIcon(QStringLiteral("list.bullet")));
    m_tabSwitcher->setText(Strings::text("toolbar.tabs"));
    m_tabSwitcher->setToolTip(Strings::text("toolbar.switch_tab"));
    m_tabSwitcher->setPopupMode(QToolButton::InstantPopup);
    auto *tabs = new QMenu(m_tabSwitcher);
    // Filled at each opening, so the list shows the tabs as they are then and needs no upkeep
    // while it is closed.
    connect(tabs, &QMenu::aboutToShow, this, [this, tabs] { m_actions.fillTabsMenu(*tabs); });
    m_tabSwitcher->setMenu(tabs);
    addWidget(m_tabSwitcher);
    addWidget(makeSpace(this, false));

    m_preview = addButton("markdownPreview", "togglePreviewAction", "rectangle.split.2x1", "toolbar.preview",
                          "toolbar.toggle_preview");
    // The start-up sequence shows it when the restored tab is a Markdown tab.
    m_preview->setVisible(false);
    addButton("findReplace", "globalSearchAction", "magnifyingglass", "toolbar.search", "toolbar.search_all_tabs");
}

QAction *EditorToolbar::addButton(const char *identifier, const char *command, const char *symbol,
                                  const char *labelKey, const char *toolTipKey)
{
    QAction *button = m_actions.makeButtonAction(QString::fromLatin1(command), QString::fromLatin1(symbol),
                                                 Strings::text(labelKey), Strings::text(toolTipKey), this);
    button->setObjectName(QString::fromLatin1(identifier));
    // The picture the action came with serves as the shape and is replaced by one in the toolbar's
    // colour.
    button->setIcon(symbolIcon(button->icon()));
    addAction(button);
    return button;
}

void EditorToolbar::updatePreviewItem(bool isMarkdown, bool isPreviewing)
{
    // A hidden button keeps its last picture; the right one is set when the next Markdown tab
    // shows it.
    m_preview->setVisible(isMarkdown);
    if (isMarkdown)
        m_preview->setIcon(symbolIcon(isPreviewing ? QStringLiteral("rectangle.split.2x1.fill")
                                                   : QStringLiteral("rectangle.split.2x1")));
}

QIcon EditorToolbar::symbolIcon(const QIcon &shape) const
{
    // The colour is read at the moment of the call and does not follow the palette later;
    // changeEvent calls this again for that.
    return TintedIcon::icon(shape, palette().color(QPalette::ButtonText), {16, 20, 24, 32, 48});
}

QIcon EditorToolbar::symbolIcon(const QString &symbolName) const
{
    return symbolIcon(SymbolIcons::icon(symbolName));
}

void EditorToolbar::changeEvent(QEvent *event)
{
    QToolBar::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    // Only the shapes of the pictures are kept, so drawing them again in the new colour loses
    // nothing.
    for (QAction *action : actions()) {
        // The spaces and the tab switcher sit in the toolbar as widget actions without a picture,
        // so the loop passes over them.
        if (!action->icon().isNull())
            action->setIcon(symbolIcon(action->icon()));
    }
    // This picture belongs to the button and not to its action, so the loop above does not reach
    // it.
    m_tabSwitcher->setIcon(symbolIcon(m_tabSwitcher->icon()));
}

} // namespace quillet
