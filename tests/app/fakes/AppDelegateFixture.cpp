/*
 * Builds an application delegate from the fixture's parts and takes it through start-up. The
 * hotkey manager is made first, then the delegate, which gets functions that hand it the store,
 * the manager and a new coordinator when it asks. The replaceable services are pointers that are
 * followed as the delegate is made, so a change to them afterwards has no effect on it.
 */
#include "fakes/AppDelegateFixture.h"

#include "fakes/FakeMarkdownPreview.h"

#include "support/TestSupport.h"

#include <QTest>

namespace quillet::test {

AppDelegateFixture::AppDelegateFixture()
{
    otherWindow.resize(200, 200);
}

AppDelegateFixture::~AppDelegateFixture()
{
    // The delegate can reach the hotkey manager through the function it was given, so it goes
    // while the manager still exists.
    app.reset();
    hotkeys.reset();
}

AppDelegate &AppDelegateFixture::makeDelegate()
{
    hotkeys = std::make_unique<HotkeyManager>(HotkeyManager::Dependencies{
        settings, files.notifications, *appHotkeyBackend, modifierTaps, files.scheduler, files.scheduler});
    // The first call makes the store, unless a test has already made one, and later calls return
    // the same, so delegate and coordinator share it. The coordinator's function keeps a copy of
    // this one, which is a local.
    const auto tabStore = [this]() -> TabStore & {
        if (!store)
            store = files.makeStore();
        return *store;
    };
    app = std::make_unique<AppDelegate>(AppDelegate::Dependencies{
        settings, files.notifications, *appDefaults, files.scheduler, systemAppearance, activeWindows,
        *appCloudSync, *appClipboard, openFileRequests, tabStore, [this]() -> HotkeyManager & { return *hotkeys; },
        [this, tabStore] {
            return std::make_unique<EditorCoordinator>(EditorCoordinator::Dependencies{
                tabStore(), settings, files.notifications, files.scheduler, files.alerts, files.fileAccess,
                files.cloudSync, clipboard, workspace, recentDocuments, engine, renderer, spellChecker});
        },
        [this] { return trayAvailable; }});
    // The web engine needs set-up that only the application's own start does.
    app->setPreviewViewFactory([] { return new FakePreviewView; });
    return *app;
}

AppDelegate &AppDelegateFixture::launch()
{
    if (!app)
        makeDelegate();
    app->applicationDidFinishLaunching();
    // On fake time, start-up work that was put off and is now due runs only when told to.
    files.scheduler.runDue();
    EXPECT_TRUE(waitForPanelActive());
    return *app;
}

void AppDelegateFixture::activateOtherWindow()
{
    otherWindow.show();
    otherWindow.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&otherWindow));
}

bool AppDelegateFixture::waitForPanelActive(bool active) const
{
    // Activation comes from the window system as an event, so it is waited for in real time, not
    // on the fake scheduler.
    return waitUntil([&] { return app->editorWindow()->isActiveWindow() == active; }, std::chrono::seconds(2));
}

std::string AppDelegateFixture::storeTabNames() const
{
    QStringList names;
    for (const TabData &tab : store->tabs())
        names.append(tab.name);
    return names.join(u'\n').toStdString();
}

} // namespace quillet::test
