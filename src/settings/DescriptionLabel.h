#pragma once

#include <QLabel>
#include <QStringList>

class QTextLayout;

namespace quillet {

// The smaller explanation under a row of a settings page: a plain text wrapped at the width the
// form gives it, which asks for the height its lines need there (QLabel guesses a width of its
// own for its size hint, and a form sizes rows by the hint, so a one-line text would otherwise
// get the room of two). A short phrase in double quotes, such as a command to type elsewhere
// ("quillet --clipboard"), stays on one line where the line has room for it.
class DescriptionLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit DescriptionLabel(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    // The lines as they are shown at the label's width.
    QStringList shownLines() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Lays the text out at the width; answers the height of its lines.
    qreal layOut(QTextLayout &layout, qreal width) const;
};

} // namespace quillet
