/*
 * Shows one clipboard entry enlarged in a panel over a darkened backdrop. showEntry stores the
 * entry and fills the parts, layoutPanel places them from panelRect, and showImage fits the
 * picture to its room; the fade-in and each resize go through the same layout. Keys arrive through
 * an event filter on the application, and closing and moving are only reported to callbacks.
 * animateOut removes that filter and nothing here installs it again, so the overlay takes no keys
 * afterwards.
 */
#include "clipboard/tab/ClipboardPreviewOverlay.h"

#include "clipboard/store/ClipboardStore.h"
#include "clipboard/tab/ClipboardCardDelegate.h"
#include "clipboard/tab/ClipboardCardText.h"
#include "clipboard/tab/ClipboardKeyRules.h"
#include "clipboard/tab/ClipboardThumbnailCache.h"
#include "editor/theme/EditorFonts.h"
#include "editor/theme/SymbolIcons.h"
#include "platform/core/Strings.h"
#include "platform/scheduling/Clock.h"
#include "platform/scheduling/Scheduler.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>

namespace quillet {

namespace {

constexpr int kPanelTop = 40;
constexpr int kPanelSide = 32;
constexpr int kPanelBottom = 32;
constexpr int kPanelRadius = 12;
constexpr int kContentMargin = 12;
constexpr int kCloseSize = 20;
constexpr int kCloseMargin = 8;
constexpr int kFooterBottom = 10;
constexpr int kFooterGap = 8;
constexpr int kTextFontSize = 12;
constexpr int kSmallFontSize = 11;
constexpr double kScrimAlpha = 0.45;
constexpr double kStartScale = 0.95;
// Pictures in the preview are decoded up to this size and shown scaled down, never up.
constexpr int kLargestImageSide = 4096;

QColor panelColorFor(const QColor &background, bool isDark)
{
    const QColor base = background.toRgb();
    const QColor towards = isDark ? QColor(Qt::white) : QColor(Qt::black);
    const qreal fraction = isDark ? 0.07 : 0.1;
    return QColor::fromRgbF(base.redF() + (towards.redF() - base.redF()) * fraction,
                            base.greenF() + (towards.greenF() - base.greenF()) * fraction,
                            base.blueF() + (towards.blueF() - base.blueF()) * fraction);
}

QFont smallFont()
{
    QFont font;
    font.setPixelSize(kSmallFontSize);
    return font;
}

// SourceIn keeps the symbol's alpha and replaces its colour, so the shape stays and only the tint
// changes. A symbol without a pixmap gives an empty icon, since there is nothing to paint on.
QIcon tintedIcon(const QString &symbol, const QColor &color, int size)
{
    QPixmap pixmap = SymbolIcons::icon(symbol).pixmap(QSize(size, size), qApp->devicePixelRatio());
    if (pixmap.isNull())
        return {};
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// The dependencies are kept as references and must outlive the overlay.
ClipboardPreviewOverlay::ClipboardPreviewOverlay(Dependencies dependencies, QWidget *parent)
    : QWidget(parent)
    , m_store(dependencies.store)
    , m_scheduler(dependencies.scheduler)
    , m_clock(dependencies.clock)
    , m_thumbnails(dependencies.thumbnails)
{
    setupOverlay();
}

ClipboardPreviewOverlay::~ClipboardPreviewOverlay() = default;

void ClipboardPreviewOverlay::setupOverlay()
{
    setObjectName(QStringLiteral("clipboardPreviewOverlay"));
    setAttribute(Qt::WA_StyledBackground, false);

    m_textView = new QPlainTextEdit(this);
    m_textView->setObjectName(QStringLiteral("clipboardPreviewText"));
    m_textView->setReadOnly(true);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The text view paints no background of its own, so the panel drawn in paintEvent shows
    // through; showEntry makes its base colour transparent for the same reason.
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setAutoFillBackground(false);
    m_textView->setFont(monospacedSystemFont(kTextFontSize));
    m_textView->document()->setDocumentMargin(4);

    m_imageView = new QLabel(this);
    m_imageView->setObjectName(QStringLiteral("clipboardPreviewImage"));
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->hide();
    // The signal's path is not looked at: whichever picture is ready, showImage asks the cache
    // again for the current entry's file and returns if that one is still being decoded.
    connect(&m_thumbnails, &ClipboardThumbnailCache::imageReady, this, [this] { showImage(); });

    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("clipboardPreviewClose"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setToolTip(Strings::text("clipboard.preview.close"));
    m_closeButton->setAccessibleName(Strings::text("clipboard.preview.close"));
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setCursor(Qt::ArrowCursor);
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        if (onDismiss)
            onDismiss();
    });

    m_timestampLabel = new QLabel(this);
    m_timestampLabel->setTextFormat(Qt::PlainText);
    m_timestampLabel->setFont(smallFont());

    m_copyButton = new QPushButton(Strings::text("clipboard.preview.copy"), this);
    m_copyButton->setObjectName(QStringLiteral("clipboardPreviewCopy"));
    m_copyButton->setFont(smallFont());
    m_copyButton->setFocusPolicy(Qt::NoFocus);
    connect(m_copyButton, &QPushButton::clicked, this, [this] { copyClicked(); });

    m_separator = new QWidget(this);
    m_separator->setAutoFillBackground(true);

    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);

