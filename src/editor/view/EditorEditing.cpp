/*
 * Turns key presses and committed input-method text into edits of the view's document, and reports
 * whether the key was used so the plain-text view can handle the rest. The commands read the
 * cursor, work out new line texts or a range in document positions, and hand them to one of three
 * helpers: one replaces a range, one inserts as typing does, one rewrites whole lines. Each helper
 * opens an edit block and stops when the view is read-only. Moving and duplicating lines open edit
 * blocks of their own, because they must also put the line endings back through the text storage.
 * Nothing is remembered between keys: the cursor, settings and document are read afresh.
 */
#include "editor/view/EditorEditing.h"

#include "editor/view/EditorTextView.h"
#include "editor/view/ListHelper.h"
#include "editor/view/TextLines.h"
#include "model/SettingsStore.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>

namespace quillet {

namespace {

// Return calls this with just the text left of the insertion point, so pressing it inside the
// indentation copies only the blanks already passed.
QString leadingBlanks(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && (line[n] == u' ' || line[n] == u'\t'))
        ++n;
    return line.first(n).toString();
}

// Unlike leadingBlanks, a tab ends the count. Outdenting and Backspace rely on this, since they
// treat the result as a number of columns to remove.
qsizetype leadingSpaces(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && line[n] == u' ')
        ++n;
    return n;
}

// The null character returned for anything else is what insertOpeningBracket tests to tell that
// the character opens nothing.
QChar closingBracket(QChar opening)
{
    switch (opening.unicode()) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'{':
        return u'}';
    default:
        return {};
    }
}

bool isClosingBracket(QChar character)
{
    return character == u')' || character == u']' || character == u'}';
}

// A block's length includes its separator, so one is taken off. A block "ab" at position 10 has
// length 3, and its text ends at 12.
int contentEnd(const QTextBlock &block)
{
    return block.position() + block.length() - 1;
}

} // namespace

EditorEditing::EditorEditing(EditorTextView &view)
    : m_view(view)
{
}

// A QTextCursor can change the document even when the widget is read-only, so every path that
// edits through one has to ask here first.
bool EditorEditing::shouldChangeText() const
{
    return !m_view.isReadOnly();
}

bool EditorEditing::isListItemEnabled(const QString &line) const
{
    const auto item = ListHelper::match(line);
    return item && ListHelper::isEnabled(item->kind, m_view.settings());
}

QString EditorEditing::indentUnit() const
{
    return m_view.settings().indentString();
}

// MARK: keys

bool EditorEditing::handleKeyPress(const QKeyEvent &event)
{
    // The keypad flag is dropped so that Enter on the keypad, which arrives with it set, still
    // matches the tests for no modifier below.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    const bool checklists = m_view.allowsListBehaviour() && m_view.settings().checklistsEnabled();

    // The modifiers are compared whole, so an extra one held down makes the chord fail to match.
    // With checklists off the key is passed on instead of being swallowed.
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_L) {
        if (!checklists)
            return false;
        toggleChecklist();
        return true;
    }
    if (modifiers == Qt::ControlModifier && key == Qt::Key_D) {
        duplicateLines();
        return true;
    }
    if (modifiers == Qt::ControlModifier && key == Qt::Key_Return) {
        if (!checklists)
            return false;
        toggleCurrentCheckbox();
        return true;
    }
    // Ctrl+Alt+Up/Down switch workspaces on many desktops, so Alt+Up/Down move lines too.
    if ((modifiers == (Qt::ControlModifier | Qt::AltModifier) || modifiers == Qt::AltModifier)
        && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        // The key counts as handled even at the first or last line, where nothing moves, so the
        // plain-text view does not act on it as cursor movement.
        moveSelectedLines(key == Qt::Key_Down);
        return true;
    }
    // Qt reports Shift+Tab as a key of its own, usually with the Shift modifier still set, so both
    // forms are accepted.
    if (key == Qt::Key_Backtab && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        insertBacktab();
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        insertNewline();
        return true;
    }
    if (key == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        insertTab();
        return true;
    }
    if (key == Qt::Key_Backspace && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier))
        return deleteBackward();
    const QString text = event.text();
    // This comes last, after the keys with their own meaning. A bracket is a single UTF-16 unit,
    // so longer text cannot be one, and text that comes with Ctrl, Alt or Meta is left alone.
    if (text.size() == 1 && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)))
        return typeBracket(text.front());
    return false;
}

