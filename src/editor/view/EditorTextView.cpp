#include "editor/view/EditorTextView.h"

#include "editor/view/EditorEditing.h"
#include "editor/view/EditorTextViewDelegate.h"
#include "editor/view/ListHelper.h"
#include "editor/view/SpellCheckHighlighter.h"
#include "editor/view/TextDecorations.h"
#include "model/SettingsStore.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/desktop/AltKeyTyping.h"
#include "platform/files/FileDrops.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillet {

namespace {

// Laid out ahead of the visible text after each change, so the next screenfuls are ready.
constexpr int kLayoutLookahead = 2000;
constexpr qint64 kSlowLayoutNanoseconds = 4'000'000;
constexpr double kBandAlpha = 0.12;
constexpr double kFallbackFontSize = 14;

// Only web and mail addresses are opened from the text; anything else could start a program.
bool isOpenableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

} // namespace

EditorTextView::EditorTextView(QWidget *parent)
    : EditorTextView(SettingsStore::shared(), NotificationCenter::defaultCenter(), parent)
{
}

EditorTextView::EditorTextView(SettingsStore &settings, NotificationCenter &notifications, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_settings(settings)
    , m_notifications(notifications)
{
    auto *document = new QTextDocument(this);
    m_layout = new EditorDocumentLayout(document);
    document->setDocumentLayout(m_layout);
    document->setDocumentMargin(m_inset.height());
    m_layout->setHorizontalMargin(m_inset.width());
    // Until it is painted, see paintEvent.
    m_layout->setDefersLongBlocks(true);
    setDocument(document);
    document->setDefaultFont(font());
    m_storage = std::make_unique<EditorTextStorage>(*document);
    m_editing = std::make_unique<EditorEditing>(*this);

    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_layout->setWrapWidth(viewport()->width());

    // Dragging or clicking a scroll bar is the user's own scrolling.
    for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] { m_revealsCursor = false; });
    connect(this, &QPlainTextEdit::textChanged, this, &EditorTextView::didChangeText);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &EditorTextView::selectionDidChange);
    connect(this, &QPlainTextEdit::selectionChanged, this, &EditorTextView::selectionDidChange);
}

EditorTextView::~EditorTextView()
{
    // The storage listens to the document, which the widget destroys after this body.
    m_storage.reset();
}

void EditorTextView::setText(const TabText &text)
{
    // A long line replacing the text of a view in sight (a reload) is laid out once, at the
    // width left beside the scroll bar it needs, and not again for each step Qt takes in
    // replacing the text.
    const bool holdsLayout = isVisible() && !m_layout->defersLongBlocks() && text.size() > EditorDocumentLayout::kCachedLayoutLength;
    if (holdsLayout)
        m_layout->setDefersLongBlocks(true);
    m_settingText = true;
    m_storage->setText(text, [this](const QString &value) { setPlainText(value); });
    m_settingText = false;
    if (holdsLayout) {
        showScrollBarForLongLines();
        m_layout->setDefersLongBlocks(false);
    }
    updateCurrentLineHighlight();
}

TextRange EditorTextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    const qsizetype start = m_storage->textOffset(cursor.selectionStart());
    const qsizetype end = m_storage->textOffset(cursor.selectionEnd());
    return {start, end - start};
}

void EditorTextView::setSelectedRange(TextRange range)
{
    // Both ends in one walk: in a long text with CR LF lines each walk reads up to the range.
    const QList<int> ends = m_storage->documentPositions({range.location, range.location + range.length});
    selectDocumentRange(ends[0], ends[1]);
}

