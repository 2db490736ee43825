#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace quillet {

// Alt with a key is a command on Linux desktops (Alt+F opens the File menu), never typing:
// Qt's text controls would otherwise type the key's character. AltGr, the key that types a
// layout's third characters ("@" on a German keyboard), is not Alt and keeps typing.
class AltKeyTyping final : public QObject
{
    Q_OBJECT

public:
    // Whether the press holds Alt and would type a character.
    static bool isAltCombination(const QKeyEvent &event);
    // Keeps such presses from typing into the field; they go on to its parents, as a key the
    // field did not use.
    static void guard(QWidget &field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

} // namespace quillet
