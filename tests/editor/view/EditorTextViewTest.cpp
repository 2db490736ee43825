// Mouse, links, drops, the current-line band, soft wrap and page scrolling of the editor
// text view.
#include "editor/view/EditorTextView.h"

#include "editor/view/TextDecorations.h"
#include "fakes/FakeTextViewDelegate.h"
#include "fakes/MarkedText.h"
#include "fakes/QStringPrinter.h"
#include "fakes/SettingsWithFakes.h"
#include "platform/core/NotificationNames.h"
#include "support/TestSupport.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

#include <gtest/gtest.h>

#include <malloc.h>

using namespace quillet;
using test::MarkedText;

namespace {

// Spaces 7 pixels wide and tabs 28, with wrapped list items hanging under their content.
WrapIndentStyle listIndentStyle()
{
    WrapIndentStyle style;
    style.spaceWidth = 7;
    style.tabWidth = 28;
    style.listIndent = true;
    return style;
}

// Records the addresses the view asks the desktop to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    UrlRecorder()
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "ftp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlRecorder() override
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

class EditorTextViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.setDelegate(&delegate);
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // The point inside the viewport just right of the insertion point before `position`.
    QPoint pointAt(int position) const
    {
        QTextCursor cursor(view.document());
        cursor.setPosition(position);
        const QRect rect = view.cursorRect(cursor);
        return QPoint(rect.left() + 1, rect.center().y());
    }

    void click(int position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, pointAt(position));
    }

    // Marks a range of the text as a link with the given address.
    void addLink(int start, int length, const QString &address)
    {
        QTextCharFormat format;
        format.setProperty(TextDecorations::kLinkURLProperty, address);
        view.documentLayout().setFormatSpans({{start, length, format}});
    }

    test::SettingsWithFakes settings;
    test::FakeTextViewDelegate delegate;
    EditorTextView view{settings.store, settings.notifications};
};

} // namespace

TEST_F(EditorTextViewTest, EveryClickIsAnnouncedFirst)
{
    QStringList events;
    QObject observer;
    settings.notifications.addObserver(notifications::editorTextViewDidReceiveClick, &observer,
                                       [&](const Notification &n) {
                                           EXPECT_EQ(n.sender, &view);
                                           events << QStringLiteral("click:") + view.text();
                                       });
    view.setText(QStringLiteral("- [ ] task"));
    click(2);
    EXPECT_EQ(events, QStringList{QStringLiteral("click:- [ ] task")}) << "posted before the checkbox toggled";
    EXPECT_EQ(view.text(), QStringLiteral("- [x] task"));
}

TEST_F(EditorTextViewTest, ReplacingTheWholeTextIsNotAnEdit)
{
    QTest::keyClicks(&view, QStringLiteral("typed"));
    EXPECT_EQ(delegate.textChanges, 5);
    view.setText(QStringLiteral("reloaded\r\nfrom disk"));
    EXPECT_EQ(delegate.textChanges, 5);
    EXPECT_FALSE(view.document()->isUndoAvailable()) << "nothing to undo back into the old text";
    EXPECT_FALSE(view.document()->isModified());
    EXPECT_EQ(view.text(), QStringLiteral("reloaded\r\nfrom disk"));
}

TEST_F(EditorTextViewTest, ACheckboxClickTogglesItWithoutMovingTheSelection)
{
    for (const int position : {2, 3, 4}) {
        MarkedText::load(view, QStringLiteral("- [ ] task|"));
        click(position);
        EXPECT_EQ(MarkedText::of(view), QStringLiteral("- [x] task|")) << position;
        view.document()->undo();
        EXPECT_EQ(view.text(), QStringLiteral("- [ ] task"));
    }
    MarkedText::load(view, QStringLiteral("- [ ] task|"));
    click(5);
    EXPECT_EQ(MarkedText::of(view), QStringLiteral("- [ ]| task")) << "after the box the click places the caret";
}

