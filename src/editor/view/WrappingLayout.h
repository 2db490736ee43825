#pragma once

#include <QLayout>
#include <QList>

namespace quillet {

// Lays groups of widgets out in rows, as many groups a row as fit the width: a group that does
// not fit starts the next row, so a narrow bar grows a row rather than squeezing its buttons, and
// a group wider than a whole row is split into its widgets. In each row the growing widgets share
// the width left over; they never get less than their least width while the row has room for it.
// Hidden widgets take no room.
class WrappingLayout final : public QLayout
{
    Q_OBJECT

public:
    explicit WrappingLayout(QWidget *parent = nullptr);
    ~WrappingLayout() override;

    // Widgets that stay side by side; `growing` (one of them, or none) takes the spare width.
    void addGroup(const QList<QWidget *> &widgets, QWidget *growing = nullptr);
    // The next group starts a row of its own.
    void addRowBreak();

    // A group of its own.
    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Entry
    {
        QLayoutItem *item = nullptr;
        int group = 0;
        bool grows = false;
        bool startsRow = false;
    };
    // Places the items in the rectangle (inside the margins), or only measures when not
    // applying; answers the height they take.
    int arrange(const QRect &rect, bool apply) const;
    int itemWidth(const Entry &entry) const;

    QList<Entry> m_entries;
    int m_nextGroup = 0;
    bool m_breakBeforeNext = false;
};

} // namespace quillet
