#include "app/AppDelegate.h"
#include "app/FirstFrame.h"
#include "app/QuilletApplication.h"
#include "platform/core/GivenUpWork.h"
#include "platform/core/Log.h"
#include "platform/core/ProcessExitHook.h"
#include "platform/desktop/DialogAlerts.h"
#include "platform/scheduling/SerialQueue.h"
#include "platform/session/LaunchArguments.h"
#include "platform/session/NoDisplayGuard.h"
#include "platform/session/OpenFileRequests.h"
#include "platform/session/SingleInstance.h"
#include "platform/session/UnixSignalWatcher.h"
#include "platform/x11/WindowActivation.h"
#include "preview/MarkdownPageRenderer.h"
#include "sync/CloudSyncStack.h"
#include "sync/postgres/PostgresSyncAccount.h"
#include "sync/postgres/PostgresSyncBackend.h"
#include "text/HighlightLanguageDetection.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <csignal>
#include <cstdio>

namespace {

int refuseUnknownOptions(const QStringList &unknown)
{
    for (const QString &option : unknown)
        std::fprintf(stderr, "quillet: unknown option %s (put -- before file names that begin with -)\n", qPrintable(option));
    std::fputs("Try \"quillet --help\" for the options.\n", stderr);
    return 2;
}

// What can be said of the displays that Qt was given to open.
QString namedDisplays()
{
    const auto named = [](const char *variable) {
        const QByteArray value = qgetenv(variable);
        return value.isEmpty() ? QStringLiteral("%1 is not set").arg(QLatin1String(variable))
                               : QStringLiteral("%1 is \"%2\"").arg(QLatin1String(variable), QString::fromLocal8Bit(value));
    };
    return named("DISPLAY") + QStringLiteral(", ") + named("WAYLAND_DISPLAY");
}

// A later launch: hands its request to the running Quillet, without opening a display.
int handOverToRunningQuillet(quillet::SingleInstance &instance, quillet::LaunchArguments &launch,
                             const QByteArray &startupId, const QByteArray &activationToken)
{
    // The local socket wants an event dispatcher, which a core application has.
    QCoreApplication app(launch.qtArgc(), launch.qtArgv());
    const QStringList arguments = launch.argumentsWithoutQtOptions();
    QString error;
    if (!instance.handOver({launch.filePaths(arguments, QDir::currentPath()), launch.action(arguments), startupId,
                            activationToken},
                           &error)) {
        std::fprintf(stderr, "quillet: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

// editorRan: whether this process became the running Quillet, rather than answering or handing
// its request over to another.
int runApplication(int argc, char *argv[], bool &editorRan)
{
    quillet::LaunchArguments launch(argc, argv);
    switch (launch.information()) {
    case quillet::LaunchArguments::Information::Usage:
        std::fputs(qPrintable(quillet::LaunchArguments::usage()), stdout);
        return 0;
    case quillet::LaunchArguments::Information::Version:
        std::fputs("Quillet " QUILLET_VERSION "\n", stdout);
        return 0;
    case quillet::LaunchArguments::Information::None:
        break;
    }
    // Before Qt opens the display, which may not be there to open.
    if (const QStringList unknown = launch.unknownOptions(); !unknown.isEmpty())
        return refuseUnknownOptions(unknown);
    // Qt takes the launcher's startup id out of the environment as the application starts; a
    // later launch hands it to the running Quillet, whose window is what the launcher awaits.
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    // The same for a launcher's Wayland activation token.
    const QByteArray activationToken = qgetenv("XDG_ACTIVATION_TOKEN");

    // A later launch hands its files or its --toggle to the running Quillet and ends. That
    // needs no display, so it comes before one is opened: the launch may come from a script,
    // from a terminal over ssh, or with a WAYLAND_DISPLAY that names no compositor.
    quillet::SingleInstance instance;
    if (!instance.takeLock())
        return handOverToRunningQuillet(instance, launch, startupId, activationToken);
    // This launch is to be the running Quillet, which needs a display.
    quillet::NoDisplayGuard noDisplay(
        QStringLiteral("quillet: Quillet is not running, and it cannot start here: no display can be opened (%1)")
            .arg(namedDisplays()),
        1, [&instance] { instance.releaseLock(); });
    quillet::QuilletApplication app(launch.qtArgc(), launch.qtArgv());
    noDisplay.disarm();
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLET_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quillet"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillet.svg")));
    // Closing the window only hides it: the application lives in the tray until it is quit.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QCoreApplication::arguments();
    if (const QStringList unknown = launch.unknownOptions(arguments); !unknown.isEmpty())
        return refuseUnknownOptions(unknown);
    const QStringList files = launch.filePaths(arguments, QDir::currentPath());

    instance.acceptLaterLaunches();
    editorRan = true;
    quillet::OpenFileRequests::shared().post(files);
    QObject::connect(&instance, &quillet::SingleInstance::filesRequested, &app,
                     [](const QStringList &paths) { quillet::OpenFileRequests::shared().post(paths); });

    // Languages are detected by highlight.js from the first tab store on, on a thread of their
    // own. Made before the delegate so that it ends after it; ending, it waits for a detection
    // under way and drops the rest.
    quillet::HighlightLanguageDetection languageDetection;
    quillet::LanguageDetection::install(&languageDetection);
    // Nothing in the first frame needs the script engines: detecting and colouring start once
    // it is on the screen (see below), so that they do not compete with it.
    languageDetection.hold();
    quillet::SerialQueue::syntaxHighlight().hold();

    quillet::MarkdownPageRenderer markdownRenderer;
    quillet::MarkdownRenderer::setShared(&markdownRenderer);

    quillet::AppDelegate delegate;
    // Alerts and file panels belong to the editor window.
    quillet::DialogAlerts::shared().setParentWindow([&delegate]() -> QWidget * { return delegate.editorWindow(); });
    QObject::connect(&instance, &quillet::SingleInstance::handOverReceived, &delegate,
                     [](const QByteArray &startupId, const QByteArray &activationToken) {
                         quillet::WindowActivation::noteLaunch(startupId, activationToken);
                     });
    QObject::connect(&instance, &quillet::SingleInstance::reopenRequested, &delegate,
                     &quillet::AppDelegate::applicationShouldHandleReopen);
    QObject::connect(&instance, &quillet::SingleInstance::toggleRequested, &delegate, [&delegate](bool clipboardTab) {
        if (clipboardTab)
            delegate.toggleClipboardTab();
        else
            delegate.toggleEditorWindow();
    });
    quillet::UnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP});
    // Whatever window is open: no window can refuse this end.
    QObject::connect(&signalWatcher, &quillet::UnixSignalWatcher::signalReceived, &app, &quillet::QuilletApplication::end);
    // First, so that the detection under way finishes while the session is being written.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&languageDetection] {
        languageDetection.stop();
        // The highlight queue is never ended: what it has not started yet it drops.
        quillet::SerialQueue::syntaxHighlight().stop();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &quillet::AppDelegate::applicationWillTerminate);

    // Sync over the PostgreSQL service "quillet". Nothing connects here: the editor starts sync
    // once its window is up, and every call to the server runs on the sync worker thread.
    auto syncBackend = std::make_unique<quillet::PostgresSyncBackend>();
    auto syncAccount = std::make_unique<quillet::PostgresSyncAccount>(*syncBackend);
    // Quitting never waits for a server that does not answer; what was not sent goes next time.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [&server = *syncBackend] { server.stopWaiting(); });
    const auto cloudSync = quillet::CloudSyncStack::install(std::move(syncBackend), std::move(syncAccount));

    delegate.applicationDidFinishLaunching();
    quillet::FirstFrame::whenShown(delegate.editorWindow(), [&languageDetection] {
        languageDetection.release();
        quillet::SerialQueue::syntaxHighlight().release();
    });
    // Qt calls exit() when the display connection breaks; made after start-up, so that what
    // start-up first used is still there when it runs.
    const quillet::ProcessExitHook saveOnLostDisplay([&delegate] { delegate.applicationWillTerminate(); });
    // Asked to end while start-up showed an alert: the loop ends as soon as it runs, and the
    // usual shut-down saves everything.
    if (app.isEnding())
        QMetaObject::invokeMethod(&app, &quillet::QuilletApplication::end, Qt::QueuedConnection);
    const int status = QApplication::exec();
    // The tab store outlives this function; whatever it asks from now on knows extensions only.
    quillet::LanguageDetection::install(nullptr);
    quillet::MarkdownRenderer::setShared(nullptr);
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any line is written and any thread started.
    quillet::installLogLinePrefix();
    bool editorRan = false;
    const int status = runApplication(argc, argv, editorRan);
    // Everything is saved and shut down; a conversion given up at its time limit may still run,
    // and so may a highlight that was under way when quitting began (loading its library reads
    // the application's resources, which the exit handlers tear down). Only the running editor
    // has made the highlight queue: asked for here, it would be made now, with a thread whose
    // event loop finds no application.
    if (editorRan && quillet::SerialQueue::syntaxHighlight().isBusy())
        quillet::GivenUpWork::began();
    quillet::GivenUpWork::endProcessIfRunning(status);
    return status;
}
