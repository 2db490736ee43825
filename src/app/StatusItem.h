#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace quillet {

class SystemAppearance;

// The tray item: the "menuBar" image drawn in a colour for the panel's look and ringed in the
// opposite one, so it reads on any panel whatever the desktop says of its look; a left click
// reported as clicked(), and the status menu on request. The same rows are also the tray's own
// context menu, filled afresh each time it opens, for trays that show only menus and for a
// right click. Where the desktop has no tray the item stays unseen.
class StatusItem final : public QObject
{
    Q_OBJECT

public:
    using MenuFiller = std::function<void(QMenu &menu)>;

    static constexpr int kImageSize = 18;

    // The image follows the appearance as it changes.
    StatusItem(MenuFiller fillMenu, SystemAppearance &appearance, QObject *parent = nullptr);
    ~StatusItem() override;

    // The "menuBar" image in the colour for a dark or a light panel, ringed in the other colour,
    // or an empty 18 by 18 image when the resource is missing.
    static QIcon makeStatusBarImage(bool panelIsDark);
    static QColor imageColor(bool panelIsDark);
    // Panels follow the desktop's dark or light preference, except GNOME Shell's top bar, which
    // is dark in both looks. currentDesktop: as in XDG_CURRENT_DESKTOP, names separated by colons.
    static bool panelIsDark(bool prefersDark, const QString &currentDesktop);

    QIcon icon() const;

    // Whether the item is wanted in the tray; a desktop without a tray shows nothing.
    void setVisible(bool visible);
    bool isVisible() const;

    // Builds a new status menu and shows it at the item, or at the mouse pointer where the tray
    // does not tell where the item is. The menu deletes itself once closed.
    QMenu *popUpMenu();

Q_SIGNALS:
    // A left click on the item.
    void clicked();

private:
    void refillContextMenu();
    void updateImage();

    MenuFiller m_fillMenu;
    SystemAppearance &m_appearance;
    std::unique_ptr<QMenu> m_contextMenu;
    QSystemTrayIcon *m_icon = nullptr;
    bool m_visible = false;
};

} // namespace quillet
