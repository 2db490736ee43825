#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace quillet {

// A bar across the top of the editor window that tells the user of a problem without stopping
// their work. It shows while it has a message. A bar that may be dismissed has a button for
// that; one that may not stays until its owner clears the message, when the problem is over.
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
    QString message() const;
    // The dismiss button, or nullptr when the bar stays until resolved.
    QPushButton *dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label = nullptr;
    QPushButton *m_dismiss = nullptr;
};

} // namespace quillet
