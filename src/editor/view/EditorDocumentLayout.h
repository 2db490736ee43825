#pragma once

#include <QList>
#include <QPlainTextDocumentLayout>
#include <QTextCharFormat>

#include <limits>
#include <optional>

namespace quillet {

// How wrapped lines are indented and spaced.
struct WrapIndentStyle
{
    double spaceWidth = 0;       // a leading space
    double tabWidth = 0;         // a leading tab
    double extraLineSpacing = 0; // added below every line
    // In prose tabs a list item's wrapped lines continue under its content; the three
    // switches say which kinds count.
    bool listIndent = false;
    bool bullets = true;
    bool numbers = true;
    bool checklists = true;

    bool operator==(const WrapIndentStyle &) const = default;
};

// A stretch of colours or decorations over document positions.
struct FormatSpan
{
    int start = 0;
    int length = 0;
    QTextCharFormat format;
};

// The plain-text layout with two additions the editor needs: a hanging indent, so that a
// wrapped line continues under the text after its indentation or list marker, and extra line
// spacing. Lines are still laid out lazily, block by block, as the plain-text view asks for
// their geometry, which keeps typing fast in very long documents.
//
// Colours and decorations live in the blocks' layout formats, like a syntax highlighter's:
// they are not part of the document, so they never reach the undo history or mark it
// modified. When the text changes, the formats of the edited block move with its text until
// the next styling pass replaces them.
class EditorDocumentLayout final : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    explicit EditorDocumentLayout(QTextDocument *document);

    WrapIndentStyle wrapIndentStyle() const { return m_style; }
    // Lays the text out again when the style differs.
    void setWrapIndentStyle(const WrapIndentStyle &style);

    // The space between the view's sides and the text. The document margin stays the space
    // above and below the text.
    double horizontalMargin() const { return m_horizontalMargin; }
    void setHorizontalMargin(double margin);

    // The width lines wrap at: the view's viewport width. A new width lays the text out again.
    double wrapWidth() const { return m_wrapWidth; }
    void setWrapWidth(double width);

    // The indent of the block's wrapped lines, before clamping to the available width. Past
    // `maximum` the answer is only known to be at least that.
    double hangingIndent(const QTextBlock &block, double maximum = std::numeric_limits<double>::infinity()) const;

    // Replaces the colours and decorations of the whole text; blocks whose formats do not
    // change keep their layout. Spans later in the list win where they overlap.
    void setFormatSpans(const QList<FormatSpan> &spans);
    // Takes the colours out of every format, keeping the other decorations.
    void clearColors();
    // The spell checker's marks over one block, relative to it. They are kept apart from the
    // colours and decorations: setFormatSpans replaces those and leaves the marks as they are.
    void setSpellingMarks(const QTextBlock &block, const QList<QTextLayout::FormatRange> &marks);
    // A format carrying this property is a spelling mark.
    static constexpr int kSpellingMarkProperty = QTextFormat::UserProperty + 0x53;
    static bool isSpellingMark(const QTextLayout::FormatRange &range)
    {
        return range.format.hasProperty(kSpellingMarkProperty);
    }
    // The format ranges of one block, relative to the block.
    QList<QTextLayout::FormatRange> blockFormats(const QTextBlock &block) const;

    // While set, a block longer than kCachedLayoutLength that has no lines is not laid out: it
    // has no geometry until the flag is cleared. The view sets it while it is hidden and, when
    // first shown, until it is painted, so that a text of one long line is laid out once, at
    // the width it is shown at, and not again for each of the text, font, tab width and sizes
    // it goes through before.
    void setDefersLongBlocks(bool defer);
    bool defersLongBlocks() const { return m_defersLongBlocks; }
    // How many times lines longer than kCachedLayoutLength were laid out, for tests: a line of
    // megabytes takes a second each time.
    int longLayoutPasses() const { return m_longLayoutPasses; }

    QRectF blockBoundingRect(const QTextBlock &block) const override;
    // Without wrapping, as wide as the widest line laid out so far, for horizontal scrolling.
    QSizeF documentSize() const override;

    // Lines longer than this keep the text analysis and glyphs of their layout.
    static constexpr int kCachedLayoutLength = 100'000;
    // Lines holding more characters than this without a space wrap anywhere.
    static constexpr qsizetype kLongUnbrokenRun = 1000;
    static bool hasLongUnbrokenRun(const QString &text);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Whether the block's layout holds formats. Only such blocks are asked for their layout when
    // formats are read, replaced or cleared: Qt gives any block asked a layout object that stays
    // (a few hundred bytes, more than a line of text takes).
    static bool carriesFormats(const QTextBlock &block);
    static void setBlockFormats(QTextBlock block, const QList<QTextLayout::FormatRange> &formats);
    bool hasOwnLayout(const QTextBlock &block) const;
    bool isDeferred(const QTextBlock &block) const;
    // The height of the block's current lines, without laying it out; none without lines.
    std::optional<double> laidOutHeight(const QTextBlock &block) const;
    void layoutBlock(const QTextBlock &block) const;
    // The layout's bounding rectangle, measured once for a long line.
    QRectF layoutBounds(const QTextLayout &layout) const;
    void moveFormatsWithText(int from, int removed, int added);
    // Lays out and repaints the blocks in the range, whose formats were set.
    void markFormatsApplied(int from, int to);
    void relayoutAll();
    bool wraps() const;
    double availableWidth() const;

    WrapIndentStyle m_style;
    double m_horizontalMargin = 4;
    double m_wrapWidth = 0;
    int m_revision = -1;
    int m_blockCount = 1;
    bool m_defersLongBlocks = false;
    mutable int m_longLayoutPasses = 0;
    // The bounds of the long line laid out last: Qt measures them over every one of its lines,
    // some hundred thousand for a line of megabytes, and the view asks for them many times per
    // paint, key and hit test. They hold while the line keeps the lines laid out with them.
    struct LongBlockBounds
    {
        const QTextLayout *layout = nullptr;
        int lineCount = 0;
        int lastLineEnd = 0;
        double lastLineY = 0;
        double lineWidth = 0;
        QRectF bounds;
    };
    mutable LongBlockBounds m_longBlockBounds;
    // The widest unwrapped line this layout has laid out, margins included. The plain-text
    // layout only measures the lines it lays out itself.
    mutable double m_widestLine = 0;
};

} // namespace quillet
