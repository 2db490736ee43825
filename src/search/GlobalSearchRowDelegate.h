#pragma once

#include "search/GlobalSearch.h"

#include <QList>
#include <QStyledItemDelegate>
#include <QTextLayout>

namespace quillet {

class GlobalSearchRowModel;

// Draws the rows of the search results: a tab's header with its name and number of matches,
// and a match's excerpt with the matched text in bold. Everything from the user's tabs is drawn
// as plain text: a name or an excerpt that looks like markup ("<b>", "<img src=…>") is shown as
// typed and never interpreted.
class GlobalSearchRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The text of a match row and the formats laid over it.
    struct MatchText
    {
        QString text;
        QList<QTextLayout::FormatRange> formats;
    };

    GlobalSearchRowDelegate(const GlobalSearchRowModel &model, QObject *parent = nullptr);

    // The excerpt as drawn: bold over the highlight when it lies within the excerpt.
    static MatchText matchText(const GlobalSearchMatch &match, const QFont &font);
    // "1 match" or the many-form with the count.
    static QString countText(qsizetype count);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintHeader(QPainter &painter, const QStyleOptionViewItem &option, const GlobalSearchTabResult &result) const;
    void paintMatch(QPainter &painter, const QStyleOptionViewItem &option, const GlobalSearchMatch &match) const;

    const GlobalSearchRowModel &m_model;
};

} // namespace quillet
