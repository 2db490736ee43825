#pragma once

#include <QList>
#include <QString>
#include <QTextBlock>

#include <optional>

class QInputMethodEvent;
class QKeyEvent;

namespace quillet {

class EditorTextView;

// The typing behaviour and editing commands of an editor text view: list continuation and
// indentation on Return, Tab and Shift-Tab, Backspace to a list marker or a tab stop,
// automatic closing brackets that a typed closer steps over, and the checklist, checkbox,
// duplicate and move-line commands.
//
// Every change is one undoable step. Commands work on whole blocks of the document, so line
// terminators are never merged, dropped or rewritten, whatever the text used ("\r\n", "\r"
// or "\n"); settings and the tab's language are read at the moment of each key or command.
class EditorEditing final
{
public:
    explicit EditorEditing(EditorTextView &view);

    // Keys the editor handles itself; false passes the key on to the plain-text view.
    bool handleKeyPress(const QKeyEvent &event);
    bool handleInputMethod(const QInputMethodEvent &event);

    void insertNewline();
    void insertTab();
    void insertBacktab();
    // False when the plain-text view's own Backspace should run.
    bool deleteBackward();
    // A typed character that may be a bracket: an opening bracket gets its closer where no
    // word follows, a closing bracket steps over the same bracket after the insertion point.
    // False when the character should be typed as it is.
    bool typeBracket(QChar character);
    bool insertOpeningBracket(QChar bracket);
    bool stepOverClosingBracket(QChar bracket);

    void toggleChecklist();
    void moveSelectedLines(bool down);
    void indentCurrentLine();
    void indentSelectedLines();
    void outdentCurrentLine();
    void outdentSelectedLines();
    void duplicateLines();
    void toggleCurrentCheckbox();

    // Replaces the text of one block (its terminator stays) and selects the document range,
    // or leaves the selection where the edit moved it.
    void replaceLine(const QTextBlock &block, const QString &text, std::optional<std::pair<int, int>> selection);

private:
    struct LineEdit
    {
        QTextBlock block;
        QString text;
    };
    // The blocks a selection touches, and the ones that count as lines of its text: an empty
    // last block without a terminator is not a line.
    struct SelectedLines
    {
        QList<QTextBlock> lines;
        bool endsWithTerminator = false;
    };

    bool shouldChangeText() const;
    bool isListItemEnabled(const QString &line) const;
    SelectedLines selectedLines() const;
    void applyLineEdits(const QList<LineEdit> &edits, std::optional<std::pair<int, int>> selection);
    void replaceRange(int from, int to, const QString &text, std::optional<std::pair<int, int>> selection);
    // Inserts as typing does: over the selection, leaving the insertion point after the text.
    void insertAsTyped(const QString &text);
    QString indentUnit() const;
    void changeSelectedLineIndent(bool indent);

    EditorTextView &m_view;
};

} // namespace quillet
