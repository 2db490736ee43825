#pragma once

#include "clipboard/store/ClipboardEntry.h"
#include "platform/core/Timestamp.h"

#include <QColor>
#include <QFont>
#include <QSize>
#include <QStyledItemDelegate>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillet {

class ClipboardListModel;
class ClipboardThumbnailCache;

// Draws the cards of the clipboard tab's grid: a tinted rounded card with the entry's preview
// (plain text with the search query marked, or the image's thumbnail), and a bottom row with
// the relative time, the shortcut badge of the first nine cards, and, while the pointer is over
// the card, the preview and delete buttons; or the "Copied" badge for a moment after a copy.
// The keyboard selection gets an accent border. Nothing of the entry is ever read as markup.
class ClipboardCardDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // What the view decides for all cards.
    struct Look
    {
        QColor themeBackground;
        bool isDark = false;
        QColor accent;
        QFont previewFont;
        int previewLines = 5;
        QSize cardSize{200, 100};
        QString query;
        std::optional<int> selectedIndex;
        Timestamp now;
        QString imagesDirectory;
    };

    ClipboardCardDelegate(const ClipboardListModel &model, ClipboardThumbnailCache &thumbnails,
                          QObject *parent = nullptr);

    const Look &look() const { return m_look; }
    void setLook(const Look &look) { m_look = look; }
    // Whether an entry's card shows its "Copied" badge now.
    std::function<bool(const QUuid &)> isFlashing;

    // Where the parts of a card lie.
    static QRect deleteButtonRect(const QRect &card);
    static QRect zoomButtonRect(const QRect &card);
    static QRect imageRect(const QRect &card);
    // The card's background: the panel colour tinted towards white (dark) or black (light).
    static QColor cardColor(const QColor &background, bool isDark, bool hovered);
    static QColor secondaryColor(bool isDark);
    // The largest thumbnail decoded for a card; cards show it scaled to fit.
    static QSize thumbnailBound(const QSize &card, qreal devicePixelRatio);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintText(QPainter &painter, const QRect &card, const ClipboardEntry &entry) const;
    void paintImage(QPainter &painter, const QRect &card, const ClipboardEntry &entry, qreal devicePixelRatio) const;
    void paintBottomRow(QPainter &painter, const QRect &card, int row, const ClipboardEntry &entry, bool hovered) const;

    const ClipboardListModel &m_model;
    ClipboardThumbnailCache &m_thumbnails;
    Look m_look;
};

} // namespace quillet
