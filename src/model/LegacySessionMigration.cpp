#include "model/LegacySessionMigration.h"

#include "model/SessionFile.h"
#include "platform/core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace quillet {

namespace {

// The current tabs first; with no current session, or only one empty tab in it, the legacy
// tabs replace them; otherwise legacy tabs that the current session lacks follow in their order.
QList<TabData> mergedTabs(const std::optional<SessionData> &current, const SessionData &legacy)
{
    if (!current)
        return legacy.tabs;
    if (current->tabs.size() == 1 && current->tabs.constFirst().content.isEmpty())
        return legacy.tabs;
    QList<TabData> tabs = current->tabs;
    QSet<QUuid> ids;
    for (const TabData &tab : current->tabs)
        ids.insert(tab.id);
    for (const TabData &tab : legacy.tabs) {
        if (!ids.contains(tab.id))
            tabs.append(tab);
    }
    return tabs;
}

} // namespace

QString LegacySessionMigration::legacySessionPath(const QString &home)
{
    return home + QStringLiteral("/Library/Application Support/Quillet/session.json");
}

void LegacySessionMigration::run(const SessionFile &current, const QString &home)
{
    if (home.isEmpty())
        return;
    const QString legacyPath = legacySessionPath(home);
    // Only a file found there is worth a line: on Linux there is none but for a user who brought
    // the folder over from another system. Anything else of that name (a folder, a pipe, a
    // device) is no session, and is left as it is.
    if (!QFileInfo(legacyPath).isFile())
        return;
    qCInfo(lcDiagnostics, "[Migration] session: oldFile=%s sandboxed=%s exists=1", qUtf8Printable(legacyPath),
           qUtf8Printable(current.path()));
    if (QDir::cleanPath(current.path()) == QDir::cleanPath(legacyPath))
        return;

    const SessionFile legacyFile(legacyPath);
    const SessionFile::Contents legacy = legacyFile.read();
    // What cannot be read (another user's file, a folder, a device) is not the user's to lose:
    // it stays, and the next launch looks again.
    if (legacy.status == SessionFile::Status::Unreadable) {
        qCWarning(lcDiagnostics, "[Migration] cannot read %s: %s", qUtf8Printable(legacyPath), qUtf8Printable(legacy.error));
        return;
    }
    if (!legacy.session || legacy.session->tabs.isEmpty()) {
        QFile::remove(legacyPath);
        return;
    }

    const SessionFile::Contents present = current.read();
    // Nor is a current file that cannot be read replaced by the merge: the restore that follows
    // moves it aside, and the next launch merges into the new session.
    if (present.status == SessionFile::Status::Unreadable) {
        qCWarning(lcDiagnostics, "[Migration] not merged now: cannot read %s: %s", qUtf8Printable(current.path()),
                  qUtf8Printable(present.error));
        return;
    }
    // The merged session replaces the current file; one that cannot be decoded is kept aside
    // first, as a failed restore would, since it may hold text worth recovering by hand.
    if (present.status == SessionFile::Status::Undecodable) {
        current.backUp(present.bytes);
        qCInfo(lcDiagnostics, "[Migration] current session.json could not be decoded, backed up before merging");
    }

    SessionData merged;
    merged.tabs = mergedTabs(present.session, *legacy.session);
    merged.selectedTabID = present.session && present.session->selectedTabID ? present.session->selectedTabID
                                                                             : legacy.session->selectedTabID;
    merged.layout = present.session && present.session->layout ? present.session->layout : legacy.session->layout;

    QString error;
    if (!current.write(merged, &error)) {
        qCWarning(lcDiagnostics, "[Migration] Failed to migrate session.json: %s", qUtf8Printable(error));
        return;
    }
    QFile::remove(legacyPath);
    qCInfo(lcDiagnostics, "[Migration] Merged %d legacy tabs into session", static_cast<int>(legacy.session->tabs.size()));
}

} // namespace quillet
