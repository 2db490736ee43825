#pragma once

#include "editor/view/EditorTextView.h"
#include "editor/view/LineNumberGutterView.h"

#include <QPointer>
#include <QWidget>

namespace quillet {

// One editor as the editor area shows it: the line-number gutter at the left edge and the text
// view in the rest. The keyboard focus given to it goes to the text view.
class EditorContentView final : public QWidget
{
    Q_OBJECT

public:
    EditorContentView(EditorTextView *textView, LineNumberGutterView *gutterView, QWidget *parent = nullptr);

    EditorTextView *textView() const { return m_textView; }
    LineNumberGutterView *gutterView() const { return m_gutterView; }

    // Shows or hides the numbers; the gutter is as wide as the view's line count needs, and
    // grows or shrinks when the count gains or loses a digit.
    void setShowLineNumbers(bool show);

private:
    static int digits(int lineCount);

    QPointer<EditorTextView> m_textView;
    QPointer<LineNumberGutterView> m_gutterView;
    // The line count the gutter's width was last computed for.
    int m_widthLineCount = 1;
};

} // namespace quillet