// Brackets committed by an input method arrive without a key press and would otherwise miss the
// pairing. A commit that still carries preedit text or replaces existing characters is passed on,
// since typeBracket can do neither.
bool EditorEditing::handleInputMethod(const QInputMethodEvent &event)
{
    const QString text = event.commitString();
    if (text.size() != 1 || !event.preeditString().isEmpty() || event.replacementLength() != 0)
        return false;
    return typeBracket(text.front());
}

// MARK: edits

void EditorEditing::replaceRange(int from, int to, const QString &text, std::optional<std::pair<int, int>> selection)
{
    if (!shouldChangeText())
        return;
    // This cursor is separate from the view's, so the visible selection is set only when the
    // caller asks for it. The caller works that selection out beforehand, in positions as they
    // will be after the edit.
    QTextCursor cursor(m_view.document());
    cursor.beginEditBlock();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    cursor.endEditBlock();
    if (selection)
        m_view.selectDocumentRange(selection->first, selection->second);
}

void EditorEditing::insertAsTyped(const QString &text)
{
    if (!shouldChangeText())
        return;
    QTextCursor cursor = m_view.textCursor();
    EditorTextStorage &storage = m_view.storage();
    // New breaks take the terminator that ends the line they are typed in; the last line has
    // none, and they take the one before it, as the document gives each new line the format of
    // the line it was split from.
    const QTextBlock typedIn = cursor.document()->findBlock(cursor.selectionStart());
    // Taken from the end of the selection and before inserting: the line in which the selection
    // ends supplies the terminator that survives the replacement.
    const QTextBlock next = cursor.document()->findBlock(cursor.selectionEnd()).next();
    const std::optional<LineEnding> ending =
        next.isValid() ? std::optional(storage.lineEndingBefore(next)) : std::nullopt;
    cursor.beginEditBlock();
    cursor.insertText(text);
    if (ending) {
        const QTextBlock last = cursor.block();
        // Only blocks after the one typed in, up to the one now holding the insertion point, begin
        // with a new break. Text without a break adds none, and the loop does not run.
        for (QTextBlock block = typedIn.next(); block.isValid() && block.blockNumber() <= last.blockNumber();
             block = block.next())
            storage.setLineEndingBefore(cursor, block, *ending);
    }
    cursor.endEditBlock();
    // The cursor is a copy, so the view's own insertion point moves behind the text only when it
    // is handed back.
    m_view.setTextCursor(cursor);
}

// Each new text must be free of line breaks, as one would split the block, and the edits must be
// in document order for the upward walk to hold. A given selection is applied last and counts in
// positions after all the edits.
void EditorEditing::applyLineEdits(const QList<LineEdit> &edits, std::optional<std::pair<int, int>> selection)
{
    if (!shouldChangeText())
        return;
    QTextCursor cursor(m_view.document());
    cursor.beginEditBlock();
    // From the last line up, so earlier blocks keep their positions.
    for (auto it = edits.crbegin(); it != edits.crend(); ++it) {
        const QString old = it->block.text();
        const QString &text = it->text;
        // Only the part that differs is replaced, so marks and formats elsewhere stay put.
        qsizetype head = 0;
        while (head < old.size() && head < text.size() && old[head] == text[head])
            ++head;
        qsizetype tail = 0;
        // The tail may not reach into the head, or repeated characters would be counted twice.
        // Going from "aa" to "aaa", the head takes 2, the tail is held at 0, and a single "a" is
        // inserted at offset 2.
        while (tail < old.size() - head && tail < text.size() - head && old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
            ++tail;
        if (head == old.size() && head == text.size())
            continue;
        const int start = it->block.position() + static_cast<int>(head);
        cursor.setPosition(start);
        cursor.setPosition(start + static_cast<int>(old.size() - head - tail), QTextCursor::KeepAnchor);
        cursor.insertText(text.sliced(head, text.size() - head - tail));
    }
    cursor.endEditBlock();
    if (selection)
        m_view.selectDocumentRange(selection->first, selection->second);
}

void EditorEditing::replaceLine(const QTextBlock &block, const QString &text, std::optional<std::pair<int, int>> selection)
{
    applyLineEdits({{block, text}}, selection);
}

EditorEditing::SelectedLines EditorEditing::selectedLines() const
{
    const QTextCursor cursor = m_view.textCursor();
    QTextDocument *document = m_view.document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    // A selection that ends at the very start of a line does not take that line in, hence the step
    // back by one. In "a" and "b" on two lines, selecting 0 to 2 covers "a" and its break, and
    // only the first block counts.
    const QTextBlock last = cursor.hasSelection() ? document->findBlock(cursor.selectionEnd() - 1) : first;
    SelectedLines result;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        // The length of 1 is the separator alone. With the insertion point in such a block the
        // list stays empty, so callers have to test for that before taking the first line.
        const bool isEmptyEnd = !block.next().isValid() && block.length() == 1;
        if (!isEmptyEnd)
            result.lines.append(block);
        if (block == last)
            break;
    }
    result.endsWithTerminator = !result.lines.isEmpty() && result.lines.last().next().isValid();
    return result;
}

