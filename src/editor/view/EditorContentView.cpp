#include "editor/view/EditorContentView.h"

#include "editor/view/EditorTextView.h"
#include "editor/view/LineNumberGutterView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillet {

EditorContentView::EditorContentView(EditorTextView *textView, LineNumberGutterView *gutterView, QWidget *parent)
    : QWidget(parent)
    , m_textView(textView)
    , m_gutterView(gutterView)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(gutterView);
    layout->addWidget(textView, 1);
    column->addLayout(layout, 1);
    // The find bar sits above the numbers and the text alike.
    textView->placeFindBar = [column](QWidget *bar) { column->insertWidget(0, bar); };
    gutterView->attach(textView);
    setFocusProxy(textView);
    // The numbers keep fitting as the text grows past 999 lines, or shrinks back.
    connect(textView, &QPlainTextEdit::blockCountChanged, this, [this](int lines) {
        if (m_gutterView && m_gutterView->showLineNumbers() && digits(lines) != digits(m_widthLineCount))
            setShowLineNumbers(true);
    });
}

int EditorContentView::digits(int lineCount)
{
    return static_cast<int>(QString::number(lineCount).size());
}

void EditorContentView::setShowLineNumbers(bool show)
{
    if (!m_gutterView || !m_textView)
        return;
    // The gutter numbers the lines the view shows: every line break counts, whatever it is.
    m_widthLineCount = m_textView->blockCount();
    m_gutterView->setShowLineNumbers(show, m_widthLineCount);
}

} // namespace quillet
