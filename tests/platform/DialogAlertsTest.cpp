/*
 * Drives real message boxes through the alert interface and checks which answer each button or key
 * gives. Showing an alert blocks until the box closes, so a test first queues its answer and only
 * then runs the alert. The queued answer finds the box among the top-level widgets, acts on it and
 * so lets the blocked call return.
 */
#include "platform/DialogAlerts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Presses a button of the message box once it is up.
void answerWith(std::function<void(QMessageBox *)> answer)
{
    // A zero timer waits for an event loop, and the next one to turn is the loop that the modal
    // box runs. It fires once, so each alert needs an answer queued of its own.
    QTimer::singleShot(0, [answer] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
                answer(box);
                return;
            }
        }
        ADD_FAILURE() << "no message box";
    });
}

QAbstractButton *buttonTitled(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

Alerts::Alert saveChanges()
{
    Alerts::Alert alert;
    alert.messageText = QStringLiteral("Do you want to save changes?");
    alert.buttonTitles = {QStringLiteral("Save"), QStringLiteral("Don't save"), QStringLiteral("Cancel")};
    return alert;
}

} // namespace

TEST(DialogAlerts, ButtonsAnswerFromOneThousandInOrder)
{
    DialogAlerts alerts;
    const std::pair<QString, int> cases[] = {
        {QStringLiteral("Save"), Alerts::kFirstButton},
        {QStringLiteral("Don't save"), Alerts::kSecondButton},
        {QStringLiteral("Cancel"), Alerts::kThirdButton},
    };
    for (const auto &[title, answer] : cases) {
        // The title is captured under a new name because a structured binding can't be captured
        // directly before C++20.
        answerWith([title = title](QMessageBox *box) { buttonTitled(box, title)->click(); });
        EXPECT_EQ(alerts.runModal(saveChanges()), answer) << qPrintable(title);
    }
}

TEST(DialogAlerts, EscapePressesTheLastButtonAndReturnTheFirst)
{
    DialogAlerts alerts;
    // The keys go to the box itself, not to a button: Escape must give Cancel, the third title,
    // and Return must give Save, the first.
    answerWith([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(alerts.runModal(saveChanges()), Alerts::kThirdButton);
    answerWith([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_EQ(alerts.runModal(saveChanges()), Alerts::kFirstButton);
}

TEST(DialogAlerts, AnAlertWithoutButtonsHasOneOKButton)
{
    DialogAlerts alerts;
    Alerts::Alert alert;
    alert.style = Alerts::Style::Critical;
    alert.messageText = QStringLiteral("Can't save \"a.txt\"");
    alert.informativeText = QStringLiteral("<b>not markup</b>");
    answerWith([](QMessageBox *box) {
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->text(), QStringLiteral("Can't save \"a.txt\""));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // Qt has no public access to this label, so it is found by the object name that Qt gives
        // it internally. The tags in the text must show as typed.
        const auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(informative);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        EXPECT_EQ(informative->text(), QStringLiteral("<b>not markup</b>"));
        box->buttons().first()->click();
    });
    EXPECT_EQ(alerts.runModal(alert), Alerts::kFirstButton);
}
