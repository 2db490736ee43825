#include "SettingsPageChecks.h"

#include "settings/SettingsWindow.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <string>

namespace quillet::test {

namespace {

// With QUILLET_SCREENSHOT_DIR set, a picture of the page as it is shown.
void keepPicture(const std::string &page, const QString &label, const std::function<QImage()> &screenshot)
{
    const QByteArray folder = qgetenv("QUILLET_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // Once the page has reached the display server.
    int turns = 0;
    waitUntil([&] { return ++turns > 20; });
    screenshot().save(QString::fromLocal8Bit(folder) + QStringLiteral("/settings-%1%2.png").arg(QString::fromStdString(page), label));
}

} // namespace

void expectEveryPageWhole(SettingsWindow &window, const QString &label, const std::function<QImage()> &screenshot)
{
    SCOPED_TRACE(label.isEmpty() ? std::string("first shown") : label.toStdString());
    auto *detail = window.findChild<QScrollArea *>();
    ASSERT_TRUE(detail);
    for (const SettingsTabInfo &info : SettingsTabs::all()) {
        window.selectTab(info.tab);
        const std::string name = info.rawValue;
        QWidget *page = window.page();
        // Laid out at the window's size.
        EXPECT_TRUE(waitUntil([&] { return page->width() == detail->viewport()->width(); })) << name << " is wider";
        QCoreApplication::processEvents();
        EXPECT_FALSE(detail->verticalScrollBar()->isVisible()) << name << " scrolls";
        EXPECT_FALSE(detail->horizontalScrollBar()->isVisible()) << name << " scrolls sideways";
        const QRect shown = detail->viewport()->rect();
        for (QWidget *control : page->findChildren<QWidget *>()) {
            if (!control->isVisibleTo(&window) || control->objectName().startsWith(u"qt_"))
                continue;
            const QRect area(control->mapTo(detail->viewport(), QPoint()), control->size());
            EXPECT_TRUE(shown.contains(area)) << name << ": " << control->metaObject()->className() << " "
                                              << qPrintable(control->objectName()) << " is cut off";
            // A wrapped text has the height that its lines need at its width.
            if (auto *text = qobject_cast<QLabel *>(control); text && text->wordWrap()) {
                EXPECT_GE(text->height(), text->heightForWidth(text->width()))
                    << name << ": the text \"" << qPrintable(text->text()) << "\" is cut off";
            }
        }
        keepPicture(name, label, screenshot);
    }
}

void expectEveryPageFitsTheWidth(SettingsWindow &window, const QString &label, const std::function<QImage()> &screenshot)
{
    SCOPED_TRACE(QStringLiteral("%1 at %2 x %3").arg(label).arg(window.width()).arg(window.height()).toStdString());
    auto *detail = window.findChild<QScrollArea *>();
    ASSERT_TRUE(detail);
    // Where the sidebar gave way, a row either has the room for its title or names its page in
    // its tooltip (its icon alone).
    const QListWidget &sidebar = *window.sidebar();
    for (int row = 0; row < sidebar.count(); ++row) {
        const QListWidgetItem &item = *sidebar.item(row);
        if (item.toolTip() != item.text()) {
            EXPECT_GT(sidebar.visualItemRect(&item).width(),
                      sidebar.iconSize().width() + QFontMetrics(sidebar.font()).horizontalAdvance(item.text()))
                << "the title \"" << qPrintable(item.text()) << "\" is cut off";
        }
    }
    for (const SettingsTabInfo &info : SettingsTabs::all()) {
        window.selectTab(info.tab);
        const std::string name = info.rawValue;
        QWidget *page = window.page();
        // Laid out at the window's width, once the view has taken in the page's size. The view
        // gives a page up to a scroll bar's width less where that spares it a vertical one.
        const int scrollBar = detail->verticalScrollBar()->sizeHint().width();
        const auto laidOut = [&] {
            QCoreApplication::processEvents();
            const int view = detail->viewport()->width();
            return page->width() <= view && page->width() >= view - scrollBar
                   && page->height() >= page->heightForWidth(page->width()) && !detail->horizontalScrollBar()->isVisible();
        };
        ASSERT_TRUE(waitUntil(laidOut)) << name << " is " << page->width() << " wide in a view of "
                                        << detail->viewport()->width() << (detail->horizontalScrollBar()->isVisible()
                                                                              ? ", and scrolls sideways"
                                                                              : "");
        for (QWidget *control : page->findChildren<QWidget *>()) {
            if (!control->isVisibleTo(&window) || control->objectName().startsWith(u"qt_"))
                continue;
            const std::string what = std::string(control->metaObject()->className()) + " "
                                     + control->objectName().toStdString();
            const int left = control->mapTo(page, QPoint()).x();
            EXPECT_GE(left, 0) << name << ": " << what;
            EXPECT_LE(left + control->width(), detail->viewport()->width()) << name << ": " << what << " is cut off";
            // A text on one line, a button or a list of choices as wide as its text.
            auto *text = qobject_cast<QLabel *>(control);
            if (text && text->wordWrap()) {
                EXPECT_GE(text->height(), text->heightForWidth(text->width()))
                    << name << ": the text \"" << qPrintable(text->text()) << "\" is cut off";
            } else if (text || qobject_cast<QAbstractButton *>(control) || qobject_cast<QComboBox *>(control)) {
                EXPECT_GE(control->width(), control->sizeHint().width())
                    << name << ": " << what << " is cut off at " << control->width() << " of " << control->sizeHint().width();
            }
        }
        keepPicture(name, label, screenshot);
    }
}

} // namespace quillet::test
