/*
 * Sizes and paints the tabs of a QTabBar from a list of its own, m_tabs, whose order has to match
 * the bar's at every index. Adding, changing and removing a tab therefore update both together.
 * Widths go from title, pin, icon and button through widthFor() into the size hints, and
 * paintTab() later fills the same space from left to right, so the two have to change together.
 * Gestures leave as signals that carry a tab index; closing is left to whoever receives them.
 */
#include "platform/kit/KitTabBar.h"

#include "platform/kit/KitTabButton.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace quillet {

namespace {

// Padding, PinWidth, IconSize, IconGap and ButtonGap serve both widthFor(), which reserves the
// space, and paintTab(), which uses it.
constexpr int Padding = 10;
constexpr int PinWidth = 14;
constexpr int IconSize = 16;
constexpr int IconGap = 6;
constexpr int ButtonGap = 4;
constexpr int AccentHeight = 2;
constexpr int MinimumTabWidth = 60;
constexpr int MaximumTabWidth = 220;
constexpr double InactiveTextOpacity = 0.65;

// Draws an upright pin around the origin, head above and needle below, and lets the rotation tilt
// it so that the needle points to the lower left. save() and restore() keep the caller's
// transform, pen and brush.
void paintPin(QPainter &painter, QPointF centre, const QColor &color)
{
    painter.save();
    painter.translate(centre);
    painter.rotate(45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(-2.5, -6, 5, 4.5), 1, 1);
    painter.drawRect(QRectF(-4, -1.5, 8, 1.5));
    painter.setPen(QPen(color, 1.2));
    painter.drawLine(QPointF(0, 0), QPointF(0, 5));
    painter.restore();
}

// The tab bar's own text, which only lays the tabs out (they are drawn from the title): an "&"
// in a name would make the letter after it an Alt shortcut to the tab.
QString barText(const QString &title)
{
    // "R&D" becomes "R&&D", which QTabBar reads as a plain ampersand.
    QString text = title;
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

KitTabBar::KitTabBar(int height, QWidget *parent)
    : QTabBar(parent)
    , m_height(height)
{
    setDocumentMode(true);
    setDrawBase(false);
    // Tabs keep the width of their size hint instead of stretching over the whole bar.
    setExpanding(false);
    setMovable(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideRight);
    setFocusPolicy(Qt::NoFocus);
    // Qt's scroll arrows take the keyboard focus like any tool button: restoring a session of
    // more tabs than the bar shows then left the keyboard on an arrow instead of in the text.
    for (QToolButton *arrow : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        arrow->setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
}

void KitTabBar::appendTab(const KitTab &tab, const QIcon &icon)
{
    // Added to the list first, because addTab() may ask tabSizeHint() for the new index, which
    // falls back to Qt's own size when the list has no entry.
    m_tabs.append(tab);
    const int index = addTab(icon, barText(tab.title));
    setTabToolTip(index, tab.title);
    updateButton(index);
}

// The index must be that of an existing tab; it is not checked here.
void KitTabBar::setTab(int index, const KitTab &tab, const QIcon &icon)
{
    m_tabs[index] = tab;
    setTabIcon(index, icon);
    setTabToolTip(index, tab.title);
    updateButton(index);
    // Also lays the tabs out again, since the pin mark and the button change a tab's width.
    setTabText(index, barText(tab.title));
}

void KitTabBar::removeTabAt(int index)
{
    if (QWidget *button = tabButton(index, QTabBar::RightSide)) {
        setTabButton(index, QTabBar::RightSide, nullptr);
        // Not deleted at once, since the removal may be running inside this button's own clicked
        // signal.
        button->deleteLater();
    }
    // Goes before the bar's tab, so that a layout made during removeTab() already finds the right
    // entry at each new index.
    m_tabs.removeAt(index);
    removeTab(index);
}

int KitTabBar::indexOf(KitTabID id) const
{
    // A linear search by id; -1 when the bar has no such tab.
    const auto it = std::find_if(m_tabs.cbegin(), m_tabs.cend(), [&](const KitTab &tab) { return tab.id == id; });
    return it == m_tabs.cend() ? -1 : static_cast<int>(it - m_tabs.cbegin());
}

KitTabButton *KitTabBar::buttonAt(int index) const
{
    return qobject_cast<KitTabButton *>(tabButton(index, QTabBar::RightSide));
}

void KitTabBar::setTheme(const KitTheme &resolvedTheme)
{
    m_theme = resolvedTheme;
    for (int i = 0; i < count(); ++i) {
        if (KitTabButton *button = buttonAt(i))
            button->setColor(m_theme.text);
    }
    update();
}

void KitTabBar::setFocusedPane(bool focused)
{
    if (m_isFocusedPane == focused)
        return;
    m_isFocusedPane = focused;
    update();
}

// Brings the button in line with the tab's flags. A tab that is dirty but not closable still needs
// one, to show its dot; a tab that is neither has none, which gives the title more room.
void KitTabBar::updateButton(int index)
{
    const KitTab &tab = m_tabs.at(index);
    KitTabButton *button = buttonAt(index);
    if (!tab.isClosable && !tab.isDirty) {
        if (button) {
            setTabButton(index, QTabBar::RightSide, nullptr);
            button->deleteLater();
        }
        return;
    }
    if (!button) {
        button = new KitTabButton(this);
        // setTheme() only reaches buttons that exist, so a new one takes the current colour here.
        button->setColor(m_theme.text);
        // Looks the index up at the time of the click, because a stored one goes stale: once tab 1
        // is removed, the button made for tab 3 belongs to tab 2.
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            for (int i = 0; i < count(); ++i) {
                if (tabButton(i, QTabBar::RightSide) == button) {
                    Q_EMIT closeRequested(i);
                    return;
                }
            }
        });
        setTabButton(index, QTabBar::RightSide, button);
    }
    button->setMarks(tab.isDirty, tab.isClosable);
}

// The width a tab needs for a title of the given width. A pinned tab with an icon, no button and a
// text of 80 gets 10 + 80 + 2 = 92, then 14 for the pin, 22 for the icon and 10 at the end: 138.
int KitTabBar::widthFor(int index, int textWidth) const
{
    const KitTab &tab = m_tabs.at(index);
    // Two pixels more than the text needs, so rounding never elides a title that fits.
    int width = Padding + textWidth + 2;
    if (tab.isPinned)
        width += PinWidth;
    if (!tabIcon(index).isNull())
        width += IconSize + IconGap;
    if (tabButton(index, QTabBar::RightSide)) {
        // The style places the button this far from the tab's end.
        const int buttonMargin = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this) / 2;
        width += ButtonGap + KitTabButton::Size + buttonMargin;
    } else {
        width += Padding;
    }
    return width;
}

