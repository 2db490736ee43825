#include "platform/core/Log.h"

#include <atomic>
#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcDiagnostics, "quillet", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUserText, "quillet.usertext", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCloudSync, "CloudSync", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdateChecker, "UpdateChecker", QtInfoMsg)

namespace quillet {

namespace {

std::atomic<QtMessageHandler> handlerBefore{nullptr};

bool isTagged(const char *category)
{
    if (!category)
        return false;
    for (const char *tagged : {lcCloudSync().categoryName(), lcUpdateChecker().categoryName()}) {
        if (std::strcmp(category, tagged) == 0)
            return true;
    }
    return false;
}

void passOn(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (const QtMessageHandler next = handlerBefore.load())
        next(type, context, message);
    else // a line from another thread while the handler is being installed
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

void prefixLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!isTagged(context.category)) {
        passOn(type, context, message);
        return;
    }
    const QMessageLogContext asDiagnostic(context.file, context.line, context.function, lcDiagnostics().categoryName());
    passOn(type, asDiagnostic, QString::fromUtf8(context.category) + QStringLiteral(": ") + message);
}

} // namespace

QtMessageHandler installLogLinePrefix()
{
    // qInstallMessageHandler answers Qt's own handler when none was installed.
    const QtMessageHandler before = qInstallMessageHandler(prefixLine);
    handlerBefore.store(before);
    return before;
}

} // namespace quillet
