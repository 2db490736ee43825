#include "SettingsPageChecks.h"

#include "settings/SettingsWindow.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <string>

namespace quillet::test {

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
        if (const QByteArray folder = qgetenv("QUILLET_SCREENSHOT_DIR"); !folder.isEmpty()) {
            // Once the page has reached the display server.
            int turns = 0;
            waitUntil([&] { return ++turns > 20; });
            screenshot().save(QString::fromLocal8Bit(folder)
                              + QStringLiteral("/settings-%1%2.png").arg(QString::fromStdString(name), label));
        }
    }
}

} // namespace quillet::test
