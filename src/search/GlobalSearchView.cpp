/*
 * Turns the field's text into a flat list of header and match rows and moves a selection over it.
 * A text change runs the search, rebuilds m_rows, gives the model the same list and selects the
 * first match, so a row number means the same in both. An event filter on the field takes the
 * navigation keys before the field does. m_selectedRow holds the selection that the keys work
 * from, and the list's own selection is set to follow it. A chosen match leaves through
 * onActivate.
 */
#include "search/GlobalSearchView.h"

#include "platform/core/Strings.h"
#include "platform/desktop/AltKeyTyping.h"
#include "search/GlobalSearchRowDelegate.h"
#include "search/GlobalSearchRowModel.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int kFieldMargin = 12;
constexpr int kFieldTop = 10;
constexpr int kFieldHeight = 28;
constexpr int kFieldFontSize = 15;
constexpr int kEmptyLabelFontSize = 12;
constexpr int kEmptyLabelTop = 24;

} // namespace

GlobalSearchView::GlobalSearchView(QWidget *parent)
    : QWidget(parent)
    , m_themeBackground(palette().color(QPalette::Window))
{
    // Comes after m_themeBackground is set, because the first palette is built from it.
    setupViews();
}

GlobalSearchView::~GlobalSearchView() = default;

void GlobalSearchView::setupViews()
{
    setObjectName(QStringLiteral("globalSearchView"));
    setAutoFillBackground(true);

    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("globalSearchField"));
    m_searchField->setPlaceholderText(Strings::text("search.global.placeholder"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setFixedHeight(kFieldHeight);
    QFont fieldFont = m_searchField->font();
    fieldFont.setPixelSize(kFieldFontSize);
    m_searchField->setFont(fieldFont);
    m_searchField->setFrame(false);
    m_searchField->installEventFilter(this);
    // As in the text and the find bar: an Alt combination is a command (a menu's letter), never
    // typing.
    AltKeyTyping::guard(*m_searchField);
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { refreshResults(); });

    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    m_model = new GlobalSearchRowModel(this);
    m_tableView = new QListView(this);
    m_tableView->setObjectName(QStringLiteral("globalSearchResults"));
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new GlobalSearchRowDelegate(*m_model, m_tableView));
    // Each row is kRowHeight tall, so the list can measure one item and lay out the rest from it.
    m_tableView->setUniformItemSizes(true);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The typing stays in the search field; the list only shows where the arrows are.
    m_tableView->setFocusPolicy(Qt::NoFocus);
    m_tableView->viewport()->setAutoFillBackground(false);
    connect(m_tableView, &QListView::clicked, this, [this](const QModelIndex &index) { tableClicked(index.row()); });

    // A child of the list but in no layout, so placeEmptyLabel positions it by hand, also on the
    // list's resizes seen by the event filter.
    m_emptyLabel = new QLabel(m_tableView);
    m_emptyLabel->setObjectName(QStringLiteral("globalSearchEmptyLabel"));
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont labelFont = m_emptyLabel->font();
    labelFont.setPixelSize(kEmptyLabelFontSize);
    m_emptyLabel->setFont(labelFont);
    m_emptyLabel->setForegroundRole(QPalette::PlaceholderText);
    m_emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tableView->installEventFilter(this);

    auto *fieldRow = new QVBoxLayout;
    fieldRow->setContentsMargins(kFieldMargin, kFieldTop, kFieldMargin, kFieldTop);
    fieldRow->addWidget(m_searchField);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(fieldRow);
    layout->addWidget(separator);
    layout->addWidget(m_tableView, 1);

    applyThemeColors();
    // Last, because it uses the field, the model, the list and the label. The query is still
    // empty, so this puts up the hint.
    refreshResults();
}

void GlobalSearchView::prepareForShow()
{
    {
        // Emptying the field searches once, below, not twice.
        const QSignalBlocker blocker(m_searchField);
        m_searchField->clear();
    }
    refreshResults();
    // The focus is requested from the event loop, after the caller has finished showing the panel.
    // The request is dropped if the view is gone by then.
    QTimer::singleShot(0, this, [view = QPointer<GlobalSearchView>(this)] {
        if (view)
            view->m_searchField->setFocus(Qt::OtherFocusReason);
    });
}

void GlobalSearchView::refreshResults()
{
    const QString query = m_searchField->text();
    const QList<GlobalSearchTabResult> results = GlobalSearch::search(query, tabsProvider ? tabsProvider() : QList<GlobalSearch::Source>());
    // Two tabs with 2 and 1 matches give header, match, match, header, match: rows 0 to 4, with
    // the matches at 1, 2 and 4.
    QList<Row> rows;
    for (const GlobalSearchTabResult &result : results) {
        rows.append({Row::Kind::Header, result, {}});
        const GlobalSearchTabResult owner{result.tabID, result.tabName, result.nameMatched, {}};
        for (const GlobalSearchMatch &match : result.matches)
            rows.append({Row::Kind::Match, owner, match});
    }
    m_rows = rows;
    m_model->setRows(m_rows);

    // The search trims the query too, so a field of spaces has searched for nothing and gets the
    // hint, not the message about no matches.
    if (query.trimmed().isEmpty()) {
        m_emptyLabel->setText(Strings::text("search.global.hint"));
        m_emptyLabel->show();
    } else if (m_rows.isEmpty()) {
        m_emptyLabel->setText(Strings::text("search.global.no_matches"));
        m_emptyLabel->show();
    } else {
        m_emptyLabel->hide();
    }
    // The label's height depends on the text just set.
    placeEmptyLabel();

    // The old row number belonged to the previous list, and the model's reset cleared the list's
    // selection, so both are set anew. With no matches the selection is empty.
    m_selectedRow = firstMatchRow();
    selectRow(m_selectedRow);
}

