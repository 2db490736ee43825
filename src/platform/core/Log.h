#pragma once

#include <QLoggingCategory>

// Plain diagnostic lines, most starting with a bracketed tag such as "[TabStore]".
Q_DECLARE_LOGGING_CATEGORY(lcDiagnostics)
// Lines that quote the user's text: off unless enabled with QT_LOGGING_RULES, since the text
// can hold secrets.
Q_DECLARE_LOGGING_CATEGORY(lcUserText)
Q_DECLARE_LOGGING_CATEGORY(lcCloudSync)
Q_DECLARE_LOGGING_CATEGORY(lcUpdateChecker)

namespace quillet {

// Makes the lines of lcCloudSync and lcUpdateChecker begin with "quillet: " as the others do,
// their category following as a tag ("quillet: CloudSync: CloudSyncEngine stopped"): from now
// on they reach the handler installed before this one as lines of lcDiagnostics' category. The
// categories themselves stay, for QT_LOGGING_RULES. Returns that handler.
QtMessageHandler installLogLinePrefix();

} // namespace quillet
