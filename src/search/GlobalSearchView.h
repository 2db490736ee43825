#pragma once

#include "search/GlobalSearch.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;

namespace quillet {

class GlobalSearchRowModel;

// The content of the search panel: a search field over the results, one header row per tab
// and one row per match. The keyboard stays in the field: the arrows move between match rows,
// Return reveals the selected match, Escape closes. Every keystroke searches again.
class GlobalSearchView final : public QWidget
{
    Q_OBJECT

public:
    // One line of the results.
    struct Row
    {
        enum class Kind { Header, Match };
        Kind kind = Kind::Header;
        // The tab's findings (a header row) or only its id and name (a match row).
        GlobalSearchTabResult result;
        // The match of a match row.
        GlobalSearchMatch match;

        bool isMatch() const { return kind == Kind::Match; }
    };

    static constexpr int kRowHeight = 24;

    explicit GlobalSearchView(QWidget *parent = nullptr);
    ~GlobalSearchView() override;

    // Callbacks of the owner.
    std::function<void(const QUuid &tabID, TextRange range)> onActivate;
    std::function<void()> onClose;
    std::function<QList<GlobalSearch::Source>()> tabsProvider = [] { return QList<GlobalSearch::Source>(); };

    // Every opening starts with an empty query and the keyboard in the field.
    void prepareForShow();
    // Searches again with the field's text and the current tabs.
    void refreshResults();

    std::optional<int> firstMatchRow() const;
    std::optional<int> nextMatchRow(std::optional<int> after) const;
    std::optional<int> previousMatchRow(std::optional<int> before) const;
    void activateRow(std::optional<int> row);
    // A click on a row of the results.
    void tableClicked(int row);

    void setDark(bool isDark);
    void setThemeBackground(const QColor &background);

    QLineEdit *searchField() const { return m_searchField; }
    QListView *tableView() const { return m_tableView; }
    QLabel *emptyLabel() const { return m_emptyLabel; }
    const QList<Row> &rows() const { return m_rows; }
    std::optional<int> selectedRow() const { return m_selectedRow; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupViews();
    void applyThemeColors();
    void selectRow(std::optional<int> row);
    void placeEmptyLabel();

    QLineEdit *m_searchField = nullptr;
    QListView *m_tableView = nullptr;
    QLabel *m_emptyLabel = nullptr;
    GlobalSearchRowModel *m_model = nullptr;
    QList<Row> m_rows;
    std::optional<int> m_selectedRow;
    bool m_isDark = false;
    QColor m_themeBackground;
};

} // namespace quillet
