#include "app/QuilletApplication.h"

#include <QDialog>
#include <QEvent>

namespace quillet {

QuilletApplication::QuilletApplication(int &argc, char **argv) : QApplication(argc, argv) {}

void QuilletApplication::end()
{
    m_ending = true;
    // Ends every loop that runs, the dialogs' included, once the event loop has started.
    QCoreApplication::exit(0);
    // Before it has, exit() does nothing: a dialog shown at launch is ended by hand, so that the
    // launch comes to its end (and main then does not enter the loop).
    QList<QDialog *> ended;
    while (auto *dialog = qobject_cast<QDialog *>(activeModalWidget())) {
        if (ended.contains(dialog))
            break;
        ended.append(dialog);
        dialog->done(QDialog::Rejected);
    }
}

bool QuilletApplication::event(QEvent *event)
{
    // Posted by quit(), and by the session manager when the session ends.
    if (event->type() == QEvent::Quit) {
        end();
        event->accept();
        return true;
    }
    return QApplication::event(event);
}

} // namespace quillet