    // A filter on the application sees key presses before the focused widget does; the overlay's
    // own key handler would not, as the focus may be elsewhere.
    qApp->installEventFilter(this);
}

QRect ClipboardPreviewOverlay::panelRect() const
{
    const QRect full = rect().adjusted(kPanelSide, kPanelTop, -kPanelSide, -kPanelBottom);
    if (m_scale >= 1.0 || full.isEmpty())
        return full;
    const QSize scaled(qRound(full.width() * m_scale), qRound(full.height() * m_scale));
    QRect panel(QPoint(), scaled);
    panel.moveCenter(full.center());
    return panel;
}

// Builds the footer up from the bottom edge and gives the content what is left above the
// separator. QRect::right() is the last pixel inside, hence the + 1: with a right edge of 767 and
// a button 60 wide, the button starts at 696 and ends at 755, 12 pixels before the edge.
void ClipboardPreviewOverlay::layoutPanel()
{
    const QRect panel = panelRect();
    const QSize copySize = m_copyButton->sizeHint();
    const int footerCentre = panel.bottom() - kFooterBottom - copySize.height() / 2;
    m_copyButton->setGeometry(panel.right() - kContentMargin - copySize.width() + 1, footerCentre - copySize.height() / 2,
                              copySize.width(), copySize.height());
    const QSize timeSize = m_timestampLabel->sizeHint();
    m_timestampLabel->setGeometry(panel.left() + kContentMargin, footerCentre - timeSize.height() / 2,
                                  std::max(0, m_copyButton->x() - panel.left() - 2 * kContentMargin), timeSize.height());
    const int separatorY = m_copyButton->y() - kFooterGap;
    m_separator->setGeometry(panel.left(), separatorY, panel.width(), 1);
    const QRect content(QPoint(panel.left() + kContentMargin, panel.top() + kContentMargin),
                        QPoint(panel.right() - kContentMargin, separatorY - kFooterGap));
    // In a very small overlay the corners can cross; normalized swaps them so that the size does
    // not go negative.
    m_textView->setGeometry(content.normalized());
    m_imageView->setGeometry(content.normalized());
    m_closeButton->setGeometry(panel.right() - kCloseMargin - kCloseSize + 1, panel.top() + kCloseMargin, kCloseSize,
                               kCloseSize);
    m_closeButton->raise();
    showImage();
}

void ClipboardPreviewOverlay::showEntry(const ClipboardEntry &entry, const QColor &background, bool isDark)
{
    // Stored first, because showImage, called below directly and through layoutPanel, reads
    // m_entry.
    m_entry = entry;
    m_isDark = isDark;
    m_panelColor = panelColorFor(background, isDark);
    const QColor secondary = ClipboardCardDelegate::secondaryColor(isDark);
    QPalette secondaryPalette = m_timestampLabel->palette();
    secondaryPalette.setColor(QPalette::WindowText, secondary);
    m_timestampLabel->setPalette(secondaryPalette);
    m_timestampLabel->setText(ClipboardCardText::relativeTime(entry.timestamp, m_clock.now()));
    m_closeButton->setIcon(tintedIcon(QStringLiteral("xmark.circle.fill"), secondary, 14));
    m_closeButton->setIconSize(QSize(14, 14));
    QPalette separatorPalette = m_separator->palette();
    QColor line = isDark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 30);
    separatorPalette.setColor(QPalette::Window, line);
    m_separator->setPalette(separatorPalette);

    if (entry.isImage()) {
        m_textView->hide();
        m_imageView->show();
        // An image without a file keeps the picture shown before.
        if (entry.imageFileName)
            m_imageView->clear();
        showImage();
    } else {
        m_imageView->hide();
        m_textView->show();
        QPalette textPalette = m_textView->palette();
        textPalette.setColor(QPalette::Text, isDark ? Qt::white : Qt::black);
        textPalette.setColor(QPalette::Base, Qt::transparent);
        m_textView->setPalette(textPalette);
        // Plain text: markup in copied content is shown as typed.
        m_textView->setPlainText(entry.text.value_or(QString()));
    }
    layoutPanel();
    update();
}