// MARK: typing

void EditorEditing::insertNewline()
{
    const QTextCursor cursor = m_view.textCursor();
    const int location = cursor.selectionStart();
    const QTextBlock block = m_view.document()->findBlock(location);
    // The list marker is looked for only left of the insertion point, so the text after it has no
    // say in whether the item continues or ends.
    const QString before = block.text().first(location - block.position());
    if (m_view.allowsListBehaviour()) {
        if (const auto item = ListHelper::match(before); item && ListHelper::isEnabled(item->kind, m_view.settings())) {
            if (item->contentStart < before.size())
                insertAsTyped(u'\n' + ListHelper::nextPrefix(*item));
            else // an empty item ends the list: its marker goes, no line is added
                replaceRange(block.position(), location, QString(), std::pair{block.position(), block.position()});
            return;
        }
    }
    insertAsTyped(u'\n' + leadingBlanks(before));
}

void EditorEditing::insertTab()
{
    const QTextCursor cursor = m_view.textCursor();
    if (cursor.hasSelection()) {
        indentSelectedLines();
        return;
    }
    const int location = cursor.position();
    const QTextBlock block = cursor.block();
    const int start = block.position();
    const QString line = block.text();
    // The whole line is matched here, not just the part before the insertion point, so Tab
    // anywhere in a list item indents the item.
    const auto item = ListHelper::match(line);
    if (m_view.allowsListBehaviour() && item && ListHelper::isEnabled(item->kind, m_view.settings())) {
        const QString unit = indentUnit();
        if (item->kind.type == ListKind::Type::Ordered && item->kind.number != 1) {
            // A nested numbered item starts again at 1.
            const int replaced = static_cast<int>(item->indent.size() + item->prefix.size() - 2);
            const QString replacement = item->indent + unit + u'1';
            const int moved = location + static_cast<int>(replacement.size()) - replaced;
            replaceRange(start, start + replaced, replacement, std::pair{moved, moved});
        } else {
            const int moved = location + static_cast<int>(unit.size());
            replaceRange(start, start, unit, std::pair{moved, moved});
        }
        return;
    }
    const SettingsStore &settings = m_view.settings();
    // Outside a list a full tab width of spaces goes in, whatever the column: with width 4, Tab at
    // column 2 leads to column 6.
    insertAsTyped(settings.indentUsingSpaces() ? QString(settings.effectiveTabWidth(), u' ') : QStringLiteral("\t"));
}

void EditorEditing::insertBacktab()
{
    if (m_view.textCursor().hasSelection())
        outdentSelectedLines();
    else
        outdentCurrentLine();
}

