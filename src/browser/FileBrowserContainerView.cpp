/*
 * Builds the sidebar and keeps its header, tree and empty state in step with the store's root
 * folder. The buttons and a dropped folder only ask the store for a change; the display is
 * refreshed when the store calls onTreeChanged, first the tree and then the header and empty
 * state. Theme changes take a separate path: the settings notification and the system appearance
 * both end in applyTheme. The empty state lies over the tree outside any layout, so its position
 * is computed here.
 */
#include "browser/FileBrowserContainerView.h"

#include "browser/FileBrowserOutlineView.h"
#include "browser/FileTreeStore.h"
#include "editor/theme/EditorTheme.h"
#include "model/SettingsStore.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/core/Strings.h"
#include "platform/desktop/TintedIcon.h"
#include "platform/files/FileDrops.h"
#include "platform/portal/SystemAppearance.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int kHeaderHeight = 36;
// The hint wraps within the sidebar, which may be narrower than its text.
constexpr int kHintMargin = 8;

// Prefers the desktop icon theme's picture and falls back to the style's standard one, so the
// button has a picture even where no icon theme is installed.
QToolButton *makeHeaderButton(const QString &iconName, QStyle::StandardPixmap fallback, const QString &tooltip,
                              QWidget *parent)
{
    auto *button = new QToolButton(parent);
    QIcon icon = QIcon::fromTheme(iconName);
    button->setIcon(icon.isNull() ? parent->style()->standardIcon(fallback) : icon);
    button->setAutoRaise(true);
    button->setFixedSize(20, 20);
    button->setToolTip(tooltip);
    return button;
}

} // namespace

FileBrowserContainerView::FileBrowserContainerView(FileBrowserServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("fileBrowserContainer"));
    setAcceptDrops(true);
    // A child widget does not paint its own background by default; this makes it fill itself with
    // the Window colour that applyTheme sets.
    setAutoFillBackground(true);

    m_header = new QWidget(this);
    m_header->setFixedHeight(kHeaderHeight);
    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(8, 0, 4, 0);
    headerLayout->setSpacing(2);
    m_folderLabel = new QLabel(m_header);
    QFont labelFont = m_folderLabel->font();
    labelFont.setPixelSize(11);
    labelFont.setWeight(QFont::DemiBold);
    m_folderLabel->setFont(labelFont);
    // The label never pushes the buttons out: it is shortened in the middle to the room left.
    m_folderLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The header's layout decides the label's width, so the label's own resize event, not the one
    // of this widget, tells when the name must be shortened anew.
    m_folderLabel->installEventFilter(this);
    m_openButton = makeHeaderButton(QStringLiteral("folder-open"), QStyle::SP_DirOpenIcon,
                                    Strings::text("file_browser.open_folder_tooltip"), m_header);
    m_closeButton = makeHeaderButton(QStringLiteral("window-close"), QStyle::SP_DialogCloseButton,
                                     Strings::text("file_browser.close_folder_tooltip"), m_header);
    m_openButton->setObjectName(QStringLiteral("fileBrowserOpenButton"));
    m_closeButton->setObjectName(QStringLiteral("fileBrowserCloseButton"));
    headerLayout->addWidget(m_folderLabel, 1);
    headerLayout->addSpacing(4);
    headerLayout->addWidget(m_openButton);
    headerLayout->addWidget(m_closeButton);
    connect(m_openButton, &QToolButton::clicked, this, &FileBrowserContainerView::openFolderAction);
    connect(m_closeButton, &QToolButton::clicked, this, &FileBrowserContainerView::closeFolderAction);

    // Must be made before onTreeChanged is assigned below. The tree's constructor sets the same
    // callback, and in the other order its listener would win and the header would no longer
    // follow the folder.
    m_outline = new FileBrowserOutlineView(services.store, services.workspace, services.alerts, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_outline, 1);

    // The button and the hint are children but join no layout: they float over the tree, and
    // layOutEmptyState places them.
    m_emptyStateButton = new QPushButton(Strings::text("file_browser.open_folder_button"), this);
    m_emptyStateButton->setObjectName(QStringLiteral("fileBrowserEmptyStateButton"));
    connect(m_emptyStateButton, &QPushButton::clicked, this, &FileBrowserContainerView::openFolderAction);
    m_emptyStateHint = new QLabel(
        Strings::format("file_browser.empty_hint",
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O).toString(QKeySequence::NativeText)),
        this);
    QFont hintFont = m_emptyStateHint->font();
    hintFont.setPixelSize(11);
    m_emptyStateHint->setFont(hintFont);
    m_emptyStateHint->setAlignment(Qt::AlignCenter);
    m_emptyStateHint->setWordWrap(true);
    m_emptyStateButton->hide();
    m_emptyStateHint->hide();

    services.notifications.addObserver(notifications::settingsChanged, this, [this](const Notification &) {
        applyTheme();
    });
    connect(&services.systemAppearance, &SystemAppearance::changed, this, &FileBrowserContainerView::applyTheme);
    // Comes after all child widgets are made, because applyTheme and updateEmptyState use them
    // without checking for null.
    applyTheme();
    updateEmptyState();

    // Replaces the tree's own listener: the header and the empty state follow the tree too.
    services.store.onTreeChanged = [self = QPointer(this)] {
        if (self)
            self->handleTreeChanged();
    };
}

