#include "platform/core/Log.h"

Q_LOGGING_CATEGORY(lcDiagnostics, "quillet", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUserText, "quillet.usertext", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCloudSync, "CloudSync", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdateChecker, "UpdateChecker", QtInfoMsg)
