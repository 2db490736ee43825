// The keys a user presses in an alert on a real X server: Return must choose the alert's default
// button, whichever it is, and Escape the last one.
#include "platform/desktop/DialogAlerts.h"
#include "support/TestSupport.h"
#include "support/X11TestFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

class DialogAlertKeysX11Test : public X11TestFixture
{
protected:
    // Types the key once the alert is up and has the keyboard.
    void typeIntoAlert(xcb_keysym_t key)
    {
        QTimer::singleShot(0, [this, key] {
            const bool ready = waitUntil([] {
                const auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                return box && box->isActiveWindow() && QApplication::focusWidget();
            });
            if (!ready) {
                ADD_FAILURE() << "the alert never had the keyboard";
                if (QWidget *box = QApplication::activeModalWidget())
                    box->close();
                return;
            }
            user.tap(key);
        });
    }
};

} // namespace

TEST_F(DialogAlertKeysX11Test, ReturnPressesTheDefaultButtonAndEscapeTheLast)
{
    const struct
    {
        const char *name;
        qsizetype defaultButton;
        xcb_keysym_t key;
        int answer;
    } cases[] = {
        {"Return, first by default", 0, XK_Return, Alerts::kFirstButton},
        {"Return, second made the default", 1, XK_Return, Alerts::kSecondButton},
        {"Escape, second made the default", 1, XK_Escape, Alerts::kSecondButton},
        {"Return, default out of range", 5, XK_Return, Alerts::kFirstButton},
    };
    DialogAlerts alerts;
    for (const auto &c : cases) {
        Alerts::Alert alert;
        alert.messageText = QStringLiteral("\"notes.txt\" has been modified externally.");
        alert.buttonTitles = {QStringLiteral("Reload"), QStringLiteral("Keep my changes")};
        alert.defaultButton = c.defaultButton;
        typeIntoAlert(c.key);
        EXPECT_EQ(alerts.runModal(alert), c.answer) << c.name;
    }
}
