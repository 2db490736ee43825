#pragma once

#include <QString>

#include <ostream>

// Shows strings in test failures with their control characters visible.
inline void PrintTo(const QString &text, std::ostream *out)
{
    QString shown = text;
    shown.replace(u'\\', QStringLiteral("\\\\")).replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    shown.replace(u'\t', QStringLiteral("\\t"));
    *out << '"' << shown.toStdString() << '"';
}
