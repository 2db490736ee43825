#pragma once

#include "clipboard/store/ClipboardEntry.h"
#include "platform/scheduling/WorkItem.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace quillet {

class ClipboardStore;
class ClipboardThumbnailCache;
class Clock;
class Scheduler;

// One clipboard entry enlarged over the whole clipboard tab: a dimmed backdrop, and a panel
// with the entry's full text (plain, scrollable and selectable) or its image scaled to fit,
// its relative time, a "Copy" button and a close button. A click on the backdrop closes it.
// While it is open it takes Space, the arrows and Escape before the grid sees them, except that
// Space and the arrows go on to the search field while that has the keyboard, so they type
// and move the cursor there as usual.
class ClipboardPreviewOverlay final : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        ClipboardStore &store;
        Scheduler &scheduler;
        Clock &clock;
        ClipboardThumbnailCache &thumbnails;
    };

    static constexpr double kFadeInSeconds = 0.2;
    static constexpr double kFadeOutSeconds = 0.15;
    static constexpr double kCopiedSeconds = 0.8;

    ClipboardPreviewOverlay(Dependencies dependencies, QWidget *parent);
    ~ClipboardPreviewOverlay() override;

    void showEntry(const ClipboardEntry &entry, const QColor &background, bool isDark);
    const std::optional<ClipboardEntry> &entry() const { return m_entry; }
    void animateIn();
    // Fades out; from now on the keys go where they would without the overlay.
    void animateOut(std::function<void()> completion);

    // The widget whose typing the overlay leaves alone: the search field.
    void setTypingField(QWidget *field) { m_typingField = field; }

    std::function<void()> onDismiss;
    // Space or an arrow key (Qt::Key_*).
    std::function<void(int key)> onNavigate;

    // For tests and the view: the parts.
    QRect panelRect() const;
    QPlainTextEdit *textView() const { return m_textView; }
    QLabel *imageView() const { return m_imageView; }
    QLabel *timestampLabel() const { return m_timestampLabel; }
    QPushButton *copyButton() const { return m_copyButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupOverlay();
    void layoutPanel();
    void showImage();
    void copyClicked();
    void animate(double from, double to, double seconds, bool easeOut, std::function<void()> completion);

    ClipboardStore &m_store;
    Scheduler &m_scheduler;
    Clock &m_clock;
    ClipboardThumbnailCache &m_thumbnails;
    std::optional<ClipboardEntry> m_entry;
    QColor m_panelColor;
    bool m_isDark = false;
    double m_scale = 1.0;
    QPointer<QWidget> m_typingField;
    QPlainTextEdit *m_textView = nullptr;
    QLabel *m_imageView = nullptr;
    QToolButton *m_closeButton = nullptr;
    QLabel *m_timestampLabel = nullptr;
    QPushButton *m_copyButton = nullptr;
    QWidget *m_separator = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace quillet
