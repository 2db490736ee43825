#include "editor/view/NoticeBar.h"

#include "platform/core/Strings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace quillet {

namespace {

// A fixed pair of warning colours rather than the theme's: legible in light and dark windows
// alike, and unmistakably not part of the text.
constexpr QRgb kBackground = 0xfff3cd;
constexpr QRgb kText = 0x4d3a00;
// Parts two bars that show at once, and a bar from the tab bar below it.
constexpr QRgb kEdge = 0xe0c56e;

} // namespace

NoticeBar::NoticeBar(Dismissal dismissal, QWidget *parent)
    : QFrame(parent)
    , m_label(new QLabel(this))
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    // As high as its line, whatever room the window has to share out.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(kBackground));
    colours.setColor(QPalette::WindowText, QColor(kText));
    setPalette(colours);

    // One line whatever the message: a wrapped path of a full disk once filled half the window.
    m_label->setWordWrap(false);
    // Users copy the paths it names.
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setTextFormat(Qt::PlainText);
    // The message never widens the window: it is cut to the width there is.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label->installEventFilter(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 6, 6);
    layout->addWidget(m_label, 1);
    if (dismissal == Dismissal::ByTheUser) {
        m_dismiss = new QPushButton(Strings::text("notice.dismiss"), this);
        layout->addWidget(m_dismiss, 0, Qt::AlignVCenter);
        connect(m_dismiss, &QPushButton::clicked, this, [this] { setMessage(QString()); });
    }
    hide();
}

void NoticeBar::setMessage(const QString &message)
{
    m_message = message;
    setAccessibleDescription(message);
    elide();
    setVisible(!message.isEmpty());
}

void NoticeBar::elide()
{
    // The first line first: a path before the reason once left only the path in sight.
    const QString line = m_message.section(u'\n', 0, 0);
    const QString shown = m_label->fontMetrics().elidedText(line, Qt::ElideRight, m_label->width());
    m_label->setText(shown);
    setToolTip(shown == m_message ? QString() : m_message);
}

bool NoticeBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::Resize)
        elide();
    return QFrame::eventFilter(watched, event);
}

void NoticeBar::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(kEdge));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

QString NoticeBar::message() const
{
    return isHidden() ? QString() : m_message;
}

} // namespace quillet