bool EditorEditing::deleteBackward()
{
    const QTextCursor cursor = m_view.textCursor();
    if (cursor.hasSelection() || cursor.position() == 0)
        return false;
    const int location = cursor.position();
    const QTextBlock block = cursor.block();
    const int start = block.position();
    const int column = location - start;
    const QString line = block.text();
    if (m_view.allowsListBehaviour()) {
        const auto item = ListHelper::match(line);
        // This applies only with the insertion point exactly where the item's content begins;
        // further right, Backspace is an ordinary deletion. It is tested before the tab stops, so
        // the marker goes in one press.
        if (item && ListHelper::isEnabled(item->kind, m_view.settings()) && item->contentStart == column) {
            // The marker goes, the indentation stays.
            const int moved = start + static_cast<int>(item->indent.size());
            replaceRange(start, location, item->indent, std::pair{moved, moved});
            return true;
        }
    }
    const SettingsStore &settings = m_view.settings();
    // At least as many leading spaces as the column means that only spaces stand left of the
    // insertion point, so no other character can be deleted here.
    if (settings.indentUsingSpaces() && column > 0 && leadingSpaces(line) >= column) {
        // Back to the previous tab stop.
        const int count = (column - 1) % settings.effectiveTabWidth() + 1;
        replaceRange(location - count, location, QString(), std::pair{location - count, location - count});
        return true;
    }
    return false;
}

bool EditorEditing::typeBracket(QChar character)
{
    return insertOpeningBracket(character) || stepOverClosingBracket(character);
}

bool EditorEditing::insertOpeningBracket(QChar bracket)
{
    const QChar closing = closingBracket(bracket);
    if (closing.isNull())
        return false;
    const QTextCursor cursor = m_view.textCursor();
    if (cursor.hasSelection())
        return false;
    const int location = cursor.position();
    QTextDocument *document = m_view.document();
    // The character count includes the document's final separator, so one less is the end of the
    // text, where no character follows and a pair is welcome.
    bool wanted = location >= document->characterCount() - 1;
    if (!wanted) {
        const QChar next = document->characterAt(location);
        // A surrogate is half a character and cannot be classed on its own, so it does not count
        // as the start of a word. At the end of a line the next character is the block separator,
        // which also allows the pair.
        wanted = next.isSurrogate() || !(next.isLetterOrNumber() || next.isMark() || next == u'_');
    }
    if (!wanted)
        return false;
    insertAsTyped(QString(bracket) + closing);
    // Inserting leaves the insertion point behind the closer, so it is put back between the two: a
    // pair typed at 5 fills 5 and 6, and typing goes on at 6.
    m_view.selectDocumentRange(location + 1, location + 1);
    return true;
}

bool EditorEditing::stepOverClosingBracket(QChar bracket)
{
    if (!isClosingBracket(bracket) || !shouldChangeText())
        return false;
    const QTextCursor cursor = m_view.textCursor();
    if (cursor.hasSelection())
        return false;
    // Like the pairing, this keeps no state: any same bracket right after the insertion point
    // is stepped over, whether it was paired here or typed.
    const int location = cursor.position();
    // The end of the text is ruled out first, so the document's closing separator is never looked
    // at as a following character.
    if (location >= m_view.document()->characterCount() - 1 || m_view.document()->characterAt(location) != bracket)
        return false;
    m_view.selectDocumentRange(location + 1, location + 1);
    return true;
}

// MARK: commands

void EditorEditing::toggleChecklist()
{
    if (!m_view.allowsListBehaviour() || !m_view.settings().checklistsEnabled())
        return;
    const SelectedLines selected = selectedLines();
    if (selected.lines.isEmpty())
        return;
    QList<LineEdit> edits;
    int length = 0;
    for (const QTextBlock &block : selected.lines) {
        edits.append({block, ListHelper::toggleChecklist(block.text())});
        // Counts the line and its break, and the selection below leaves the last break out. Lines
        // that become 5 and 3 characters long add up to 10, and 9 are selected.
        length += static_cast<int>(edits.last().text.size()) + 1;
    }
    const int start = selected.lines.first().position();
    applyLineEdits(edits, std::pair{start, start + length - 1});
}

