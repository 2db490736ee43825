#pragma once

#include "fakes/FakeAlerts.h"
#include "fakes/FakeCloudSync.h"
#include "fakes/FakeFileAccess.h"
#include "fakes/FakeKeyValueStore.h"
#include "fakes/FakeLanguageDetection.h"
#include "model/SessionData.h"
#include "model/TabStore.h"
#include "platform/core/NotificationCenter.h"
#include "platform/files/AppPaths.h"
#include "platform/preferences/UserDefaults.h"
#include "platform/scheduling/ManualScheduler.h"

#include <QTemporaryDir>

#include <memory>

namespace quillet::test {

// Everything a tab store needs, in a temporary folder on fake time:
//   <tmp>/data/Quillet/session.json   the session
//   <tmp>/cache/Quillet               the caches
//   <tmp>/home                        the user's real home folder
//   <tmp>/files                       a place for the user's files
class TabStoreHarness
{
public:
    TabStoreHarness();

    std::unique_ptr<TabStore> makeStore();

    QString sessionPath() const;
    QString legacySessionPath() const;
    QString filePath(const QString &name) const;
    QString homePath() const;

    // Writes a session file as an earlier run would have.
    void writeSession(const SessionData &session) const;
    void writeSessionBytes(const QByteArray &bytes) const;
    SessionData readSession() const;

    // A tab as an earlier run would have stored it.
    static TabData scratchTab(const QString &content, const QString &name = QStringLiteral("Scratch"));

    QTemporaryDir dir;
    AppPaths paths;
    ManualScheduler scheduler;
    MemoryUserDefaults defaults;
    NotificationCenter notifications;
    FakeCloudSync cloudSync;
    FakeLanguageDetection detection;
    FakeAlerts alerts;
    FakeKeyValueStore keyValueStore;
    FakeFileAccess fileAccess;
    // Set it to write scheduled saves in the background as the application does.
    SerialQueue *saveQueue = nullptr;
};

} // namespace quillet::test
