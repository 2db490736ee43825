#include "platform/desktop/AltKeyTyping.h"

#include <QKeyEvent>
#include <QWidget>

namespace quillet {

bool AltKeyTyping::isAltCombination(const QKeyEvent &event)
{
    if (!event.modifiers().testFlag(Qt::AltModifier))
        return false;
    const QString text = event.text();
    // Alt with Return, Backspace or an arrow types nothing and stays the control's.
    return !text.isEmpty() && text.front().isPrint();
}

void AltKeyTyping::guard(QWidget &field)
{
    field.installEventFilter(new AltKeyTyping(&field));
}

bool AltKeyTyping::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isAltCombination(static_cast<QKeyEvent &>(*event))) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillet
