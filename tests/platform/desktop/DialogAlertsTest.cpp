#include "platform/desktop/DialogAlerts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Presses a button of the message box once it is up.
void answerWith(std::function<void(QMessageBox *)> answer)
{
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
        answerWith([title = title](QMessageBox *box) { buttonTitled(box, title)->click(); });
        EXPECT_EQ(alerts.runModal(saveChanges()), answer) << qPrintable(title);
    }
}

TEST(DialogAlerts, EscapePressesTheLastButtonAndReturnTheFirst)
{
    DialogAlerts alerts;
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
        const auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(informative);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        EXPECT_EQ(informative->text(), QStringLiteral("<b>not markup</b>"));
        box->buttons().first()->click();
    });
    EXPECT_EQ(alerts.runModal(alert), Alerts::kFirstButton);
}

// An alert of one short title over a reason, as a failed update check shows it, is wide enough
// to read: the reason wraps into a few lines of a box of at least DialogAlerts::kMinimumTextWidth
// average characters, and no line runs past the box.
TEST(DialogAlerts, AShortTitleOverALongReasonIsNotCramped)
{
    DialogAlerts alerts;
    const QString reasons[] = {
        QStringLiteral("Failed to check for updates: Host api.github.com not found"),
        QStringLiteral("Failed to check for updates: Error transferring https://api.github.com/repos/orvendel/quillet/"
                       "releases/latest - server replied: Service Unavailable. The release service may be down for "
                       "maintenance; try again later."),
    };
    for (const QString &reason : reasons) {
        Alerts::Alert alert;
        alert.style = Alerts::Style::Warning;
        alert.messageText = QStringLiteral("Update check failed");
        alert.informativeText = reason;
        answerWith([&](QMessageBox *box) {
            const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
            ASSERT_NE(label, nullptr);
            const QFontMetrics metrics(label->font());
            EXPECT_GE(label->width(), metrics.averageCharWidth() * DialogAlerts::kMinimumTextWidth);
            EXPECT_TRUE(label->wordWrap());
            // Every line of the wrapped reason is inside the label, and the label inside the box.
            const QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, reason);
            EXPECT_LE(needed.height(), label->height());
            EXPECT_LE(label->geometry().right(), box->width());
            EXPECT_LE(needed.height(), metrics.lineSpacing() * 5) << "a few lines, not a column of words";
            box->buttons().constFirst()->click();
        });
        alerts.runModal(alert);
    }
}

namespace {

// Whether the label shows the whole of its text: on one line as wide as the text, or wrapped
// into lines that its height holds; and inside the box.
::testing::AssertionResult showsItsWholeText(const QMessageBox *box, const QLabel *label)
{
    if (!label)
        return ::testing::AssertionFailure() << "no label";
    if (label->geometry().right() >= box->width() || label->geometry().bottom() >= box->height())
        return ::testing::AssertionFailure() << "the label runs past the box";
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height())
            return ::testing::AssertionFailure() << "wrapped, it needs " << needed << " px of height, has " << label->height();
        // A word wider than the label is not wrapped but cut off at its edge.
        const int widest = label->fontMetrics().boundingRect(label->contentsRect(), Qt::TextWordWrap, label->text()).width();
        if (widest > label->contentsRect().width())
            return ::testing::AssertionFailure() << "wrapped, a line needs " << widest << " px, has " << label->contentsRect().width();
        return ::testing::AssertionSuccess();
    }
    const int needed = label->sizeHint().width();
    if (needed > label->width())
        return ::testing::AssertionFailure() << "on one line, it needs " << needed << " px, has " << label->width();
    return ::testing::AssertionSuccess();
}

} // namespace

// The title names the tab or the file: a long name is shown whole, not cut off at the box's
// edge, at the default font; from the longest scratch-tab name to the longest file name.
TEST(DialogAlerts, EveryAlertShowsItsWholeText)
{
    const QString scratchName = QStringLiteral("temporary scratch words and mo");
    ASSERT_EQ(scratchName.size(), 30);
    const QString fileName = QString(251, u'n') + QStringLiteral(".txt");
    const QString longPath = QStringLiteral("/home/someone/") + QString(200, u'd') + u'/' + fileName;
    struct Case
    {
        const char *name;
        QString title;
        QString informative;
        QStringList buttons;
    };
    const QStringList saveButtons{QStringLiteral("Save"), QStringLiteral("Don't save"), QStringLiteral("Cancel")};
    const QString lost = QStringLiteral("Your changes will be lost if you don't save them.");
    const Case cases[] = {
        {"save changes, scratch tab", QStringLiteral("Do you want to save changes to \"%1\"?").arg(scratchName), lost,
         saveButtons},
        {"save changes, short name", QStringLiteral("Do you want to save changes to \"a\"?"), lost, saveButtons},
        {"save changes, file", QStringLiteral("Do you want to save changes to \"%1\"?").arg(fileName), lost, saveButtons},
        {"changed outside", QStringLiteral("\"%1\" has been modified externally.").arg(fileName),
         QStringLiteral("Do you want to reload it from disk or keep your changes?"),
         {QStringLiteral("Reload"), QStringLiteral("Keep my changes")}},
        {"can't save", QStringLiteral("Can't save \"%1\"").arg(scratchName), QStringLiteral("No space left on device"), {}},
        {"can't save a long file name", QStringLiteral("Can't save \"%1\"").arg(fileName),
         QStringLiteral("\"%1\" could not be written: No space left on device").arg(fileName), {}},
        {"can't open a long path", QStringLiteral("Can't open \"%1\"").arg(longPath), QStringLiteral("It is a folder."), {}},
    };
    DialogAlerts alerts;
    for (const Case &c : cases) {
        Alerts::Alert alert;
        alert.messageText = c.title;
        alert.informativeText = c.informative;
        alert.buttonTitles = c.buttons;
        answerWith([&](QMessageBox *box) {
            const auto *title = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            EXPECT_TRUE(showsItsWholeText(box, title)) << c.name;
            // Every character of it, with no more than a place to break between them.
            if (title) {
                EXPECT_EQ(QString(title->text()).remove(QChar(0x200B)), c.title) << c.name;
            }
            EXPECT_TRUE(showsItsWholeText(box, box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))))
                << c.name;
            EXPECT_LE(box->width(), box->screen()->availableGeometry().width()) << c.name;
            box->buttons().constFirst()->click();
        });
        alerts.runModal(alert);
    }
}
