#include "preview/WebPreviewModule.h"

#include "platform/core/Log.h"
#include "preview/PreviewMessageView.h"
#include "preview/WebPreviewEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Exported by Qt GUI but declared only in its private headers; the web engine's own start
// routine sets the context the same way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace quillet {

namespace {

QOpenGLContext *g_shareContext = nullptr;

void deleteShareContext()
{
    delete g_shareContext;
    g_shareContext = nullptr;
}

// The web engine draws through a context that shares with every window's. Its start routine
// makes that context only while the application is being built, which a module loaded later
// misses, so it is made here, before the module's libraries are loaded.
void ensureShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    g_shareContext = new QOpenGLContext;
    g_shareContext->setFormat(QSurfaceFormat::defaultFormat());
    if (!g_shareContext->create())
        qCWarning(lcDiagnostics, "[Preview] no OpenGL context to share with the web view");
    qt_gl_set_global_share_context(g_shareContext);
    // Post routines run last registered first: the web engine, loaded after this, ends first.
    qAddPostRoutine(deleteShareContext);
}

bool sandboxSwitchedOff()
{
    return qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"))
        || QCoreApplication::arguments().contains(QLatin1String("--no-sandbox"));
}

// Whether this process may make a user namespace and map itself into it, as the web engine's
// sandbox does: kernels and confinement (unprivileged_userns_clone, AppArmor) can forbid either
// step. The child makes only system calls and ends at once.
bool userNamespacesWork()
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    const long pid = syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (pid < 0)
        return false;
    if (pid == 0) {
        const auto writeFile = [](const char *path, const char *text) {
            const int fd = open(path, O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            const auto length = static_cast<ssize_t>(strlen(text));
            const bool written = write(fd, text, static_cast<size_t>(length)) == length;
            close(fd);
            return written;
        };
        char uidMap[64];
        char gidMap[64];
        snprintf(uidMap, sizeof uidMap, "%u %u 1\n", uid, uid);
        snprintf(gidMap, sizeof gidMap, "%u %u 1\n", gid, gid);
        const bool mapped = writeFile("/proc/self/setgroups", "deny") && writeFile("/proc/self/uid_map", uidMap)
            && writeFile("/proc/self/gid_map", gidMap);
        _exit(mapped ? 0 : 1);
    }
    int status = 0;
    while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

WebPreviewModule::WebPreviewModule(QStringList folders) : m_folders(std::move(folders)) {}

QStringList WebPreviewModule::defaultFolders()
{
    const QDir binary(QCoreApplication::applicationDirPath());
    return {binary.path(), QDir::cleanPath(binary.filePath(QStringLiteral(QUILLET_MODULE_DIR_FROM_BINARY)))};
}

WebPreviewModule &WebPreviewModule::shared()
{
    static WebPreviewModule module(defaultFolders());
    return module;
}

MarkdownPreviewView *WebPreviewModule::makeView()
{
    if (QThread::currentThread() != qApp->thread())
        qFatal("WebPreviewModule::makeView must run on the main thread");
    if (load())
        return m_factory();
    return new PreviewMessageView(QCoreApplication::translate("WebPreviewModule", "The Markdown preview is not available: %1")
                                      .arg(m_error));
}

bool WebPreviewModule::load()
{
    if (m_tried)
        return m_factory != nullptr;
    m_tried = true;
    QString path;
    for (const QString &folder : std::as_const(m_folders)) {
        const QFileInfo candidate(QDir(folder).filePath(QString::fromLatin1(kFileName)));
        if (candidate.isFile()) {
            path = candidate.filePath();
            break;
        }
    }
    if (path.isEmpty()) {
        m_error = QCoreApplication::translate("WebPreviewModule", "its part %1 was not found in %2.")
                      .arg(QString::fromLatin1(kFileName), m_folders.join(QStringLiteral(", ")));
        qCWarning(lcDiagnostics, "[Preview] %s", qUtf8Printable(m_error));
        return false;
    }
    // The web engine ends the whole process when its sandbox cannot start: always as root, and
    // where user namespaces are forbidden. Checked before the engine is loaded.
    if (!sandboxSwitchedOff()) {
        if (geteuid() == 0 || getuid() == 0) {
            qCWarning(lcDiagnostics, "[Preview] Running as root: the web engine starts without its sandbox");
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        } else if (!userNamespacesWork()) {
            m_error = QCoreApplication::translate("WebPreviewModule",
                                                  "this system does not let the web engine start its sandbox (user "
                                                  "namespaces are not allowed), and it does not run without one.");
            qCWarning(lcDiagnostics, "[Preview] %s", qUtf8Printable(m_error));
            return false;
        }
    }
    ensureShareContext();
    // Every symbol is bound now, so a module that does not fit this executable fails here with
    // a message rather than later with a crash.
    QLibrary library(path);
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        m_error = QCoreApplication::translate("WebPreviewModule", "%1 could not be loaded (%2).")
                      .arg(path, library.errorString());
        qCWarning(lcDiagnostics, "[Preview] %s", qUtf8Printable(m_error));
        return false;
    }
    // The web engine cannot be unloaded: the library stays for the rest of the process.
    m_factory = reinterpret_cast<Factory>(library.resolve("quillet_make_markdown_web_preview"));
    static_assert(std::is_same_v<Factory, decltype(&quillet_make_markdown_web_preview)>);
    if (!m_factory) {
        m_error = library.errorString();
        qCWarning(lcDiagnostics, "[Preview] %s", qUtf8Printable(m_error));
        return false;
    }
    return true;
}

} // namespace quillet
