#pragma once

#include <QAbstractButton>
#include <QColor>

namespace quillet {

// The button at the end of a tab: a cross that closes a closable tab, drawn as a dot while the
// tab is dirty and the pointer is not over it. A tab that cannot be closed shows only the dot.
class KitTabButton final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int Size = 16;

    explicit KitTabButton(QWidget *parent = nullptr);

    void setMarks(bool isDirty, bool isClosable);
    bool isDirty() const { return m_isDirty; }
    bool isClosable() const { return m_isClosable; }
    void setColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_isDirty = false;
    bool m_isClosable = true;
    bool m_isHovered = false;
    QColor m_color;
};

} // namespace quillet
