// Pictures of every page of the settings window in light and dark, for looking at the layout:
//   settings_screenshots OUTPUT_FOLDER
#include "app/WindowAppearance.h"
#include "editor/theme/EditorTheme.h"
#include "fakes/SettingsWithFakes.h"
#include "platform/scheduling/Clock.h"
#include "settings/SettingsWindow.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

using namespace quillet;

// Renders the settings pages off fake settings and saves one PNG per page and palette, into the
// folder given as first argument or else the current directory. The dark General page, for
// instance, becomes "settings-general-dark.png".
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    test::SettingsWithFakes settings;
    // The pages are drawn for a desktop with a tray and with sync not set up; the last five
    // services are left empty.
    const SettingsServices services{settings.store, Clock::system(), [] { return true; },
                                    [] { return SyncServiceState{false, std::nullopt, {}}; }, {}, {}, {}, {}, {}};
    for (const bool dark : {false, true}) {
        SettingsWindow window(services);
        window.setPalette(WindowAppearance::palette(dark ? EditorTheme::dark() : EditorTheme::light()));
        window.show();
        for (const SettingsTabInfo &tab : SettingsTabs::all()) {
            window.selectTab(tab.tab);
            // Selecting a page can queue layout and paint events, which may post more, so several
            // passes run before the grab.
            for (int pass = 0; pass < 5; ++pass)
                QApplication::processEvents();
            const QString name = QStringLiteral("settings-%1-%2.png")
                                     .arg(QString::fromLatin1(tab.rawValue), dark ? QStringLiteral("dark") : QStringLiteral("light"));
            window.grab().save(QDir(folder).filePath(name));
        }
    }
    return 0;
}
