#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

namespace quillet {

class EditorTextView;

// The narrow strip beside an editor that numbers the logical lines in view. Wrapped
// continuation lines get no number. It follows the text view's scrolling and layout; with
// line numbers hidden it is a 1-pixel strip of its background colour.
class LineNumberGutterView final : public QWidget
{
    Q_OBJECT

public:
    explicit LineNumberGutterView(QWidget *parent = nullptr);

    // Binds the gutter to the text view it numbers; redraws whenever the view scrolls,
    // repaints or changes its text.
    void attach(EditorTextView *textView);
    EditorTextView *textView() const { return m_textView; }

    bool showLineNumbers() const { return m_showLineNumbers; }
    // Shows or hides the numbers and sets the width for the line count.
    void setShowLineNumbers(bool show, int lineCount);
    // The width for a line count: room for at least three digits plus margins.
    static double computeWidth(int lineCount, const QFont &font);
    // The number of pieces of a text split at every "\n": an empty text counts 1, and a final
    // newline adds one more.
    static int lineCount(QStringView text);

    QFont lineFont() const { return m_lineFont; }
    void setLineFont(const QFont &font);
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color);
    QColor bgColor() const { return m_bgColor; }
    void setBgColor(const QColor &color);
    // The text view's font, which the numbers' baselines line up with.
    QFont textFont() const { return m_textFont; }
    void setTextFont(const QFont &font);

    // A number and where its baseline lies, in the gutter's coordinates.
    struct Label
    {
        int number = 0;
        QPointF baseline;
    };
    // The labels a paint would draw.
    QList<Label> visibleLabels() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<EditorTextView> m_textView;
    bool m_showLineNumbers = true;
    QFont m_lineFont;
    QColor m_lineColor;
    QColor m_bgColor;
    QFont m_textFont;
};

} // namespace quillet
