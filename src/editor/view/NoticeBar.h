#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace quillet {

// A bar across the top of the editor window that tells the user of a problem without stopping
// their work. It shows while it has a message, on one line: the message's first line, which
// says what is wrong and why; later lines (the files concerned) show only in the bar's tooltip,
// which holds the whole message whenever the bar shows less of it, as when a first line too long
// for the bar is cut short with an ellipsis. A bar that may be dismissed has a button for that;
// one that may not stays until its owner clears the message, when the problem is over.
class NoticeBar final : public QFrame
{
    Q_OBJECT

public:
    enum class Dismissal {
        ByTheUser,
        WhenResolved,
    };

    explicit NoticeBar(Dismissal dismissal, QWidget *parent = nullptr);

    // Shows the message; an empty one hides the bar.
    void setMessage(const QString &message);
    // The whole message while the bar shows.
    QString message() const;
    // The dismiss button, or nullptr when the bar stays until resolved.
    QPushButton *dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Fits the message to the label's width.
    void elide();

    QString m_message;
    QLabel *m_label = nullptr;
    QPushButton *m_dismiss = nullptr;
};

} // namespace quillet
