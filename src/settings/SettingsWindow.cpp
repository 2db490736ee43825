#include "settings/SettingsWindow.h"

#include "editor/theme/SymbolIcons.h"
#include "model/SettingsStore.h"
#include "platform/core/Strings.h"
#include "platform/x11/WindowActivation.h"
#include "settings/AppearanceSettingsView.h"
#include "settings/ClipboardSettingsView.h"
#include "settings/EditorSettingsView.h"
#include "settings/GeneralSettingsView.h"
#include "settings/SettingsForm.h"
#include "settings/ShortcutRecorderView.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMargins>
#include <QListWidget>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWindow>

namespace quillet {

namespace {

constexpr int kSidebarPadding = 10;
constexpr int kRowHeight = 30;
constexpr int kRowPadding = 8;
constexpr qreal kCornerRadius = 6;
constexpr qreal kSelectionOpacity = 0.2;

// A sidebar row: icon and title with some air, and the chosen row on a rounded tint of the
// accent colour rather than a full-width bar.
class SidebarRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(0, 1, 0, -1);
        const QPalette &palette = option.palette;
        if (option.state & QStyle::State_Selected) {
            QColor tint = palette.color(QPalette::Highlight);
            tint.setAlphaF(kSelectionOpacity);
            painter->setPen(Qt::NoPen);
            painter->setBrush(tint);
            painter->drawRoundedRect(row, kCornerRadius, kCornerRadius);
        } else if (option.state & QStyle::State_MouseOver) {
            QColor hover = palette.color(QPalette::WindowText);
            hover.setAlphaF(0.06);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            painter->drawRoundedRect(row, kCornerRadius, kCornerRadius);
        }
        QRect content = option.rect.adjusted(kRowPadding, 0, -kRowPadding, 0);
        const QString title = index.data(Qt::DisplayRole).toString();
        // A row too narrow for its title shows its icon alone, in its middle.
        const bool titled = option.rect.width() >= titledRowWidth(QFontMetrics(option.font), title, option.decorationSize);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            const QSize size = option.decorationSize;
            const int left = titled ? content.left() : option.rect.center().x() + 1 - size.width() / 2;
            const QRect iconRect(left, content.center().y() - size.height() / 2, size.width(), size.height());
            icon.paint(painter, iconRect);
            content.setLeft(iconRect.right() + kRowPadding);
        } else if (!titled) {
            // No icon in the desktop's theme: the title's first letter in its place.
            painter->setPen(palette.color(QPalette::WindowText));
            painter->setFont(option.font);
            painter->drawText(option.rect, Qt::AlignCenter, title.left(1));
        }
        if (titled) {
            painter->setPen(palette.color(QPalette::WindowText));
            painter->setFont(option.font);
            painter->drawText(content, Qt::AlignLeft | Qt::AlignVCenter, title);
        }
        painter->restore();
    }

    // The width of a row that shows its icon and its whole title.
    static int titledRowWidth(const QFontMetrics &metrics, const QString &title, QSize iconSize)
    {
        return kRowPadding + iconSize.width() + kRowPadding + metrics.horizontalAdvance(title) + 1 + kRowPadding;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Rows take the list's width, which may be only as wide as an icon.
        return {kRowPadding + option.decorationSize.width() + kRowPadding, kRowHeight};
    }
};

// Lays the page out with the rows that a setting hides now shown too (those of the clipboard
// manager while it is off), so that it is measured at the room it may come to need.
void layOutWhole(QWidget &page)
{
    if (auto *form = page.findChild<SettingsForm *>())
        form->showEveryRow();
    if (QLayout *layout = page.layout())
        layout->activate();
}

// The narrowest width at which the page shows its labels beside their controls.
int sideBySideWidth(QWidget &page)
{
    const auto *form = page.findChild<SettingsForm *>();
    return form ? form->sideBySideWidth() : page.minimumSizeHint().width();
}

// The height the page needs to show whole at the width.
int heightAt(QWidget &page, int width)
{
    const int height = page.hasHeightForWidth() ? page.heightForWidth(width) : page.sizeHint().height();
    return qMax(height, page.minimumSizeHint().height());
}

} // namespace

