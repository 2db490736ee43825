#include "app/MenuMnemonics.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMenu>

#include <functional>
#include <optional>
#include <utility>

namespace quillet {

namespace {

bool startsWord(const QString &title, qsizetype at)
{
    return at == 0 || !title.at(at - 1).isLetterOrNumber();
}

} // namespace

QString MenuMnemonics::literal(const QString &text)
{
    QString shown = text;
    return shown.replace(u'&', QStringLiteral("&&"));
}

QString MenuMnemonics::mark(const QString &title, QChar preferred, QString &taken)
{
    // A title that has its letter already (from a translation, or marked before) keeps it.
    const QKeySequence own = QKeySequence::mnemonic(title);
    if (!own.isEmpty()) {
        const QChar letter = QChar(static_cast<char16_t>(own[0].key())).toUpper();
        if (!taken.contains(letter))
            taken.append(letter);
        return title;
    }
    // The places that can carry the mark: not the "&&" that shows one "&".
    QList<qsizetype> places;
    for (qsizetype at = 0; at < title.size(); ++at) {
        if (title.at(at) == u'&') {
            ++at;
            continue;
        }
        if (title.at(at).isLetterOrNumber())
            places.append(at);
    }
    const auto upper = [&](qsizetype at) { return title.at(at).toUpper(); };
    std::optional<qsizetype> chosen;
    const auto choose = [&](const std::function<bool(qsizetype)> &fits) {
        for (const qsizetype at : std::as_const(places)) {
            if (!chosen && fits(at))
                chosen = at;
        }
    };
    if (!preferred.isNull() && !taken.contains(preferred.toUpper())) {
        // Where the letter begins a word first ("Save &as" rather than "S&ave as").
        choose([&](qsizetype at) { return upper(at) == preferred.toUpper() && startsWord(title, at); });
        choose([&](qsizetype at) { return upper(at) == preferred.toUpper(); });
    }
    choose([&](qsizetype at) { return !taken.contains(upper(at)) && startsWord(title, at); });
    choose([&](qsizetype at) { return !taken.contains(upper(at)); });
    if (!chosen)
        return title;
    taken.append(upper(*chosen));
    QString marked = title;
    return marked.insert(*chosen, u'&');
}

void MenuMnemonics::assign(const QList<QAction *> &items, const QHash<QString, QChar> &preferred)
{
    QString taken;
    // The letters asked for go first, so an item earlier in the menu does not take one that a
    // later item asked for.
    for (QAction *item : items) {
        if (const QChar wanted = preferred.value(item->menu() ? item->menu()->objectName() : item->objectName());
            !wanted.isNull())
            taken.append(wanted.toUpper());
    }
    QString given;
    for (QAction *item : items) {
        if (item->isSeparator() || !item->isVisible() || item->text().isEmpty())
            continue;
        const QChar wanted = preferred.value(item->menu() ? item->menu()->objectName() : item->objectName());
        // Its own letter is free for it alone.
        QString others = given;
        for (const QChar c : std::as_const(taken)) {
            if (c != wanted.toUpper())
                others.append(c);
        }
        const QString before = others;
        const QString marked = mark(item->text(), wanted, others);
        if (others.size() > before.size())
            given.append(others.back());
        item->setText(marked);
    }
}

} // namespace quillet