TEST_F(EditorTextViewTest, CheckboxClicksNeedChecklistsAndProse)
{
    MarkedText::load(view, QStringLiteral("- [ ] a|"));
    delegate.language = QStringLiteral("json");
    click(3);
    EXPECT_EQ(MarkedText::of(view), QStringLiteral("- [| ] a"));

    delegate.language = QStringLiteral("plain");
    settings.store.setChecklistsEnabled(false);
    click(3);
    EXPECT_EQ(view.text(), QStringLiteral("- [ ] a"));
}

TEST_F(EditorTextViewTest, CtrlClickOpensOnlyWebAndMailLinks)
{
    UrlRecorder recorder;
    view.setText(QStringLiteral("go https://example.org now"));
    addLink(3, 19, QStringLiteral("https://example.org"));
    click(8);
    EXPECT_TRUE(recorder.opened.isEmpty()) << "a plain click only places the caret";
    click(8, Qt::ControlModifier);
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], QUrl(QStringLiteral("https://example.org")));
    EXPECT_EQ(view.textCursor().position(), 8) << "the caret stays where the plain click put it";

    addLink(3, 19, QStringLiteral("file:///etc/passwd"));
    click(8, Qt::ControlModifier);
    addLink(3, 19, QStringLiteral("mailto:someone@example.org"));
    click(8, Qt::ControlModifier);
    ASSERT_EQ(recorder.opened.size(), 2);
    EXPECT_EQ(recorder.opened[1].scheme(), QStringLiteral("mailto"));

    settings.store.setClickableLinks(false);
    click(8, Qt::ControlModifier);
    EXPECT_EQ(recorder.opened.size(), 2);
}

TEST_F(EditorTextViewTest, ThePointerIsAHandOverLinksWhileLinksAreClickable)
{
    view.setText(QStringLiteral("go https://example.org now"));
    addLink(3, 19, QStringLiteral("https://example.org"));
    QTest::mouseMove(view.viewport(), pointAt(8));
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(view.viewport(), pointAt(1));
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::IBeamCursor);
    settings.store.setClickableLinks(false);
    QTest::mouseMove(view.viewport(), pointAt(9));
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(EditorTextViewTest, DroppedFilesAreAnnouncedTogetherAndTextIsRefused)
{
    QList<QVariant> drops;
    QObject observer;
    settings.notifications.addObserver(notifications::editorTextViewFileDrop, &observer,
                                       [&](const Notification &n) { drops.append(n.userInfo.value(QStringLiteral("urls"))); });
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.md"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].value<QList<QUrl>>(), files.urls());

    QMimeData text;
    text.setText(QStringLiteral("dragged"));
    QDragEnterEvent textEnter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    QDropEvent textDrop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &textDrop);
    EXPECT_EQ(view.text(), QString());
    EXPECT_EQ(drops.size(), 1);
}

TEST_F(EditorTextViewTest, TheCurrentLineBandFollowsTheCaret)
{
    view.updateCurrentLineHighlight();
    EXPECT_FALSE(view.currentLineRect()) << "off by default";

    settings.store.setHighlightCurrentLine(true);
    QFont font = view.font();
    font.setPixelSize(14);
    view.setFont(font);
    view.updateCurrentLineHighlight();
    ASSERT_TRUE(view.currentLineRect());
    EXPECT_DOUBLE_EQ(view.currentLineRect()->height(), 14.0) << "an empty text: one font size at the top";
    EXPECT_DOUBLE_EQ(view.currentLineRect()->top(), view.textContainerInset().height());

    MarkedText::load(view, QStringLiteral("one\n|"));
    view.updateCurrentLineHighlight();
    const QRectF last = *view.currentLineRect();
    EXPECT_DOUBLE_EQ(last.top(), view.visibleBlockGeometry(view.document()->lastBlock()).top());

    const QString paragraph = QString(200, u'w').replace(QRegularExpression(QStringLiteral("w{9}")), QStringLiteral("wwww wwww "));
    MarkedText::load(view, QStringLiteral("|") + paragraph + QStringLiteral("\nnext"));
    view.updateCurrentLineHighlight();
    const QTextBlock first = view.document()->firstBlock();
    ASSERT_GT(first.layout()->lineCount(), 1);
    const QTextLine lastLine = first.layout()->lineAt(first.layout()->lineCount() - 1);
    EXPECT_NEAR(view.currentLineRect()->height(), lastLine.y() + lastLine.height(), 0.5)
        << "every visual line of a wrapped line";
    EXPECT_EQ(view.currentLineRect()->width(), view.viewport()->width());
}

