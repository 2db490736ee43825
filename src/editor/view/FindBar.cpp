/*
 * Runs find and replace for one editor view, with the view's own selection serving as the current
 * match. Each command builds a search from the field and the case button, runs it over the view's
 * text from an offset taken from the selection, and moves the selection to what it finds. The
 * results end in showScan(), which also writes the count label. Edits in the view restart a short
 * timer, so the count catches up once typing pauses. The commands do nothing when the view pointer
 * is null.
 */
#include "editor/view/FindBar.h"

#include "editor/view/EditorTextView.h"
#include "editor/view/WrappingLayout.h"
#include "platform/core/Strings.h"
#include "platform/desktop/AltKeyTyping.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>

#include <algorithm>

namespace quillet {

namespace {

// Long enough that a recount of a long text never runs between two keystrokes of a typist.
constexpr int kRecountDelayMilliseconds = 250;
// The least width of the fields, in average characters: enough to see what one types.
constexpr int kUsableFieldCharacters = 20;

QToolButton *makeToolButton(const char *iconName, const char *titleKey, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(iconName)));
    button->setText(Strings::text(titleKey));
    button->setToolTip(Strings::text(titleKey));
    button->setAutoRaise(true);
    // A tool button shows only its icon by default, so without a themed icon it would be blank;
    // the title takes its place.
    if (button->icon().isNull())
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

FindBar::FindBar(EditorTextView &view, QWidget *parent)
    : QWidget(parent)
    , m_view(&view)
    , m_searchField(new QLineEdit(this))
    , m_replaceField(new QLineEdit(this))
    , m_countLabel(new QLabel(this))
    , m_caseButton(new QToolButton(this))
    , m_replaceButton(new QPushButton(Strings::text("find_bar.replace"), this))
    , m_replaceAllButton(new QPushButton(Strings::text("find_bar.replace_all"), this))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    m_searchField->setPlaceholderText(Strings::text("find_bar.search_placeholder"));
    m_searchField->setClearButtonEnabled(true);
    AltKeyTyping::guard(*m_searchField);
    AltKeyTyping::guard(*m_replaceField);
    m_replaceField->setPlaceholderText(Strings::text("find_bar.replace_placeholder"));
    m_caseButton->setText(Strings::text("find_bar.match_case"));
    m_caseButton->setCheckable(true);
    m_caseButton->setAutoRaise(true);
    QToolButton *previousButton = makeToolButton("go-up", "find_bar.previous", this);
    QToolButton *nextButton = makeToolButton("go-down", "find_bar.next", this);
    auto *doneButton = new QPushButton(Strings::text("find_bar.done"), this);

    // What does not fit beside the search field goes to another row: a narrow pane neither
    // squeezes the field nor cuts the buttons' titles.
    m_searchField->setMinimumWidth(m_searchField->fontMetrics().averageCharWidth() * kUsableFieldCharacters);
    m_replaceField->setMinimumWidth(m_searchField->minimumWidth());
    // As wide as the usual counts, so that a count changing as the user types moves nothing.
    m_countLabel->setMinimumWidth(std::max({m_countLabel->fontMetrics().horizontalAdvance(Strings::text("find_bar.no_matches")),
                                            m_countLabel->fontMetrics().horizontalAdvance(
                                                Strings::format("find_bar.match_of", QStringLiteral("8888"), QStringLiteral("8888"))),
                                            m_countLabel->fontMetrics().horizontalAdvance(
                                                Strings::format("find_bar.matches", QStringLiteral("88888")))}));
    m_layout = new WrappingLayout(this);
    m_layout->setContentsMargins(6, 4, 6, 4);
    m_layout->setSpacing(4);
    m_layout->addGroup({m_searchField, m_countLabel}, m_searchField);
    m_layout->addGroup({previousButton, nextButton});
    m_layout->addGroup({m_caseButton});
    m_layout->addGroup({doneButton});
    m_layout->addRowBreak();
    m_layout->addGroup({m_replaceField}, m_replaceField);
    m_layout->addGroup({m_replaceButton, m_replaceAllButton});

