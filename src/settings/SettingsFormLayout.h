#pragma once

#include <QLayout>

#include <vector>

namespace quillet {

// The rows of a settings page: a control with its label, a control without one (in the column of
// the controls), or an item across the page (a section's header, a gap). Where the page is wide
// enough, the labels stand in a column of their own, aligned right, beside their controls; in a
// narrower page each label stands above its control, so that nothing is cut off and the page
// never needs to scroll sideways. The width alone decides, so the height asked for at a width is
// the height of the rows laid out at that width.
class SettingsFormLayout final : public QLayout
{
public:
    explicit SettingsFormLayout(QWidget *parent = nullptr);
    ~SettingsFormLayout() override;

    void setHorizontalSpacing(int spacing);
    void setVerticalSpacing(int spacing);

    // A control and its label; without a label the control stands in the controls' column.
    void addRow(QWidget *label, QWidget *field);
    // A widget across the page.
    void addSpanningRow(QWidget *widget);
    // Shows or hides the row that holds the widget (as its label or its control), both together.
    void setRowVisible(QWidget *widget, bool visible);
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // The narrowest width, margins included, at which the labels stand beside their controls.
    int sideBySideWidth() const;
    bool isSideBySideAt(int width) const;

    // An item added as such (a spacer) goes across the page.
    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    Qt::Orientations expandingDirections() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Row
    {
        QLayoutItem *label = nullptr;
        QLayoutItem *field = nullptr; // or the item across the page
        bool spanning = false;
    };
    // The widths that the shown rows need: of the labels' column, of the controls' column and of
    // the items across the page.
    struct Columns
    {
        int label = 0;
        int field = 0;
        int spanning = 0;
    };

    static bool isShown(const Row &row);
    Columns columns() const;
    int marginsWidth() const;
    // Lays the rows out in the rectangle (margins included) and answers the height they take;
    // moves the items only when `place` is set.
    int arrange(const QRect &rect, bool place) const;

    std::vector<Row> m_rows;
    int m_horizontalSpacing = 12;
    int m_verticalSpacing = 8;
};

} // namespace quillet
