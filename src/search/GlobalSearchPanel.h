#pragma once

#include <QColor>
#include <QWidget>

namespace quillet {

// The borderless window of the search panel, a tool window of the editor window, with rounded
// corners and a thin border.
class GlobalSearchPanel final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCornerRadius = 12;

    explicit GlobalSearchPanel(QWidget *content);

    void setBorderColor(const QColor &color);
    QColor borderColor() const { return m_borderColor; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_content;
    QColor m_borderColor;
};

} // namespace quillet