int KitTabBar::textWidth(const QString &text) const
{
    if (const auto it = m_textWidths.constFind(text); it != m_textWidths.cend())
        return *it;
    // Titles change as their tabs' first lines are typed: widths of titles gone are dropped now
    // and then.
    if (m_textWidths.size() > 2 * m_tabs.size() + 16)
        m_textWidths.clear();
    const int width = fontMetrics().horizontalAdvance(text);
    m_textWidths.insert(text, width);
    return width;
}

void KitTabBar::changeEvent(QEvent *event)
{
    // Cleared before the base class lays the tabs out again, which would otherwise use widths of
    // the old font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_textWidths.clear();
    QTabBar::changeEvent(event);
}

QSize KitTabBar::tabSizeHint(int index) const
{
    if (index < 0 || index >= m_tabs.size())
        return QTabBar::tabSizeHint(index);
    // A needed width of 35 becomes 60 and one of 400 becomes 220, where paintTab() elides the
    // title.
    return {std::clamp(widthFor(index, textWidth(m_tabs.at(index).title)), MinimumTabWidth, MaximumTabWidth), m_height};
}

QSize KitTabBar::minimumTabSizeHint(int index) const
{
    if (index < 0 || index >= m_tabs.size())
        return QTabBar::minimumTabSizeHint(index);
    // How far a tab may shrink: room for a very short elided title beside this tab's own pin, icon
    // and button, yet never more than its normal width.
    const int shortest = widthFor(index, textWidth(QStringLiteral("Mm…")));
    return {std::min(tabSizeHint(index).width(), std::max(MinimumTabWidth, shortest)), m_height};
}

void KitTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_theme.barBackground);
    // Painted before the tabs, so the current tab's background goes over the line and joins the
    // tab to the content below.
    painter.fillRect(QRect(0, height() - 1, width(), 1), m_theme.separator);
    for (int i = 0; i < count(); ++i)
        paintTab(painter, i);
}

void KitTabBar::paintTab(QPainter &painter, int index) const
{
    const QRect r = tabRect(index);
    if (!r.isValid())
        return;
    const KitTab &tab = m_tabs.at(index);
    const bool isCurrent = index == currentIndex();
    if (isCurrent)
        painter.fillRect(r, m_theme.activeTabBackground);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height() - 1), m_theme.separator);
    if (isCurrent && m_isFocusedPane)
        painter.fillRect(QRect(r.left(), r.top(), r.width(), AccentHeight), m_theme.accent);

    QColor textColor = m_theme.text;
    // Scales the theme's own alpha, so a text colour that is already translucent gets fainter
    // still.
    if (!isCurrent)
        textColor.setAlphaF(static_cast<float>(textColor.alphaF() * InactiveTextOpacity));
    const int centreY = r.center().y();
    // x moves right past each part drawn, and the title gets what is left between it and the
    // button.
    int x = r.left() + Padding;
    if (tab.isPinned) {
        // Only the tilted pin needs smoothing.
        painter.setRenderHint(QPainter::Antialiasing);
        paintPin(painter, QPointF(x + PinWidth / 2.0 - 2, centreY + 0.5), textColor);
        painter.setRenderHint(QPainter::Antialiasing, false);
        x += PinWidth;
    }
    const QIcon icon = tabIcon(index);
    if (!icon.isNull()) {
        icon.paint(&painter, QRect(x, centreY - IconSize / 2, IconSize, IconSize));
        x += IconSize + IconGap;
    }
    const QWidget *button = tabButton(index, QTabBar::RightSide);
    // Measured from where the style really placed the button; without one, the padding ends the
    // title.
    const int right = button ? button->geometry().left() - ButtonGap : r.right() - Padding;
    // The pin, icon and button can use up a narrow tab, which leaves no room for a title.
    if (right <= x)
        return;
    const QRect textRect(x, r.top(), right - x, r.height());
    painter.setPen(textColor);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(tab.title, Qt::ElideRight, textRect.width()));
}

void KitTabBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        // Remembers the tab for the release, -1 over the empty area. The base class does not see
        // the middle button.
        m_middlePressedIndex = tabAt(event->position().toPoint());
        event->accept();
        return;
    }
    QTabBar::mousePressEvent(event);
}

void KitTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        // Closes only when pressed and released over the same closable tab, like a button.
        const int index = tabAt(event->position().toPoint());
        if (index >= 0 && index == m_middlePressedIndex && m_tabs.at(index).isClosable)
            Q_EMIT closeRequested(index);
        // Forgotten after each release, so a later one cannot match an old press.
        m_middlePressedIndex = -1;
        event->accept();
        return;
    }
    QTabBar::mouseReleaseEvent(event);
}

void KitTabBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on a tab, or with another button, goes to the base class.
    if (event->button() == Qt::LeftButton && tabAt(event->position().toPoint()) < 0) {
        Q_EMIT emptyAreaDoubleClicked();
        event->accept();
        return;
    }
    QTabBar::mouseDoubleClickEvent(event);
}

void KitTabBar::contextMenuEvent(QContextMenuEvent *event)
{
    const int index = tabAt(event->pos());
    if (index < 0) {
        // Left unaccepted over the empty area, so the event goes on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT contextMenuRequested(index, event->globalPos());
}

} // namespace quillet
