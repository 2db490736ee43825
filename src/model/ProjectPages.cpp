/*
 * Builds the project's page addresses from a single base string.
 */
#include "model/ProjectPages.h"

namespace quillet {

namespace {

// Has no trailing slash, since the suffixes appended to it bring their own.
const QString kWebsite = QStringLiteral("https://github.com/orvendel/quillet");

} // namespace

QUrl ProjectPages::website()
{
    return QUrl(kWebsite);
}

QUrl ProjectPages::releaseNotes()
{
    return QUrl(kWebsite + QStringLiteral("/releases"));
}

QUrl ProjectPages::issues()
{
    return QUrl(kWebsite + QStringLiteral("/issues"));
}

} // namespace quillet
