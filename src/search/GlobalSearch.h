#pragma once

#include "editor/view/EditorTextView.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

namespace quillet {

// One place in a tab's text where the query was found.
struct GlobalSearchMatch
{
    // The matched text in UTF-16 units of the tab's content; (0, 0) for a match of the name only.
    TextRange range;
    // The line of the match's start, from 1; only line feeds start a line here.
    int lineNumber = 1;
    // The one-line excerpt shown for the match.
    QString snippet;
    // The part of the snippet to show in bold, in UTF-16 units of the snippet; its location is
    // GlobalSearch::kNotFound when nothing is bold.
    TextRange highlightRange;

    bool operator==(const GlobalSearchMatch &) const = default;
};

// The findings for one tab.
struct GlobalSearchTabResult
{
    QUuid tabID;
    QString tabName;
    bool nameMatched = false;
    // In text order; never empty.
    QList<GlobalSearchMatch> matches;

    bool operator==(const GlobalSearchTabResult &) const = default;
};

// The search across every open tab: which tabs' names hold the query and where their texts do,
// each place with its line number and an excerpt. A pure function of its inputs: no state, no
// store, no user interface.
class GlobalSearch
{
public:
    // One searchable tab.
    struct Source
    {
        QUuid id;
        QString name;
        QString content;
    };

    struct Snippet
    {
        QString text;
        TextRange highlight;
        bool operator==(const Snippet &) const = default;
    };

    static constexpr qsizetype kNotFound = -1;
    static constexpr int kMaxMatchesPerTab = 50;
    static constexpr qsizetype kMaxSnippetLength = 120;

    // The results of the tabs that matched, in the order of the sources. The query is trimmed
    // of white space and line breaks; an empty query finds nothing. Case does not count,
    // accents do.
    static QList<GlobalSearchTabResult> search(const QString &query, const QList<Source> &sources);
    // The excerpt of the line (or lines) that the match touches, with the match in bold.
    static Snippet lineContext(QStringView text, TextRange match);
    // The excerpt for a tab that matched by its name only: its first non-blank line.
    static QString makeSnippet(QStringView text);

    GlobalSearch() = delete;
};

} // namespace quillet