    // Single shot, and started again by every change: the count runs once, 250 ms after the last
    // edit, not once per keystroke.
    m_recount.setSingleShot(true);
    m_recount.setInterval(kRecountDelayMilliseconds);
    connect(&m_recount, &QTimer::timeout, this, &FindBar::updateCount);
    // textEdited fires for the user's typing but not for setText(), so filling the field from the
    // selection in useSelectionForFind() does not start a search that moves the selection.
    connect(m_searchField, &QLineEdit::textEdited, this, &FindBar::searchAsYouType);
    connect(m_searchField, &QLineEdit::returnPressed, this, &FindBar::returnPressed);
    connect(m_replaceField, &QLineEdit::returnPressed, this, &FindBar::replace);
    connect(previousButton, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(nextButton, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_caseButton, &QToolButton::toggled, this, [this] { searchAsYouType(); });
    connect(doneButton, &QPushButton::clicked, this, &FindBar::hideBar);
    connect(m_replaceButton, &QPushButton::clicked, this, &FindBar::replace);
    connect(m_replaceAllButton, &QPushButton::clicked, this, &FindBar::replaceAll);
    // A hidden bar skips the recount, which would scan the whole text for a label nobody sees;
    // showFind() counts afresh when the bar comes back.
    connect(&view, &EditorTextView::textDidChange, this, [this] {
        if (isVisible() && !m_searchField->text().isEmpty())
            m_recount.start();
    });
    // Hidden explicitly, so that showing the bar does not bring the replace controls along;
    // showFind() decides on them each time.
    for (QWidget *replacing : {static_cast<QWidget *>(m_replaceField), static_cast<QWidget *>(m_replaceButton),
                               static_cast<QWidget *>(m_replaceAllButton)})
        replacing->hide();
    hide();
}

void FindBar::showFind(bool withReplace)
{
    // A read-only view gets the plain find bar even when replacing was asked for. The controls are
    // set both ways, so a later plain find also removes a replace row left from before.
    const bool canReplace = withReplace && m_view && !m_view->isReadOnly();
    for (QWidget *replacing : {static_cast<QWidget *>(m_replaceField), static_cast<QWidget *>(m_replaceButton),
                               static_cast<QWidget *>(m_replaceAllButton)})
        replacing->setVisible(canReplace);
    show();
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    m_searchField->selectAll();
    updateCount();
}

void FindBar::hideBar()
{
    // Asked before hide(), because hiding a widget that holds the focus takes the focus away from
    // it and the answer would be lost.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    m_recount.stop();
    hide();
    // The view gets the focus back only if the bar had it or nobody has it now; focus the user has
    // put in another widget stays there.
    if (m_view && (hadFocus || !QApplication::focusWidget()))
        m_view->setFocus(Qt::OtherFocusReason);
}

bool FindBar::showsReplace() const
{
    // isHidden() tells the field's own state, so the answer does not depend on whether the bar or
    // its window is on screen.
    return !m_replaceField->isHidden();
}

void FindBar::setCaseSensitive(bool caseSensitive)
{
    // A real change emits toggled, which searches again from the selection; setting the value it
    // already has does nothing.
    m_caseButton->setChecked(caseSensitive);
}

TextSearch FindBar::search() const
{
    return TextSearch(m_searchField->text(), m_caseButton->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// With "fo" selected at 10, typing another "o" scans from 10 again and can select "foo" there;
// starting at the selection's end, 12, would skip it.
void FindBar::searchAsYouType()
{
    if (!m_view)
        return;
    // From the start of the selection, so a match that grows with the pattern stays selected.
    showScan(search().scan(m_view->text(), m_view->selectedRange().location), true);
}

void FindBar::findNext()
{
    if (!m_view)
        return;
    const TextRange selected = m_view->selectedRange();
    // From the end of the selection: a match right after a replacement is the next one.
    showScan(search().scan(m_view->text(), selected.location + selected.length), true);
}

void FindBar::findPrevious()
{
    if (!m_view)
        return;
    // With a match of length 3 selected at 10 the limit passed is 12, inside that match. For a
    // bare insertion point at 10 the length counts as 1, so the limit stays 10 and does not slip
    // to 9.
    const TextSearch search = this->search();
    const TextRange selected = m_view->selectedRange();
    // Before the end of the selection less one, so the selected match itself is passed over.
    const std::optional<qsizetype> match =
        search.previous(m_view->text(), selected.location + qMax<qsizetype>(selected.length, 1) - 1);
    if (match)
        m_view->setSelectedRange({*match, search.patternLength()});
    // Scans again from the new selection, since previous() yields only an offset and the label
    // needs the place and the total.
    updateCount();
}

void FindBar::returnPressed()
{
    // The returnPressed signal carries no modifiers, so Shift is read from the application's
    // keyboard state.
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier)
        findPrevious();
    else
        findNext();
}

void FindBar::useSelectionForFind()
{
    if (!m_view)
        return;
    const TextRange selected = m_view->selectedRange();
    if (selected.length == 0)
        return;
    // The field holds one line: a selection over several lines searches for its first one.
    QString pattern = m_view->text().mid(selected.location, selected.length);
    const auto lineEnd = std::find_if(pattern.cbegin(), pattern.cend(), [](QChar c) {
        return c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029);
    });
    // Selecting "foo\r\nbar" searches for "foo". A selection that begins with a terminator leaves
    // nothing, and the field then keeps its former pattern.
    pattern.truncate(lineEnd - pattern.cbegin());
    if (pattern.isEmpty())
        return;
    m_searchField->setText(pattern);
    updateCount();
}

void FindBar::replace()
{
    if (!m_view || m_view->isReadOnly())
        return;
    const TextSearch search = this->search();
    const TextRange selected = m_view->selectedRange();
    // Replaces only when the selection is itself a match under the current pattern and case
    // setting. Otherwise the first press just moves to the next match, so the user sees what will
    // be replaced before it changes.
    if (search.matchesAt(m_view->text(), selected.location, selected.length)) {
        QTextCursor cursor = m_view->textCursor();
        cursor.insertText(m_replaceField->text());
        // The cursor now stands after the inserted text with nothing selected, so findNext()
        // starts behind it. Replacing "a" with "aa" therefore does not find its own output.
        m_view->setTextCursor(cursor);
    }
    findNext();
}

qsizetype FindBar::replaceAll()
{
    if (!m_view || m_view->isReadOnly())
        return 0;
    const QString &text = m_view->text();
    // All matches are gathered before the first edit, so text brought in by a replacement is never
    // searched.
    const QList<qsizetype> matches = search().all(text);
    if (matches.isEmpty()) {
        updateCount();
        return 0;
    }
    // Matches are offsets in the text with its original terminators, while QTextCursor counts each
    // terminator as one. In "a\r\nb" the "b" is at offset 3 but at document position 2. The
    // pattern comes from a one-line field, so its length needs no such conversion.
    const QList<int> positions = m_view->storage().documentPositions(matches);
    const int length = static_cast<int>(m_searchField->text().size());
    const QString replacement = m_replaceField->text();
    QTextCursor cursor(m_view->document());
    // One edit block is one undo step; from the last match back, so earlier positions hold.
    cursor.beginEditBlock();
    // With matches at 0 and 5, replacing one character by three at 0 first would push the second
    // match to 7; going backwards, 5 is done while it still holds.
    for (auto it = positions.crbegin(); it != positions.crend(); ++it) {
        cursor.setPosition(*it);
        cursor.setPosition(*it + length, QTextCursor::KeepAnchor);
        cursor.insertText(replacement);
    }
    cursor.endEditBlock();
    // The last edit was the first match in the text, so the insertion point ends up right after
    // that replacement.
    m_view->setTextCursor(cursor);
    updateCount();
    return matches.size();
}

// Starts at the selection's start, so a selected match is the one the scan reports and the label
// can give its place. The selection itself is not moved.
void FindBar::updateCount()
{
    if (m_view)
        showScan(search().scan(m_view->text(), m_view->selectedRange().location), false);
}

void FindBar::showScan(const TextSearch::Scan &scan, bool selectMatch)
{
    // This result is current, so a pending recount, such as one set off by the replacement just
    // made, would only repeat the work.
    m_recount.stop();
    // An empty pattern clears the label instead of reporting no matches, and leaves the selection
    // alone.
    if (m_searchField->text().isEmpty()) {
        m_countLabel->clear();
        return;
    }
    if (selectMatch && scan.match)
        m_view->setSelectedRange({*scan.match, m_searchField->text().size()});
    // The place only while that match is the selection.
    const TextRange selected = m_view->selectedRange();
    // Both start and length must agree. For "foo" found at 10, a selection of 3 from 10 shows the
    // place and the total, while a bare insertion point at 10 shows the total only.
    const bool onMatch = scan.match && *scan.match == selected.location && selected.length == m_searchField->text().size();
    if (scan.total == 0)
        m_countLabel->setText(Strings::text("find_bar.no_matches"));
    else if (onMatch)
        m_countLabel->setText(Strings::format("find_bar.match_of", QString::number(scan.place), QString::number(scan.total)));
    else if (scan.total == 1)
        m_countLabel->setText(Strings::text("find_bar.one_match"));
    else
        m_countLabel->setText(Strings::format("find_bar.matches", QString::number(scan.total)));
}

QString FindBar::countText() const
{
    return m_countLabel->text();
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    // The fields and buttons pass Escape up to here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hideBar();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quillet
