#pragma once

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>

class QAction;

namespace quillet {

// Underlined letters of menus: Alt with a letter opens a menu of the menu bar, and the letter
// alone chooses an item of an open menu, as in every Linux editor. The letters of one menu
// differ from each other; a title gets the letter asked for where it has it and that letter is
// still free (a translation may lack it), else the first free letter that starts a word, else
// any free letter or digit, else none.
class MenuMnemonics final
{
public:
    MenuMnemonics() = delete;

    // The title (a menu's text, where "&&" shows one "&") with "&" before its letter; a title
    // that has its letter already keeps it. `taken` gathers the letters used, upper case.
    static QString mark(const QString &title, QChar preferred, QString &taken);
    // Marks the items in order, a submenu by its title; the letters asked for go by the item's
    // object name, or the submenu's. Separators and hidden items get none.
    static void assign(const QList<QAction *> &items, const QHash<QString, QChar> &preferred);
    // A text from data (a path, a tab's name) that a menu must show as it is, "&" included.
    static QString literal(const QString &text);
};

} // namespace quillet