std::optional<int> GlobalSearchView::firstMatchRow() const
{
    return nextMatchRow(std::nullopt);
}

// With no start the scan begins at row 0. If no match follows, the start comes back unchanged, so
// Down stays on the last match instead of wrapping. With matches at 1, 2 and 4, a start of 2 skips
// the header at 3 and gives 4, and 4 gives 4.
std::optional<int> GlobalSearchView::nextMatchRow(std::optional<int> after) const
{
    for (int row = after ? *after + 1 : 0; row < m_rows.size(); ++row) {
        if (row >= 0 && m_rows[row].isMatch())
            return row;
    }
    return after;
}

std::optional<int> GlobalSearchView::previousMatchRow(std::optional<int> before) const
{
    if (!before)
        return before;
    // A start past the end is pulled back to the list: 9 with 5 rows looks at row 4 first. With no
    // match above, the start is returned, so Up stays on the first match.
    for (int row = std::min<int>(*before, int(m_rows.size())) - 1; row >= 0; --row) {
        if (m_rows[row].isMatch())
            return row;
    }
    return before;
}

void GlobalSearchView::activateRow(std::optional<int> row)
{
    // Return may arrive with nothing selected; that, a header or a row outside the list does
    // nothing.
    if (!row || *row < 0 || *row >= m_rows.size() || !m_rows[*row].isMatch())
        return;
    const Row &chosen = m_rows[*row];
    if (onActivate)
        onActivate(chosen.result.tabID, chosen.match.range);
}

void GlobalSearchView::tableClicked(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    if (m_rows[row].isMatch()) {
        m_selectedRow = row;
        selectRow(row);
        activateRow(row);
    } else {
        // The list cleared its selection on the press; the arrows and Return go on from the
        // match that was selected.
        selectRow(m_selectedRow);
    }
    // Activating a match can hide the panel before this line is reached, and a hidden window
    // should not ask for the keyboard.
    if (m_searchField->window()->isVisible())
        m_searchField->setFocus(Qt::MouseFocusReason);
}

// Changes the list only; callers set m_selectedRow themselves. The current index moves along with
// the selection, so the two do not drift apart.
void GlobalSearchView::selectRow(std::optional<int> row)
{
    if (!row) {
        m_tableView->clearSelection();
        m_tableView->setCurrentIndex({});
        return;
    }
    const QModelIndex index = m_model->index(*row);
    m_tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_tableView->scrollTo(index);
}

void GlobalSearchView::placeEmptyLabel()
{
    m_emptyLabel->setGeometry(0, kEmptyLabelTop, m_tableView->width(), m_emptyLabel->sizeHint().height());
}

bool GlobalSearchView::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed and still goes on to the base class below.
    if (watched == m_tableView && event->type() == QEvent::Resize)
        placeEmptyLabel();
    if (watched != m_searchField || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keys with Shift, Ctrl, Alt or Meta are left to the field's own handling. The keypad flag is
    // let through because the keypad's Enter carries it.
    if (key->modifiers() & ~(Qt::KeypadModifier))
        return QWidget::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Down:
        m_selectedRow = nextMatchRow(m_selectedRow);
        selectRow(m_selectedRow);
        // Returning true keeps the key from the field, here and in the cases below, even when it
        // changed nothing.
        return true;
    case Qt::Key_Up:
        m_selectedRow = previousMatchRow(m_selectedRow);
        selectRow(m_selectedRow);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activateRow(m_selectedRow);
        return true;
    case Qt::Key_Escape:
        if (onClose)
            onClose();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void GlobalSearchView::setDark(bool isDark)
{
    m_isDark = isDark;
    applyThemeColors();
}

void GlobalSearchView::setThemeBackground(const QColor &background)
{
    m_themeBackground = background;
    applyThemeColors();
}

// Rebuilds the colours from both stored values, so setDark and setThemeBackground may come in
// either order.
void GlobalSearchView::applyThemeColors()
{
    QPalette colors = palette();
    const QColor text = m_isDark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x1D, 0x1D, 0x1F);
    // Window is also the colour the panel fills its rounded background with; Base covers the field
    // and the list.
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
        colors.setColor(role, m_themeBackground);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        colors.setColor(role, text);
    QColor placeholder = text;
    placeholder.setAlphaF(0.5f);
    colors.setColor(QPalette::PlaceholderText, placeholder);
    setPalette(colors);
}

} // namespace quillet