SettingsWindow::SettingsWindow(const SettingsServices &services, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_services(services)
    , m_sidebarPanel(new QWidget(this))
    , m_divider(new QWidget(this))
    , m_sidebar(new QListWidget(this))
    , m_detail(new QScrollArea(this))
{
    setWindowTitle(Strings::text("settings.title"));
    setObjectName(QStringLiteral("SettingsWindow"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The sidebar sits on the base colour, a shade off the page, as in the desktop's own settings.
    QWidget *sidebar = m_sidebarPanel;
    sidebar->setBackgroundRole(QPalette::Base);
    sidebar->setAutoFillBackground(true);
    auto *sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(kSidebarPadding, kSidebarPadding, kSidebarPadding, kSidebarPadding);
    sidebarLayout->addWidget(m_sidebar);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setIconSize(QSize(16, 16));
    m_sidebar->setSpacing(1);
    m_sidebar->setMouseTracking(true);
    m_sidebar->setItemDelegate(new SidebarRowDelegate(m_sidebar));
    m_sidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebar->viewport()->setAutoFillBackground(false);
    m_sidebar->setAutoFillBackground(false);
    for (const SettingsTabInfo &tab : SettingsTabs::all()) {
        auto *item = new QListWidgetItem(SymbolIcons::icon(QString::fromLatin1(tab.symbolName)), SettingsTabs::title(tab.tab),
                                         m_sidebar);
        item->setData(Qt::UserRole, QString::fromLatin1(tab.rawValue));
    }
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            selectTab(SettingsTabs::all()[static_cast<std::size_t>(row)].tab);
    });

    const QFontMetrics titleMetrics(m_sidebar->font());
    int titleWidth = 0;
    for (const SettingsTabInfo &tab : SettingsTabs::all()) {
        titleWidth = qMax(titleWidth, SidebarRowDelegate::titledRowWidth(titleMetrics, SettingsTabs::title(tab.tab),
                                                                         m_sidebar->iconSize()));
    }
    const int sidebarFrame = 2 * kSidebarPadding + 2 * m_sidebar->spacing();
    m_titledSidebarWidth = sidebarFrame + titleWidth;
    m_iconSidebarWidth = sidebarFrame + kRowPadding + m_sidebar->iconSize().width() + kRowPadding;

    // A plain hairline in the palette's own mid tone, which dark palettes set too.
    QWidget *divider = m_divider;
    divider->setFixedWidth(1);
    divider->setBackgroundRole(QPalette::Mid);
    divider->setAutoFillBackground(true);

    m_detail->setWidgetResizable(true);
    m_detail->setFrameShape(QFrame::NoFrame);
    // A page wider than the window (a longer translation) scrolls rather than being cut.
    m_detail->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    layout->addWidget(sidebar);
    layout->addWidget(divider);
    layout->addWidget(m_detail, 1);

    // At its whole size every page shows whole: as wide as the widest page needs with its labels
    // beside their controls, and as high as the longest page is at that width, its texts
    // wrapped. Every run starts on the General page, which comes last.
    const SettingsTab tabs[] = {SettingsTab::clipboard, SettingsTab::appearance, SettingsTab::editor, SettingsTab::general};
    for (const SettingsTab tab : tabs) {
        selectTab(tab);
        layOutWhole(*page());
        m_pageWidth = qMax(m_pageWidth, sideBySideWidth(*page()));
        m_narrowPageWidth = qMax(m_narrowPageWidth, page()->minimumSizeHint().width());
    }
    int pageHeight = 0;
    for (const SettingsTab tab : tabs) {
        selectTab(tab);
        layOutWhole(*page());
        pageHeight = qMax(pageHeight, heightAt(*page(), m_pageWidth));
    }
    if (auto *form = page()->findChild<SettingsForm *>())
        form->refresh();
    // Room for a vertical scroll bar beside the widest page, so that a page that grows taller
    // later (the desktop's answer about a shortcut) scrolls up and down only, not sideways too.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_detail->verticalScrollBar());
    // Smaller than that (a tile, a short screen), the sidebar gives way and the page scrolls:
    // the minimum is the layout's.
    const int sidebarWidth = qMax(kSidebarWidth, m_titledSidebarWidth);
    m_wholeSize = QSize(sidebarWidth + divider->width() + m_pageWidth + scrollBar, pageHeight).expandedTo(QSize(kWidth, kHeight));
    resize(m_wholeSize);
    fitSidebar(m_wholeSize.width());
}

void SettingsWindow::fitSidebar(int windowWidth)
{
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_detail->verticalScrollBar());
    // What the sidebar and the page share.
    const int room = windowWidth - m_divider->width() - scrollBar;
    const int whole = qMax(kSidebarWidth, m_titledSidebarWidth);
    int width = m_iconSidebarWidth;
    if (room - whole >= m_pageWidth)
        width = whole;
    else if (room - m_titledSidebarWidth >= m_pageWidth)
        width = room - m_pageWidth;
    else if (room - m_titledSidebarWidth >= m_narrowPageWidth)
        width = m_titledSidebarWidth;
    if (m_sidebarPanel->minimumWidth() == width && m_sidebarPanel->maximumWidth() == width)
        return;
    m_sidebarPanel->setFixedWidth(width);
    const bool iconsOnly = sidebarShowsIconsOnly();
    for (int row = 0; row < m_sidebar->count(); ++row) {
        QListWidgetItem *item = m_sidebar->item(row);
        item->setToolTip(iconsOnly ? item->text() : QString());
    }
}

