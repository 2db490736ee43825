#pragma once

#include <QLoggingCategory>

// Plain diagnostic lines, most starting with a bracketed tag such as "[TabStore]".
Q_DECLARE_LOGGING_CATEGORY(lcDiagnostics)
// Lines that quote the user's text: off unless enabled with QT_LOGGING_RULES, since the text
// can hold secrets.
Q_DECLARE_LOGGING_CATEGORY(lcUserText)
Q_DECLARE_LOGGING_CATEGORY(lcCloudSync)
Q_DECLARE_LOGGING_CATEGORY(lcUpdateChecker)
