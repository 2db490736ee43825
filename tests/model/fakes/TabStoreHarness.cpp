/*
 * Builds a tab store on fakes and a temporary folder, and handles the session file around it. A
 * test can put a session on disk, make the store, let it work on the fake clock and then read back
 * what it saved. The path helpers and the store draw on the same folder and paths, so both sides
 * mean the same session file.
 */
#include "fakes/TabStoreHarness.h"

#include "model/SessionFile.h"
#include "support/TestSupport.h"

#include <QDir>

namespace quillet::test {

// The folder is declared before the paths in the class, so it exists by the time they are built
// from it.
TabStoreHarness::TabStoreHarness()
    : paths(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("home")),
            dir.filePath(QStringLiteral("cache")))
{
    QDir(dir.path()).mkpath(QStringLiteral("home"));
    QDir(dir.path()).mkpath(QStringLiteral("files"));
}

std::unique_ptr<TabStore> TabStoreHarness::makeStore()
{
    // One scheduler fills two of the dependencies, so both share a clock. The save queue is taken
    // as it stands now, so set it before this call.
    return std::make_unique<TabStore>(TabStore::Dependencies{paths, scheduler, scheduler, defaults, notifications, cloudSync,
                                                             detection, alerts, keyValueStore, fileAccess, saveQueue});
}

QString TabStoreHarness::sessionPath() const
{
    return QDir(paths.applicationSupportDirectory()).filePath(QStringLiteral("session.json"));
}

QString TabStoreHarness::legacySessionPath() const
{
    return homePath() + QStringLiteral("/Library/Application Support/Quillet/session.json");
}

QString TabStoreHarness::filePath(const QString &name) const
{
    return dir.filePath(QStringLiteral("files/") + name);
}

QString TabStoreHarness::homePath() const
{
    return dir.filePath(QStringLiteral("home"));
}

void TabStoreHarness::writeSession(const SessionData &session) const
{
    writeSessionBytes(session.toJson());
}

void TabStoreHarness::writeSessionBytes(const QByteArray &bytes) const
{
    writeFile(sessionPath(), bytes);
}

SessionData TabStoreHarness::readSession() const
{
    // Bytes that don't parse give an empty session rather than a failure.
    return SessionData::fromJson(readFile(sessionPath())).value_or(SessionData());
}

TabData TabStoreHarness::scratchTab(const QString &content, const QString &name)
{
    TabData tab;
    tab.id = QUuid::createUuid();
    tab.name = name;
    tab.content = content;
    tab.language = QStringLiteral("plain");
    tab.lastModified = Timestamp(700000000.25);
    return tab;
}

} // namespace quillet::test
