#pragma once

#include <QIcon>
#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace quillet {

// The tray item: the "menuBar" image, a left click reported as clicked(), and the status menu on
// request. The same rows are also the tray's own context menu, filled afresh each time it
// opens, for trays that show only menus and for a right click. Where the desktop has no tray
// the item stays unseen.
class StatusItem final : public QObject
{
    Q_OBJECT

public:
    using MenuFiller = std::function<void(QMenu &menu)>;

    static constexpr int kImageSize = 18;

    explicit StatusItem(MenuFiller fillMenu, QObject *parent = nullptr);
    ~StatusItem() override;

    // The "menuBar" image, or an empty 18 by 18 image when the resource is missing.
    static QIcon makeStatusBarImage();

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

    MenuFiller m_fillMenu;
    std::unique_ptr<QMenu> m_contextMenu;
    QSystemTrayIcon *m_icon = nullptr;
};

} // namespace quillet
