/*
 * Lays the gutter and the text side by side without gaps, ties the gutter to the text and hands it
 * the focus.
 */
#include "editor/EditorContentView.h"

#include "editor/EditorTextView.h"
#include "editor/LineNumberGutterView.h"

#include <QHBoxLayout>

namespace quillet {

EditorContentView::EditorContentView(EditorTextView *textView, LineNumberGutterView *gutterView, QWidget *parent)
    : QWidget(parent)
    , m_textView(textView)
    , m_gutterView(gutterView)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(gutterView);
    // The stretch gives the text the width the gutter leaves.
    layout->addWidget(textView, 1);
    gutterView->attach(textView);
    setFocusProxy(textView);
}

void EditorContentView::setShowLineNumbers(bool show)
{
    // The lines are counted afresh from the whole text.
    if (m_gutterView && m_textView)
        m_gutterView->setShowLineNumbers(show, LineNumberGutterView::lineCount(m_textView->text()));
}

} // namespace quillet