bool SettingsWindow::sidebarShowsIconsOnly() const
{
    return m_sidebarPanel->maximumWidth() < m_titledSidebarWidth;
}

void SettingsWindow::selectTab(SettingsTab tab)
{
    if (tab == m_selectedTab && m_detail->widget())
        return;
    m_selectedTab = tab;
    {
        const QSignalBlocker blocker(m_sidebar);
        m_sidebar->setCurrentRow(static_cast<int>(tab));
    }
    QWidget *page = nullptr;
    switch (tab) {
    case SettingsTab::general:
        page = new GeneralSettingsView(m_services);
        break;
    case SettingsTab::editor:
        page = new EditorSettingsView(m_services.settings);
        break;
    case SettingsTab::appearance:
        page = new AppearanceSettingsView(m_services.settings);
        break;
    case SettingsTab::clipboard:
        page = new ClipboardSettingsView(m_services);
        break;
    }
    page->setObjectName(QString::fromLatin1(SettingsTabs::info(tab).rawValue));
    // The page before goes with its timers and bindings.
    delete m_detail->takeWidget();
    m_detail->setWidget(page);
}

QWidget *SettingsWindow::page() const
{
    return m_detail->widget();
}

void SettingsWindow::present(const QWidget *over)
{
    if (!m_placed && !isVisible()) {
        placeOver(over);
        m_placed = true;
    }
    show();
    raise();
    // The tray menu's click is the user's request, so the window manager lets it come forward.
    if (!WindowActivation::activate(windowHandle()))
        activateWindow();
}

void SettingsWindow::placeOver(const QWidget *over)
{
    const bool overWindow = over && over->isVisible();
    QScreen *screen = overWindow ? over->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins margins = frameMargins(over);
    // No larger than the room on the screen, frame included: a desktop that centres a larger
    // window puts its title bar above the screen's top.
    const QSize room = available.size().shrunkBy(margins).expandedTo(minimumSizeHint());
    resize(m_wholeSize.boundedTo(room).expandedTo(minimumSize()));
    QRect frame(QPoint(), size().grownBy(margins));
    frame.moveCenter(overWindow ? over->frameGeometry().center() : available.center());
    // Kept on the screen, its title bar first.
    frame.moveLeft(qMax(available.left(), qMin(frame.left(), available.right() + 1 - frame.width())));
    frame.moveTop(qMax(available.top(), qMin(frame.top(), available.bottom() + 1 - frame.height())));
    move(frame.topLeft());
}

QMargins SettingsWindow::frameMargins(const QWidget *over) const
{
    // The window manager's frame, as it framed this window before or frames the editor's.
    for (const QWidget *framed : {static_cast<const QWidget *>(this), over}) {
        if (framed && framed->windowHandle() && framed->isVisible()) {
            const QMargins margins = framed->windowHandle()->frameMargins();
            if (!margins.isNull())
                return margins;
        }
    }
    // Not known before the first frame (X11), or drawn by a compositor that does not say
    // (Wayland): room for a title bar of the desktop's font and thin borders.
    const int border = 4;
    return {border, fontMetrics().height() + 2 * kSidebarPadding + border, border, border};
}

void SettingsWindow::syncStatusChanged()
{
    if (auto *general = qobject_cast<GeneralSettingsView *>(page()))
        general->refreshSyncStatus();
}

void SettingsWindow::shortcutBindingsChanged()
{
    for (ShortcutRecorderView *recorder : page()->findChildren<ShortcutRecorderView *>())
        recorder->bindingChanged();
}

void SettingsWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitSidebar(event->size().width());
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    // The user may have removed the autostart entry by hand since.
    m_services.settings.refreshLaunchAtLogin();
    QWidget::showEvent(event);
}

void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    // Only what no control took arrives here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    // Kept for the rest of the run, on the page it shows.
    hide();
    event->ignore();
}

} // namespace quillet
