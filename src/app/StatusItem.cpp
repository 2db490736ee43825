#include "app/StatusItem.h"

#include "platform/desktop/TintedIcon.h"
#include "platform/portal/SystemAppearance.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <algorithm>

namespace quillet {

namespace {

const QString kImagePath = QStringLiteral(":/icons/menuBar.svg");

// Sizes that trays ask for, at scale 1 and 2; the image's shape is drawn in two colours, so only
// its alpha is taken from the resource.
constexpr int kRenderedSizes[] = {16, 18, 22, 24, 32, 36, 44, 48};

// Near the text colours of dark and light desktop themes, where a panel's own symbols are drawn.
constexpr QRgb kOnDarkPanel = qRgb(0xf2, 0xf2, 0xf2);
constexpr QRgb kOnLightPanel = qRgb(0x2e, 0x34, 0x36);

// The shape in the colour for the panel, ringed in the other one: a desktop's word on its
// panel's look is often wrong (a dark panel in a light theme), and the ring keeps the picture
// readable there. The ring is a pixel wide at tray sizes, two from 32 px.
QPixmap ringedShape(const QIcon &shape, int size, bool panelIsDark)
{
    const int ring = size >= 32 ? 2 : 1;
    const int inner = size - 2 * ring;
    const QPixmap body = TintedIcon::pixmap(shape, inner, StatusItem::imageColor(panelIsDark));
    const QPixmap halo = TintedIcon::pixmap(shape, inner, StatusItem::imageColor(!panelIsDark));
    QPixmap image(size, size);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int dy = -ring; dy <= ring; ++dy) {
        for (int dx = -ring; dx <= ring; ++dx) {
            if (dx != 0 || dy != 0)
                painter.drawPixmap(ring + dx, ring + dy, halo);
        }
    }
    painter.drawPixmap(ring, ring, body);
    return image;
}

} // namespace

StatusItem::StatusItem(MenuFiller fillMenu, SystemAppearance &appearance, QObject *parent)
    : QObject(parent)
    , m_fillMenu(std::move(fillMenu))
    , m_appearance(appearance)
    , m_contextMenu(std::make_unique<QMenu>())
    , m_icon(new QSystemTrayIcon(this))
{
    updateImage();
    connect(&m_appearance, &SystemAppearance::changed, this, &StatusItem::updateImage);
    m_icon->setToolTip(QStringLiteral("Quillet"));
    refillContextMenu();
    connect(m_contextMenu.get(), &QMenu::aboutToShow, this, &StatusItem::refillContextMenu);
    m_icon->setContextMenu(m_contextMenu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT clicked();
    });
}

StatusItem::~StatusItem()
{
    // The tray icon goes first, while the menu it shows still exists.
    delete m_icon;
}

QIcon StatusItem::makeStatusBarImage(bool panelIsDark)
{
    if (!QFile::exists(kImagePath)) {
        QPixmap empty(kImageSize, kImageSize);
        empty.fill(Qt::transparent);
        return QIcon(empty);
    }
    const QIcon shape(kImagePath);
    QIcon image;
    for (const int size : kRenderedSizes)
        image.addPixmap(ringedShape(shape, size, panelIsDark));
    return image;
}

QColor StatusItem::imageColor(bool panelIsDark)
{
    return QColor(panelIsDark ? kOnDarkPanel : kOnLightPanel);
}

bool StatusItem::panelIsDark(bool prefersDark, const QString &currentDesktop)
{
    // GNOME Classic and GNOME Flashback name GNOME too, but their panels follow the theme.
    const QStringList desktops = currentDesktop.split(u':', Qt::SkipEmptyParts);
    const bool gnomeShell = desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive)
                            && std::none_of(desktops.cbegin(), desktops.cend(), [](const QString &desktop) {
                                   return desktop.startsWith(QStringLiteral("GNOME-"), Qt::CaseInsensitive);
                               });
    return prefersDark || gnomeShell;
}

QIcon StatusItem::icon() const
{
    return m_icon->icon();
}

void StatusItem::updateImage()
{
    m_icon->setIcon(makeStatusBarImage(
        panelIsDark(m_appearance.prefersDark(), qEnvironmentVariable("XDG_CURRENT_DESKTOP"))));
}

void StatusItem::setVisible(bool visible)
{
    m_visible = visible;
    // Outside X11 only a StatusNotifierItem host shows the item. Without one, Qt falls back on
    // the X11 tray, which cannot show anything there and only warns that the platform has no
    // signal for an X11 tray appearing.
    if (visible && QGuiApplication::platformName() != u"xcb" && !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_icon->setVisible(visible);
}

bool StatusItem::isVisible() const
{
    return m_visible;
}

QMenu *StatusItem::popUpMenu()
{
    auto *menu = new QMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_fillMenu(*menu);
    const QRect item = m_icon->geometry();
    menu->popup(item.isEmpty() ? QCursor::pos() : item.bottomLeft());
    return menu;
}

void StatusItem::refillContextMenu()
{
    m_contextMenu->clear();
    m_fillMenu(*m_contextMenu);
}

} // namespace quillet