// Only the block in which the selection starts moves, trading places with the one above or below;
// at the document's edge there is none and nothing happens. The document keeps its two blocks
// throughout: their texts are swapped first, then the endings are set again, and the selection
// collapses to one position.
void EditorEditing::moveSelectedLines(bool down)
{
    EditorTextStorage &storage = m_view.storage();
    const QTextCursor cursor = m_view.textCursor();
    const QTextBlock block = m_view.document()->findBlock(cursor.selectionStart());
    const QTextBlock upper = down ? block : block.previous();
    const QTextBlock lower = down ? block.next() : block;
    if (!upper.isValid() || !lower.isValid())
        return;
    // As written in the text, so that the two lines read back as two.
    const auto terminatorAfter = [&](const QTextBlock &b) {
        return b.next().isValid() ? EditorTextStorage::terminator(storage.writtenLineEndingBefore(b.next())) : QString();
    };
    const QString upperLine = upper.text() + terminatorAfter(upper);
    const QString lowerLine = lower.text() + terminatorAfter(lower);
    const QString excerpt = upperLine + lowerLine;
    // Where the moving line starts within the two-line excerpt: at 0 when it is the upper one, or
    // right after the upper line and its terminator.
    const qsizetype moving = down ? 0 : upperLine.size();
    const auto moved = ListHelper::moveLines(excerpt, moving, down ? upperLine.size() : lowerLine.size(), down);
    if (!moved || !shouldChangeText())
        return;

    // The two lines trade places; their terminators go with them.
    const qsizetype firstEnd = TextLines::lineEnd(moved->text, 0);
    const QString first = moved->text.first(firstEnd);
    const QString second = moved->text.sliced(firstEnd);
    const qsizetype firstTerminator = TextLines::trailingTerminatorLength(first);
    const qsizetype secondTerminator = TextLines::trailingTerminatorLength(second);

    // Both positions are read before the edit, since the cursor shifts as the text changes. The
    // start of the upper block stays the same, as all changes lie at or after it, so it serves to
    // find the blocks again.
    const int column = cursor.selectionStart() - block.position();
    const int upperStart = upper.position();
    QTextCursor edit(m_view.document());
    // Edit blocks nest, so the one opened by applyLineEdits joins this one, and the texts and
    // endings are undone together.
    edit.beginEditBlock();
    applyLineEdits({{upper, first.first(first.size() - firstTerminator)}, {lower, second.first(second.size() - secondTerminator)}},
                   std::nullopt);
    const QTextBlock newUpper = m_view.document()->findBlock(upperStart);
    const QTextBlock newLower = newUpper.next();
    // An ending is stored on the block after the break, so the first line's terminator is set on
    // the lower block and the second line's on the block below that.
    storage.setLineEndingBefore(edit, newLower, EditorTextStorage::endingOf(QStringView(first).last(firstTerminator)));
    if (secondTerminator > 0 && newLower.next().isValid())
        storage.setLineEndingBefore(edit, newLower.next(), EditorTextStorage::endingOf(QStringView(second).last(secondTerminator)));
    edit.endEditBlock();

    const QTextBlock target = down ? newLower : newUpper;
    // The column is kept, but held to the end of the line's text; the block's length counts its
    // separator, hence one less.
    const int position = target.position() + qMin(column, target.length() - 1);
    m_view.selectDocumentRange(position, position);
}

void EditorEditing::indentCurrentLine()
{
    const QTextCursor cursor = m_view.textCursor();
    const QString unit = indentUnit();
    const int moved = cursor.selectionStart() + static_cast<int>(unit.size());
    const int start = cursor.block().position();
    replaceRange(start, start, unit, std::pair{moved, moved});
}

void EditorEditing::changeSelectedLineIndent(bool indent)
{
    const SelectedLines selected = selectedLines();
    if (selected.lines.isEmpty())
        return;
    const QString unit = indentUnit();
    const int width = m_view.settings().effectiveTabWidth();
    QList<LineEdit> edits;
    int length = 0;
    for (const QTextBlock &block : selected.lines) {
        const QString line = block.text();
        QString changed;
        // Empty lines inside the selection get the unit too.
        if (indent)
            changed = unit + line;
        else if (line.startsWith(u'\t'))
            changed = line.sliced(1);
        else
            changed = line.sliced(qMin<qsizetype>(width, leadingSpaces(line)));
        length += static_cast<int>(changed.size()) + 1;
        edits.append({block, changed});
    }
    // The new selection includes the last break when there is one, so pressing the key again finds
    // the same lines. Lines of 5 and 3 characters give 10 with a final break and 9 without.
    if (!selected.endsWithTerminator)
        --length;
    const int start = selected.lines.first().position();
    applyLineEdits(edits, std::pair{start, start + length});
}

