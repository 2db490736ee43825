#pragma once

#include "platform/kit/KitTab.h"
#include "platform/kit/KitTheme.h"

#include <QHash>
#include <QList>
#include <QTabBar>

class QPainter;

namespace quillet {

class KitTabButton;

// The tab bar of one pane. It spans the pane's whole width, keeps the KitTab of every tab in
// bar order and draws tabs itself in the kit's theme: icon, title, a pin mark and the
// close/dirty button. It reports gestures as signals and changes nothing about the tabs on its
// own, except the current tab on a click (QTabBar::currentChanged).
class KitTabBar final : public QTabBar
{
    Q_OBJECT

public:
    explicit KitTabBar(int height, QWidget *parent = nullptr);

    void appendTab(const KitTab &tab, const QIcon &icon);
    void setTab(int index, const KitTab &tab, const QIcon &icon);
    void removeTabAt(int index);
    const KitTab &kitTab(int index) const { return m_tabs.at(index); }
    int indexOf(KitTabID id) const;
    // The close/dirty button of a tab, or null when it shows none.
    KitTabButton *buttonAt(int index) const;

    void setTheme(const KitTheme &resolvedTheme);
    // Whether this bar belongs to the focused pane, which marks its selected tab with the accent.
    void setFocusedPane(bool focused);

Q_SIGNALS:
    void closeRequested(int index);
    void contextMenuRequested(int index, const QPoint &globalPosition);
    void emptyAreaDoubleClicked();

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateButton(int index);
    int widthFor(int index, int textWidth) const;
    // The text's width in the bar's font. Qt lays every tab out again for each tab added (and
    // asks each tab's size three times per layout): measuring titles once keeps restoring a
    // hundred tabs from shaping their titles thousands of times.
    int textWidth(const QString &text) const;
    void paintTab(QPainter &painter, int index) const;

    int m_height;
    QList<KitTab> m_tabs;
    KitTheme m_theme;
    bool m_isFocusedPane = false;
    int m_middlePressedIndex = -1;
    // Widths of the texts measured in the current font; emptied when the font changes.
    mutable QHash<QString, int> m_textWidths;
};

} // namespace quillet