void EditorTextView::selectDocumentRange(int anchor, int position)
{
    const int last = document()->characterCount() - 1;
    QTextCursor cursor(document());
    cursor.setPosition(qBound(0, anchor, last));
    cursor.setPosition(qBound(0, position, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool EditorTextView::allowsListBehaviour() const
{
    if (!m_delegate)
        return true;
    const auto language = m_delegate->languageID();
    return !language || isProseLanguage(*language);
}

std::optional<QString> EditorTextView::linkAt(int documentPosition) const
{
    const QTextBlock block = document()->findBlock(documentPosition);
    if (!block.isValid())
        return std::nullopt;
    const int offset = documentPosition - block.position();
    for (const auto &range : block.layout()->formats()) {
        if (offset >= range.start && offset < range.start + range.length && range.format.hasProperty(TextDecorations::kLinkURLProperty))
            return range.format.stringProperty(TextDecorations::kLinkURLProperty);
    }
    return std::nullopt;
}

void EditorTextView::setTextContainerInset(QSizeF inset)
{
    if (inset == m_inset)
        return;
    m_inset = inset;
    document()->setDocumentMargin(inset.height());
    m_layout->setHorizontalMargin(inset.width());
    viewport()->update();
}

// MARK: changes and selection

void EditorTextView::didChangeText()
{
    if (m_settingText)
        return;
    if (m_delegate)
        m_delegate->textDidChange(*this);
    Q_EMIT textDidChange();
    ensureLayoutAfterChange();
}

void EditorTextView::ensureLayoutAfterChange()
{
    if (!wrapsLines())
        return;
    QElapsedTimer timer;
    timer.start();
    const auto [first, last] = visibleDocumentRange();
    const int length = document()->characterCount() - 1;
    const int end = qMin(length, last + kLayoutLookahead);
    for (QTextBlock block = document()->findBlock(last); block.isValid() && block.position() <= end; block = block.next())
        m_layout->blockBoundingRect(block);
    if (timer.nsecsElapsed() > kSlowLayoutNanoseconds) {
        qCInfo(lcDiagnostics, "[Perf] didChangeText ensureLayout: %.1fms (range %d-%d of %d)",
               double(timer.nsecsElapsed()) / 1e6, first, end, length);
    }
}

void EditorTextView::selectionDidChange()
{
    if (m_delegate)
        m_delegate->textViewDidChangeSelection(*this);
}

// MARK: the current-line band

std::optional<QRectF> EditorTextView::currentLineRect() const
{
    if (!m_showsBand)
        return std::nullopt;
    const QRectF bounds = viewport()->rect();
    if (document()->characterCount() <= 1) {
        const double height = font().pixelSize() > 0 ? font().pixelSize() : (font().pointSizeF() > 0 ? font().pointSizeF() : kFallbackFontSize);
        const double top = visibleBlockGeometry(document()->firstBlock()).top();
        return QRectF(bounds.left(), top, bounds.width(), height);
    }
    const QTextBlock block = textCursor().block();
    if (!block.isValid() || !block.isVisible())
        return std::nullopt;
    const QRectF geometry = visibleBlockGeometry(block);
    const QTextLayout *layout = block.layout();
    if (layout->lineCount() == 0)
        return std::nullopt;
    // From the first visual line to the last, so a wrapped line is covered on all of them.
    const QTextLine first = layout->lineAt(0);
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    const double top = geometry.top() + first.y();
    return QRectF(bounds.left(), top, bounds.width(), last.y() + last.height() - first.y());
}

void EditorTextView::updateCurrentLineHighlight()
{
    const QRectF old = m_bandRect;
    m_showsBand = m_settings.highlightCurrentLine();
    const auto band = currentLineRect();
    m_bandRect = band.value_or(QRectF());
    if (old != m_bandRect) {
        viewport()->update(old.toAlignedRect());
        viewport()->update(m_bandRect.toAlignedRect());
    }
}

void EditorTextView::paintEvent(QPaintEvent *event)
{
    // A view not painted since it was first shown has laid out no long line: until now its
    // text, font, tab width and size were still being set, and each would have laid a line of
    // megabytes out again, a second each time. It is laid out here once, at the size shown.
    if (m_layout->defersLongBlocks()) {
        m_layout->setDefersLongBlocks(false);
        if (std::exchange(m_revealsCursorWhenPainted, false) || m_revealsCursor)
            ensureCursorVisible();
    }
    if (const auto band = currentLineRect()) {
        m_bandRect = *band;
        QColor colour = palette().color(QPalette::Highlight);
        colour.setAlphaF(kBandAlpha);
        QPainter painter(viewport());
        painter.fillRect(*band, colour);
    }
    QPlainTextEdit::paintEvent(event);
}

void EditorTextView::showScrollBarForLongLines()
{
    // A long line wrapped at the view's width is taller than the view, so the scroll bar it needs
    // is shown before the line is laid out: else it would be laid out at the full width, then
    // again at the width left beside the bar.
    QScrollBar *bar = verticalScrollBar();
    if (!wrapsLines() || bar->isVisible() || verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
        return;
    const double width = qMax(1, viewport()->width());
    const double lineHeight = QFontMetricsF(document()->defaultFont()).lineSpacing();
    constexpr int kBlocksLookedAt = 1000;
    int looked = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid() && looked < kBlocksLookedAt; block = block.next(), ++looked) {
        if (block.length() <= EditorDocumentLayout::kCachedLayoutLength)
            continue;
        // A pixel a character at least.
        if (std::floor(block.length() / width) * lineHeight > 2.0 * viewport()->height()) {
            // The scroll area would place its bars in a later turn; the view takes its new width
            // now.
            bar->setRange(0, 1);
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(this, &request);
            return;
        }
    }
}

QRectF EditorTextView::visibleBlockGeometry(const QTextBlock &block) const
{
    return blockBoundingGeometry(block).translated(contentOffset());
}

std::pair<int, int> EditorTextView::visibleDocumentRange() const
{
    QTextBlock block = firstVisibleBlock();
    const int first = block.isValid() ? block.position() : 0;
    int last = first;
    const double height = viewport()->height();
    for (; block.isValid(); block = block.next()) {
        const QRectF geometry = visibleBlockGeometry(block);
        if (geometry.top() > height)
            break;
        last = block.position() + block.length() - 1;
    }
    return {first, last};
}

// MARK: soft wrap and scrolling

void EditorTextView::applyWordWrap(bool wrap)
{
    if (wrap == wrapsLines())
        return;
    const QTextBlock top = firstVisibleBlock();
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    horizontalScrollBar()->setValue(0);
    if (top.isValid())
        verticalScrollBar()->setValue(top.firstLineNumber());
    viewport()->update();
}

void EditorTextView::scrollPageDown()
{
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    moveInsertionPointToFirstVisibleLine();
}

void EditorTextView::scrollPageUp()
{
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    moveInsertionPointToFirstVisibleLine();
}

void EditorTextView::moveInsertionPointToFirstVisibleLine()
{
    horizontalScrollBar()->setValue(0);
    const int hit = insertionIndexAt(QPoint(0, 0));
    const QTextBlock block = document()->findBlock(hit);
    const QTextLine line = block.layout()->lineForTextPosition(hit - block.position());
    const int start = block.position() + (line.isValid() ? line.textStart() : 0);
    selectDocumentRange(start, start);
}

void EditorTextView::revealCursorOnceLaidOut()
{
    m_revealsCursor = true;
    ensureCursorVisible();
}

void EditorTextView::resizeEvent(QResizeEvent *event)
{
    // Our layout lays the text out again at the viewport's new width, dropping the lines of the
    // blocks only. The plain-text view's own relayout would give every block a layout object
    // (some 300 bytes a line, more than the text itself takes) that stays for good, so the view
    // is told of the new height alone.
    m_layout->setWrapWidth(viewport()->width());
    QResizeEvent sameWidth(event->size(), QSize(event->size().width(), event->oldSize().height()));
    QPlainTextEdit::resizeEvent(&sameWidth);
    if (m_revealsCursor)
        ensureCursorVisible();
    updateCurrentLineHighlight();
    placeFindBarOverText();
}

void EditorTextView::showEvent(QShowEvent *event)
{
    // Shown again, the view lays its lines out as they are asked for, so that the insertion
    // point or a selection can be scrolled to at once. When first shown, its size is still
    // changing until it is painted; the plain-text view shows the insertion point then, which
    // cannot be done before a long line is laid out.
    if (m_shown)
        m_layout->setDefersLongBlocks(false);
    else
        m_revealsCursorWhenPainted = m_layout->defersLongBlocks();
    m_shown = true;
    QPlainTextEdit::showEvent(event);
    if (m_revealsCursor)
        ensureCursorVisible();
}

void EditorTextView::hideEvent(QHideEvent *event)
{
    m_layout->setDefersLongBlocks(true);
    QPlainTextEdit::hideEvent(event);
}

void EditorTextView::wheelEvent(QWheelEvent *event)
{
    m_revealsCursor = false;
    QPlainTextEdit::wheelEvent(event);
}

// MARK: commands

void EditorTextView::toggleChecklist() { m_editing->toggleChecklist(); }
void EditorTextView::moveSelectedLines(bool down) { m_editing->moveSelectedLines(down); }
void EditorTextView::indentCurrentLine() { m_editing->indentCurrentLine(); }
void EditorTextView::indentSelectedLines() { m_editing->indentSelectedLines(); }
void EditorTextView::outdentCurrentLine() { m_editing->outdentCurrentLine(); }
void EditorTextView::outdentSelectedLines() { m_editing->outdentSelectedLines(); }
void EditorTextView::duplicateLines() { m_editing->duplicateLines(); }
void EditorTextView::toggleCurrentCheckbox() { m_editing->toggleCurrentCheckbox(); }

// MARK: keys

void EditorTextView::keyPressEvent(QKeyEvent *event)
{
    m_revealsCursor = false;
    if (event->matches(QKeySequence::MoveToNextPage)) {
        scrollPageDown();
        return;
    }
    if (event->matches(QKeySequence::MoveToPreviousPage)) {
        scrollPageUp();
        return;
    }
    if (m_editing->handleKeyPress(*event)) {
        event->accept();
        ensureCursorVisible();
        return;
    }
    // An Alt combination that no command took is not typing: it goes on, unused.
    if (AltKeyTyping::isAltCombination(*event)) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void EditorTextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_editing->handleInputMethod(*event)) {
        event->accept();
        ensureCursorVisible();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

// MARK: mouse

int EditorTextView::insertionIndexAt(const QPoint &viewportPoint) const
{
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid())
        return 0;
    // The block under the point, or the last one when the point lies below the text.
    QRectF geometry = visibleBlockGeometry(block);
    while (block.next().isValid() && geometry.bottom() <= viewportPoint.y()) {
        block = block.next();
        geometry = visibleBlockGeometry(block);
    }
    const QTextLayout *layout = block.layout();
    const int lineCount = layout->lineCount();
    if (lineCount == 0)
        return block.position();
    const QPointF point = QPointF(viewportPoint) - geometry.topLeft();
    // Lines lie one below the other: the first whose bottom is below the point.
    int low = 0;
    int high = lineCount;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (layout->lineAt(middle).naturalTextRect().bottom() <= point.y())
            low = middle + 1;
        else
            high = middle;
    }
    const int index = low;
    int offset = 0;
    if (index == lineCount) {
        const QTextLine last = layout->lineAt(lineCount - 1);
        offset = last.textStart() + last.textLength();
    } else if (const QTextLine line = layout->lineAt(index); line.naturalTextRect().top() <= point.y()) {
        offset = line.xToCursor(point.x(), overwriteMode() ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters);
    } else if (index > 0) {
        // Between two lines, in the spacing below the upper one.
        const QTextLine above = layout->lineAt(index - 1);
        offset = qMin(above.textStart() + above.textLength(), line.textStart());
    }
    return block.position() + offset;
}

bool EditorTextView::openLinkAt(const QPoint &viewportPoint)
{
    if (!m_settings.clickableLinks())
        return false;
    const int index = insertionIndexAt(viewportPoint);
    if (index >= document()->characterCount() - 1)
        return false;
    const auto link = linkAt(index);
    if (!link)
        return false;
    const QUrl url(*link, QUrl::StrictMode);
    if (!isOpenableLink(url))
        return false;
    QDesktopServices::openUrl(url);
    return true;
}

bool EditorTextView::toggleCheckboxAt(const QPoint &viewportPoint)
{
    const int index = insertionIndexAt(viewportPoint);
    if (index >= document()->characterCount() - 1)
        return false;
    const QTextBlock block = document()->findBlock(index);
    const QString line = block.text();
    const auto item = ListHelper::match(line);
    if (!item || !item->kind.isChecklist())
        return false;
    // Just before "[", the state character or "]".
    const int contentStart = block.position() + static_cast<int>(item->contentStart);
    if (index < contentStart - 4 || index > contentStart - 2)
        return false;
    m_editing->replaceLine(block, ListHelper::toggleCheckbox(line), std::nullopt);
    return true;
}

void EditorTextView::mousePressEvent(QMouseEvent *event)
{
    m_revealsCursor = false;
    m_notifications.post(notifications::editorTextViewDidReceiveClick, this);
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        if ((event->modifiers() & Qt::ControlModifier) && openLinkAt(point)) {
            event->accept();
            return;
        }
        if (allowsListBehaviour() && m_settings.checklistsEnabled() && toggleCheckboxAt(point)) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::mousePressEvent(event);
}

void EditorTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton && m_settings.clickableLinks()) {
        const int index = insertionIndexAt(event->position().toPoint());
        if (index < document()->characterCount() - 1 && linkAt(index)) {
            viewport()->setCursor(Qt::PointingHandCursor);
            return;
        }
    }
    viewport()->setCursor(Qt::IBeamCursor);
    QPlainTextEdit::mouseMoveEvent(event);
}

void EditorTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (m_spelling) {
        // The menu key opens the menu for the word at the insertion point, a click for the word
        // under the pointer.
        const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
        m_spelling->addCorrections(*menu, fromKeyboard ? textCursor().position() : insertionIndexAt(event->pos()));
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// MARK: file drops

void EditorTextView::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void EditorTextView::dragMoveEvent(QDragMoveEvent *event)
{
    FileDrops::answerDrag(event);
}

void EditorTextView::dropEvent(QDropEvent *event)
{
    FileDrops::performDrop(event, m_notifications);
}

} // namespace quillet