void ClipboardPreviewOverlay::showImage()
{
    // isHidden tests the label's own flag, so the picture is prepared even before the overlay
    // itself is on the screen.
    if (!m_entry || !m_entry->isImage() || !m_entry->imageFileName || m_imageView->isHidden())
        return;
    const QString path = m_store.imagePath(*m_entry->imageFileName);
    // The bound is the same whatever the overlay's size, so resizing and the frames of the fade-in
    // ask under one cache key and can scale the same decoded picture again.
    const std::optional<QImage> image = m_thumbnails.image(path, QSize(kLargestImageSide, kLargestImageSide));
    if (!image)
        return; // decoding; shown when it is ready
    if (image->isNull()) {
        m_imageView->clear();
        return;
    }
    // Works in device pixels to stay sharp: at a ratio of 2 a label of 400 by 300 has room for 800
    // by 600, so a picture of 1600 by 900 becomes 800 by 450 and appears as 400 by 225.
    const qreal ratio = devicePixelRatioF();
    const QSize area = m_imageView->size() * ratio;
    QImage shown = *image;
    // Scaled down to fit, never up.
    if (shown.width() > area.width() || shown.height() > area.height())
        shown = shown.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(shown);
    pixmap.setDevicePixelRatio(ratio);
    m_imageView->setPixmap(pixmap);
}

void ClipboardPreviewOverlay::copyClicked()
{
    if (!m_entry)
        return;
    // A failed copy leaves the button's text alone, so it does not claim a success.
    if (!m_store.copyToPasteboard(*m_entry))
        return;
    m_copyButton->setText(Strings::text("clipboard.preview.copied"));
    m_scheduler.after(Seconds(kCopiedSeconds), this,
                      [this] { m_copyButton->setText(Strings::text("clipboard.preview.copy")); });
}

// Runs the opacity from one value to the other. easeOut picks the curve and also says that the
// panel grows: a value of 0.5 then gives a scale of 0.975, while the fade-out leaves the scale
// where it is.
void ClipboardPreviewOverlay::animate(double from, double to, double seconds, bool easeOut,
                                      std::function<void()> completion)
{
    // Two animations would fight over the same opacity. One stopped before its end does not emit
    // finished, so its completion is not run.
    if (m_animation)
        m_animation->stop();
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(static_cast<int>(seconds * 1000));
    animation->setEasingCurve(easeOut ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, easeOut](const QVariant &value) {
        const double progress = value.toDouble();
        m_opacity->setOpacity(progress);
        if (easeOut) {
            m_scale = kStartScale + (1.0 - kStartScale) * progress;
            layoutPanel();
        }
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [completion = std::move(completion)] {
        if (completion)
            completion();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ClipboardPreviewOverlay::animateIn()
{
    // The start state is set before the fade begins, so the panel does not flash up at full size.
    m_opacity->setOpacity(0.0);
    m_scale = kStartScale;
    layoutPanel();
    animate(0.0, 1.0, kFadeInSeconds, true, [this] {
        m_scale = 1.0;
        m_opacity->setOpacity(1.0);
        layoutPanel();
    });
}

void ClipboardPreviewOverlay::animateOut(std::function<void()> completion)
{
    // A key typed while it fades belongs to what the user sees next, not to the closed preview.
    qApp->removeEventFilter(this);
    // Starting from the current opacity lets a fade-in that is cut short turn round without a
    // jump. The overlay does not hide or delete itself here; that is left to the completion.
    animate(m_opacity->opacity(), 0.0, kFadeOutSeconds, false, std::move(completion));
}

bool ClipboardPreviewOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !parentWidget() || !isVisible())
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // One key press can pass the filter several times, at the window, the focused widget and its
    // parents, so widgets in between are skipped. Other windows, such as dialogs, keep their keys.
    if (!widget || widget->window() != window() || (!widget->isWindow() && widget != QApplication::focusWidget()))
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (!ClipboardKeyRules::isPreviewKey(key))
        return false;
    // Comes before the test for the typing field, so Escape dismisses the preview while the user
    // is typing too.
    if (key == Qt::Key_Escape) {
        if (onDismiss)
            onDismiss();
        return true;
    }
    // Typing a space or moving the cursor in the search field stays typing.
    if (m_typingField && QApplication::focusWidget() == m_typingField)
        return false;
    if (onNavigate)
        onNavigate(key);
    return true;
}

void ClipboardPreviewOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor scrim(Qt::black);
    scrim.setAlphaF(kScrimAlpha);
    painter.fillRect(rect(), scrim);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(panelRect()), kPanelRadius, kPanelRadius);
    // The panel colour is invalid until showEntry has run; the palette's window colour is used
    // until then.
    painter.fillPath(panel, m_panelColor.isValid() ? m_panelColor : palette().color(QPalette::Window));
}

void ClipboardPreviewOverlay::mousePressEvent(QMouseEvent *event)
{
    if (!panelRect().contains(event->position().toPoint()) && onDismiss)
        onDismiss();
    // Accepted wherever it lands, so the press does not go on to the parent widget.
    event->accept();
}

void ClipboardPreviewOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanel();
}

} // namespace quillet
