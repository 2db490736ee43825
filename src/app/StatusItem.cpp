#include "app/StatusItem.h"

#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace quillet {

namespace {

const QString kImagePath = QStringLiteral(":/icons/menuBar.svg");

} // namespace

StatusItem::StatusItem(MenuFiller fillMenu, QObject *parent)
    : QObject(parent)
    , m_fillMenu(std::move(fillMenu))
    , m_contextMenu(std::make_unique<QMenu>())
    , m_icon(new QSystemTrayIcon(makeStatusBarImage(), this))
{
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

QIcon StatusItem::makeStatusBarImage()
{
    if (QFile::exists(kImagePath))
        return QIcon(kImagePath);
    QPixmap empty(kImageSize, kImageSize);
    empty.fill(Qt::transparent);
    return QIcon(empty);
}

void StatusItem::setVisible(bool visible)
{
    m_icon->setVisible(visible);
}

bool StatusItem::isVisible() const
{
    return m_icon->isVisible();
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
