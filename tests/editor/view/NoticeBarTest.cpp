// The notice bar over the editor: one line whatever the reason, the whole reason in its tooltip.
#include "editor/view/NoticeBar.h"

#include "support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillet;

namespace {

// A reason as a full disk gives it: a long path and the system's words, with a line break.
QString longReason()
{
    return QStringLiteral("Your tabs could not be saved to /home/someone/.local/share/Quillet/")
           + QString(40, u'a') + QStringLiteral("/session.json: No space left on device.\n")
           + QStringLiteral("Free some space; Quillet tries again with the next change, and your text stays open.");
}

struct Case
{
    const char *name;
    NoticeBar::Dismissal dismissal;
    QString message;
    bool cut;
};

} // namespace

TEST(NoticeBar, ShowsItsReasonOnOneLineAndTheWholeOfALongOneInItsTooltip)
{
    const Case cases[] = {
        {"short, stays", NoticeBar::Dismissal::WhenResolved, QStringLiteral("The disk is full."), false},
        {"long, stays", NoticeBar::Dismissal::WhenResolved, longReason(), true},
        {"long, dismissable", NoticeBar::Dismissal::ByTheUser, longReason(), true},
    };
    for (const Case &c : cases) {
        // A window of the default size, with the editor below the bar.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new NoticeBar(c.dismissal);
        layout->addWidget(bar);
        layout->addWidget(new QWidget, 1);
        window.resize(500, 600);
        bar->setMessage(c.message);
        window.show();
        ASSERT_TRUE(test::waitUntil([&] { return window.isVisible() && bar->isVisible(); })) << c.name;

        const QLabel *label = bar->findChild<QLabel *>();
        ASSERT_NE(label, nullptr);
        const int line = label->fontMetrics().height();
        const int button = bar->dismissButton() ? bar->dismissButton()->sizeHint().height() : 0;
        // Margins of six pixels above and below the line (or the button).
        EXPECT_LE(bar->height(), std::max(line, button) + 12 + 2) << c.name;
        EXPECT_EQ(bar->message().toStdString(), c.message.toStdString()) << c.name;
        EXPECT_LE(window.width(), 500) << c.name << ": the reason does not widen the window";
        EXPECT_EQ(label->text().endsWith(QStringLiteral("…")), c.cut) << c.name;
        EXPECT_FALSE(label->text().contains(u'\n')) << c.name;
        EXPECT_EQ(bar->toolTip().toStdString(), (c.cut ? c.message : QString()).toStdString()) << c.name;

        // A wider window shows more of the reason.
        const QString narrow = label->text();
        window.resize(900, 600);
        ASSERT_TRUE(test::waitUntil([&] { return label->width() > 700; })) << c.name;
        if (c.cut) {
            EXPECT_GT(label->text().size(), narrow.size()) << c.name;
        } else {
            EXPECT_EQ(label->text().toStdString(), narrow.toStdString()) << c.name;
        }
    }
}

// A failed save: the reason and what failed come first and show at the window's default width;
// the file's long path follows on a line of its own, which only the tooltip shows.
TEST(NoticeBar, ShowsTheFirstLineAndTheLinesAfterItOnlyInItsTooltip)
{
    const QString path = QStringLiteral("/home/someone/.local/share/Quillet/") + QString(40, u'a') + QStringLiteral("/session.json");
    const QString first = QStringLiteral("No space left on device: your tabs could not be saved. Quillet tries again with your "
                                         "next change; quitting now would lose what was not saved.");
    const QString message = first + QStringLiteral("\nThe tabs: ") + path;
    for (const int width : {400, 500, 2000}) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new NoticeBar(NoticeBar::Dismissal::WhenResolved);
        layout->addWidget(bar);
        layout->addWidget(new QWidget, 1);
        window.resize(width, 600);
        bar->setMessage(message);
        window.show();
        ASSERT_TRUE(test::waitUntil([&] { return bar->isVisible() && window.width() == width; })) << width;

        const QLabel *label = bar->findChild<QLabel *>();
        ASSERT_NE(label, nullptr);
        // The first line, or as much of it as the bar's width holds in the font in use.
        const QString shown = label->text();
        const QString start = shown.endsWith(u'…') ? shown.chopped(1) : shown;
        EXPECT_FALSE(start.isEmpty()) << width;
        EXPECT_TRUE(first.startsWith(start)) << width << ": " << qPrintable(shown);
        const QString reason = QStringLiteral("No space left on device: your tabs could not be saved");
        if (label->fontMetrics().horizontalAdvance(reason + u'…') <= label->width()) {
            EXPECT_TRUE(shown.startsWith(reason)) << width << ": " << qPrintable(shown);
        }
        EXPECT_FALSE(label->text().contains(QStringLiteral("/home/someone"))) << width;
        EXPECT_EQ(bar->toolTip().toStdString(), message.toStdString()) << width << ": the whole message, path included";
        EXPECT_EQ(bar->message().toStdString(), message.toStdString()) << width;
    }
}