FileBrowserContainerView::~FileBrowserContainerView()
{
    // The store must outlive this widget, as it is written to here. The tree is a child and is
    // deleted only after this body, so the callback is gone before either of them is.
    m_services.store.onTreeChanged = {};
}

void FileBrowserContainerView::applyTheme()
{
    const EditorTheme &theme = EditorTheme::resolve(m_services.settings.appearanceOverride(), m_services.systemAppearance);
    // Starts from the present palette, so roles not set here keep their colours.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.background);
    palette.setColor(QPalette::WindowText, theme.foreground);
    palette.setColor(QPalette::Base, theme.background);
    palette.setColor(QPalette::Text, theme.foreground);
    setPalette(palette);
    QPalette secondary = palette;
    QColor dimmed = theme.foreground;
    dimmed.setAlphaF(0.6f);
    secondary.setColor(QPalette::WindowText, dimmed);
    m_folderLabel->setPalette(secondary);
    m_emptyStateHint->setPalette(secondary);
    // The close mark is a symbol drawn in the text colour: the theme's or the style's picture is
    // black, which a dark sidebar hides.
    m_closeButton->setIcon(TintedIcon::icon(m_closeButton->icon(), theme.foreground));
    m_outline->applyTheme(theme);
}

void FileBrowserContainerView::openFolderAction()
{
    m_services.store.openFolder();
}

void FileBrowserContainerView::closeFolderAction()
{
    m_services.store.closeFolder();
}

// Header and empty state exclude each other: exactly one is shown, depending on whether the store
// has a root. Needed after each change of the root, and once at the start.
void FileBrowserContainerView::updateEmptyState()
{
    const std::optional<QUrl> &root = m_services.store.rootURL();
    m_header->setVisible(root.has_value());
    m_emptyStateButton->setVisible(!root);
    m_emptyStateHint->setVisible(!root);
    // The full name is kept apart from the label, whose text may already be shortened and could
    // not grow back when the sidebar gets wider.
    m_folderName = root ? QFileInfo(root->toLocalFile()).fileName() : QString();
    m_folderLabel->setToolTip(root ? root->toLocalFile() : QString());
    elideFolderName();
    layOutEmptyState();
}

void FileBrowserContainerView::handleTreeChanged()
{
    // Does the work of the tree's own listener, which this widget replaced; without it the rows
    // would not follow the store.
    m_outline->reloadKeepingExpansion();
    updateEmptyState();
}

// Only the first file counts: a drag of a text file followed by a folder is turned down. A link to
// a folder passes, since QFileInfo follows links, and the result is then the link's path, not its
// target's.
std::optional<QString> FileBrowserContainerView::droppedFolder(const QMimeData *mime)
{
    const QList<QUrl> urls = FileDrops::fileURLs(mime);
    if (urls.isEmpty())
        return std::nullopt;
    const QFileInfo first(urls.first().toLocalFile());
    if (!first.exists() || !first.isDir())
        return std::nullopt;
    return first.absoluteFilePath();
}

void FileBrowserContainerView::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag that is not accepted on entering sends no move events, so both go through the same
    // test.
    dragMoveEvent(event);
}

void FileBrowserContainerView::dragMoveEvent(QDragMoveEvent *event)
{
    if (droppedFolder(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void FileBrowserContainerView::dropEvent(QDropEvent *event)
{
    // Tested again at the drop itself, which also yields the path to open.
    const std::optional<QString> folder = droppedFolder(event->mimeData());
    if (!folder) {
        event->ignore();
        return;
    }
    // Reported as a copy even if the source proposed a move, because a source told of a move may
    // delete the folder it gave.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_services.store.setRoot(QUrl::fromLocalFile(*folder));
}

void FileBrowserContainerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutEmptyState();
}

bool FileBrowserContainerView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_folderLabel && event->type() == QEvent::Resize)
        elideFolderName();
    // The event is only observed, never consumed, so the label still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Changing the text here cannot set off another resize: the label's horizontal policy is Ignored,
// so its width does not depend on its text.
void FileBrowserContainerView::elideFolderName()
{
    const int room = std::max(0, m_folderLabel->width());
    m_folderLabel->setText(m_folderLabel->fontMetrics().elidedText(m_folderName, Qt::ElideMiddle, room));
}

// Centres the button slightly above the middle and puts the hint below it. In a sidebar of 200 by
// 400 with a button of 120 by 30, the centre is (99, 199), the button starts at (39, 174), and the
// hint starts at y = 210 with a width of 184.
void FileBrowserContainerView::layOutEmptyState()
{
    const QSize button = m_emptyStateButton->sizeHint();
    const QPoint centre = rect().center();
    m_emptyStateButton->setGeometry(centre.x() - button.width() / 2, centre.y() - 10 - button.height() / 2,
                                    button.width(), button.height());
    // bottom() is the last row inside the button, so 1 leads to the first row below it and 6 is
    // the gap.
    const int hintTop = m_emptyStateButton->geometry().bottom() + 1 + 6;
    // A sidebar narrower than both margins would give a negative width.
    const int hintWidth = std::max(0, width() - 2 * kHintMargin);
    m_emptyStateHint->setGeometry(kHintMargin, hintTop, hintWidth, m_emptyStateHint->heightForWidth(hintWidth));
    // The tree fills the same area, so both must be above it to be seen and clicked.
    m_emptyStateButton->raise();
    m_emptyStateHint->raise();
}

} // namespace quillet