void EditorEditing::indentSelectedLines()
{
    changeSelectedLineIndent(true);
}

void EditorEditing::outdentCurrentLine()
{
    const QTextCursor cursor = m_view.textCursor();
    const QTextBlock block = cursor.block();
    const QString line = block.text();
    const int count = line.startsWith(u'\t')
                          ? 1
                          : static_cast<int>(qMin<qsizetype>(m_view.settings().effectiveTabWidth(), leadingSpaces(line)));
    if (count < 1)
        return;
    const int start = block.position();
    // An insertion point inside the removed blanks would land on the line above, so it stops at
    // the line's start: at column 1 with 4 spaces removed, it goes to column 0.
    const int moved = qMax(start, cursor.selectionStart() - count);
    replaceRange(start, start + count, QString(), std::pair{moved, moved});
}

void EditorEditing::outdentSelectedLines()
{
    changeSelectedLineIndent(false);
}

void EditorEditing::duplicateLines()
{
    if (!shouldChangeText())
        return;
    EditorTextStorage &storage = m_view.storage();
    const QTextCursor cursor = m_view.textCursor();
    QTextDocument *document = m_view.document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    // Found as in selectedLines, but an empty last block is kept, so at least one line is always
    // copied.
    const QTextBlock last = cursor.hasSelection() ? document->findBlock(cursor.selectionEnd() - 1) : first;

    QStringList lines;
    QList<LineEnding> endings; // the terminator after each copied line
    for (QTextBlock block = first;; block = block.next()) {
        lines.append(block.text());
        // Read before the insertion changes the blocks. The document's last block has no break
        // after it, so in that case this list is one shorter than the lines.
        if (block.next().isValid())
            endings.append(storage.lineEndingBefore(block.next()));
        if (block == last)
            break;
    }
    const bool hasTerminator = last.next().isValid();
    QString copy = lines.join(u'\n');
    int insertAt = 0;
    // With a line below, the copy goes in at that line's start and brings its own final break. At
    // the document's end the break has to come first instead: for "ab" at 0, "\nab" goes in at 2
    // and the copied line starts at 3, hence the extra 1 when the first copy is looked up.
    if (hasTerminator) {
        copy += u'\n';
        insertAt = last.next().position();
    } else {
        copy.prepend(u'\n');
        insertAt = contentEnd(last);
    }

    QTextCursor edit(document);
    edit.beginEditBlock();
    edit.setPosition(insertAt);
    edit.insertText(copy);
    // New breaks take the terminator of the line they were typed in; give each copy its own.
    QTextBlock copied = document->findBlock(hasTerminator ? insertAt : insertAt + 1);
    for (qsizetype i = 0; i < lines.size() && copied.isValid(); ++i, copied = copied.next()) {
        if (i > 0)
            storage.setLineEndingBefore(edit, copied, endings[i - 1]);
    }
    // After the loop this is the block that followed the original lines, and the break before it
    // now ends the last copy.
    if (hasTerminator && copied.isValid())
        storage.setLineEndingBefore(edit, copied, endings.last());
    edit.endEditBlock();

    const int start = cursor.selectionStart() + static_cast<int>(copy.size());
    m_view.selectDocumentRange(start, start + (cursor.selectionEnd() - cursor.selectionStart()));
}

// Whether checklists are enabled is tested by handleKeyPress, not here, so another caller has to
// decide that itself.
void EditorEditing::toggleCurrentCheckbox()
{
    const QTextCursor cursor = m_view.textCursor();
    const QTextBlock block = cursor.block();
    const QString line = block.text();
    const QString toggled = ListHelper::toggleCheckbox(line);
    // An unchanged line means there was nothing to toggle, so neither the selection nor the undo
    // history is touched.
    if (toggled == line)
        return;
    // The insertion point keeps its position unless the new text is too short for it, in which
    // case it goes to the end of the line.
    const int moved = qMin(block.position() + static_cast<int>(toggled.size()), cursor.selectionStart());
    replaceLine(block, toggled, std::pair{moved, moved});
}

} // namespace quillet