TEST_F(EditorTextViewTest, WrappedListLinesHangUnderTheirContent)
{
    view.documentLayout().setWrapIndentStyle(listIndentStyle());
    // Words for two lines at the view's width, however wide the font's glyphs are.
    const QString word = QStringLiteral("xxxx ");
    const int words = 2 * view.viewport()->width() / QFontMetrics(view.document()->defaultFont()).horizontalAdvance(word);
    view.setText(QStringLiteral("  - ") + word.repeated(words));
    const QTextBlock block = view.document()->firstBlock();
    view.documentLayout().blockBoundingRect(block);
    ASSERT_GT(block.layout()->lineCount(), 1);
    const double margin = view.textContainerInset().width();
    EXPECT_DOUBLE_EQ(block.layout()->lineAt(0).x(), margin);
    EXPECT_DOUBLE_EQ(block.layout()->lineAt(1).x(), margin + 4 * 7);
}

// The indent of a line's wrapped lines comes from its first characters. Layout and hit-testing
// ask for it many times per paint, and a copy of the whole line at every call kept a core busy
// for a minute after a file of one line of megabytes opened.
TEST_F(EditorTextViewTest, TheHangingIndentReadsOnlyTheStartOfTheLine)
{
    view.documentLayout().setWrapIndentStyle(listIndentStyle());
    const QString words = QStringLiteral("some words to wrap ").repeated(10);
    const struct
    {
        const char *label;
        QString start;
        double indent;
    } cases[] = {
        {"none", {}, 0},
        {"spaces", QStringLiteral("    "), 4 * 7},
        {"a tab and a space", QStringLiteral("\t "), 28 + 7},
        {"a bullet", QStringLiteral("  - "), 4 * 7},
        {"a checklist item", QStringLiteral("- [x] "), 6 * 7},
        {"a number", QStringLiteral("\t12. "), 5 * 7},
        {"a number with leading zeros", QString(30, u'0') + QStringLiteral("7. "), 33 * 7},
        {"a dash that is no bullet", QStringLiteral("  -x"), 2 * 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        view.setText(c.start + words);
        EXPECT_DOUBLE_EQ(view.documentLayout().hangingIndent(view.document()->firstBlock()), c.indent);
    }
    // Past the most a wrapped line may be indented, the answer is only that much.
    view.setText(QString(1000, u' ') + words);
    EXPECT_GE(view.documentLayout().hangingIndent(view.document()->firstBlock(), 70), 70);

    view.setText(QStringLiteral("  - ") + QStringLiteral("minified;code,and(words) ").repeated(160'000));
    const QTextBlock line = view.document()->firstBlock();
    ASSERT_GT(line.length(), 4'000'000);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 20'000; ++i)
        ASSERT_DOUBLE_EQ(view.documentLayout().hangingIndent(line), 4 * 7);
    // With a copy of the line at every call, this took seven seconds; without, milliseconds (and
    // 3.5 s in the sanitizer build at a load of 18 on 8 cores).
    EXPECT_LT(timer.elapsed(), test::scaled(std::chrono::seconds(3)).count());
}

// Qt's word-boundary line breaking takes time growing with the square of a word's length, so
// a line of one long word (minified code, an encoded blob) froze the editor for seconds; such a
// line wraps anywhere, also when a font or tab-width change lays a one-line text out again.
TEST_F(EditorTextViewTest, ALongUnbrokenLineWrapsAnywhereAndOtherLinesAtWords)
{
    const QString blob(EditorDocumentLayout::kLongUnbrokenRun + 1, u'x');
    EXPECT_TRUE(EditorDocumentLayout::hasLongUnbrokenRun(blob));
    EXPECT_FALSE(EditorDocumentLayout::hasLongUnbrokenRun((QString(900, u'x') + u' ').repeated(6)));

    const auto wrapModeOf = [&](const QTextBlock &block) {
        view.documentLayout().blockBoundingRect(block);
        return block.layout()->textOption().wrapMode();
    };
    view.setText(blob);
    view.documentLayout().setWrapIndentStyle(WrapIndentStyle());
    EXPECT_EQ(wrapModeOf(view.document()->firstBlock()), QTextOption::WrapAnywhere);
    EXPECT_GT(view.document()->firstBlock().layout()->lineCount(), 1);

    view.setText(QStringLiteral("some words\n") + blob);
    EXPECT_EQ(wrapModeOf(view.document()->firstBlock()), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_EQ(wrapModeOf(view.document()->lastBlock()), QTextOption::WrapAnywhere);
}

// A point in the view gives the document position the toolkit's own hit test gives: above, on
// and between wrapped lines, past their ends and below the text, scrolled down or sideways,
// with hanging indents and extra line spacing, and in a line too long to walk line by line.
// (Unwrapped text sits part of a pixel off the grid, and the two may differ by that pixel in the
// margin above the text: there the points start at the text.)
TEST_F(EditorTextViewTest, APointGivesThePositionTheToolkitsHitTestGives)
{
    WrapIndentStyle spaced = listIndentStyle();
    spaced.extraLineSpacing = 5;
    const QString prose = QStringLiteral("some words to wrap over several lines ").repeated(12);
    const QString items = QStringLiteral("  - ") + prose + QStringLiteral("\n1. ") + prose + u'\n' + prose;
    const QString longLine = QStringLiteral("var total=values[index]*weight;else ").repeated(3000);
    ASSERT_GT(longLine.size(), EditorDocumentLayout::kCachedLayoutLength);
    const struct
    {
        const char *label;
        QString text;
        WrapIndentStyle style;
        bool wraps;
        bool scrollsDown;
        bool scrollsRight;
    } cases[] = {
        {"short lines", QStringLiteral("one\ntwo words\n\n\tthree"), {}, true, false, false},
        {"wrapped list items", items, listIndentStyle(), true, false, false},
        {"extra line spacing", items, spaced, true, false, false},
        {"scrolled down", items.repeated(4), spaced, true, true, false},
        {"a long line at its start", longLine, spaced, true, false, false},
        {"a long line at its end", longLine, spaced, true, true, false},
        {"unwrapped, scrolled right", items.repeated(4), {}, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        view.applyWordWrap(c.wraps);
        view.documentLayout().setWrapIndentStyle(c.style);
        view.setText(c.text);
        view.repaint();
        if (c.scrollsDown)
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        if (c.scrollsRight)
            view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 2);
        view.repaint();
        const QSize size = view.viewport()->size();
        int differences = 0;
        for (int y = c.wraps ? -4 : qCeil(view.visibleBlockGeometry(view.firstVisibleTextBlock()).top()); y < size.height() + 4; ++y) {
            for (const int x : {-3, 1, 37, size.width() / 2, size.width() - 2, size.width() + 5}) {
                const QPoint point(x, y);
                const int expected = view.cursorForPosition(point).position();
                if (view.insertionIndexAt(point) != expected && ++differences <= 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << view.insertionIndexAt(point) << " instead of " << expected;
            }
        }
        EXPECT_EQ(differences, 0);
    }
}

TEST_F(EditorTextViewTest, TurningWrapOffAndOnKeepsTheTopLineAndScrollsBackLeft)
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1 ").arg(i) + QString(80, u'z');
    view.setText(lines.join(u'\n'));
    view.verticalScrollBar()->setValue(view.document()->findBlockByNumber(120).firstLineNumber());
    const int top = view.firstVisibleTextBlock().blockNumber();

    view.applyWordWrap(false);
    EXPECT_FALSE(view.wrapsLines());
    view.horizontalScrollBar()->setValue(50);
    EXPECT_EQ(view.firstVisibleTextBlock().blockNumber(), top);
    view.applyWordWrap(true);
    EXPECT_TRUE(view.wrapsLines());
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view.firstVisibleTextBlock().blockNumber(), top);
}

TEST_F(EditorTextViewTest, PageDownAtTheEndKeepsTheLastPageAndPutsTheCaretOnTheFirstVisibleLine)
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("line %1").arg(i);
    view.setText(lines.join(u'\n'));
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(&view, Qt::Key_PageDown);
    const QTextBlock top = view.firstVisibleTextBlock();
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_TRUE(view.document()->lastBlock().isValid());
    EXPECT_LE(view.visibleBlockGeometry(view.document()->lastBlock()).bottom(), view.viewport()->height() + 1);
    EXPECT_EQ(view.textCursor().position(), top.position());
    EXPECT_FALSE(view.textCursor().hasSelection());

    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_EQ(view.textCursor().position(), view.firstVisibleTextBlock().position());
    EXPECT_LT(view.firstVisibleTextBlock().blockNumber(), top.blockNumber());
}

#include "EditorTextViewTest.moc"

// The view clips its painting at the document margin (the vertical inset) from the right edge,
// so lines must end before it even when the horizontal inset is smaller.
TEST_F(EditorTextViewTest, WrappedLinesEndBeforeTheViewClipsThem)
{
    view.setTextContainerInset(QSizeF(4, 12));
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QString(1 + i % 4, QChar(u'a' + i % 26)) + u' ';
    view.setText(text);
    for (int width = 300; width < 420; width += 7) {
        view.resize(width, 300);
        test::processEventsFor(std::chrono::milliseconds(5));
        const double right = view.viewport()->width() - view.document()->documentMargin();
        const QTextBlock block = view.document()->firstBlock();
        view.documentLayout().blockBoundingRect(block);
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            ASSERT_LE(line.x() + line.naturalTextWidth(), right) << "line " << i << " at width " << width;
        }
    }
}

// Resizing lays the text out again at the new width without giving each of its lines a layout
// object that stays (a few hundred bytes a line, more than the text takes), and wrapped text
// never scrolls sideways.
TEST_F(EditorTextViewTest, ResizingALongTextKeepsNoObjectForEachLine)
{
    constexpr int kLines = 50000;
    QString text;
    for (int i = 0; i < kLines; ++i)
        text += QStringLiteral("line %1 of a long text\n").arg(i);
    // The scroll bar that the long text needs narrows the view once it is shown; a bar shown
    // from the start leaves the resizing below to the test.
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view.setText(text);
    test::processEventsFor(std::chrono::milliseconds(5));
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    for (const int width : {380, 300, 420}) {
        view.resize(width, 300);
        test::processEventsFor(std::chrono::milliseconds(5));
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << "at width " << width;
        const QTextBlock first = view.document()->firstBlock();
        const QRectF bounds = view.documentLayout().blockBoundingRect(first);
        EXPECT_LE(bounds.right(), view.viewport()->width()) << "at width " << width;
    }
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after > before ? after - before : 0, size_t(kLines) * 40);
}

// Records the areas of the viewport that are painted.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    QRect painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted |= static_cast<QPaintEvent *>(event)->rect();
        return false;
    }
};

// A keystroke repaints its own line, also one with colours or decorations, whose formats move
// with the typed text.
TEST_F(EditorTextViewTest, TypingInALineWithFormatsRepaintsOnlyThatLine)
{
    view.setText(QStringLiteral("see https://example.org here\n") + QStringLiteral("more text\n").repeated(40));
    addLink(4, 19, QStringLiteral("https://example.org"));
    test::processEventsFor(std::chrono::milliseconds(20));
    view.setSelectedRange({0, 0});
    test::processEventsFor(std::chrono::milliseconds(20));
    PaintRecorder recorder(view.viewport());
    QTest::keyClick(&view, Qt::Key_X);
    test::processEventsFor(std::chrono::milliseconds(20));
    ASSERT_FALSE(recorder.painted.isEmpty());
    EXPECT_LT(recorder.painted.height(), view.viewport()->height() / 4);
}
