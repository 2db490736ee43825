#pragma once

#include "clipboard/store/ClipboardStore.h"
#include "fakes/FakeCloudSync.h"
#include "fakes/FakeKeyValueStore.h"
#include "fakes/FakePasteboard.h"
#include "platform/core/NotificationCenter.h"
#include "platform/files/AppPaths.h"
#include "platform/preferences/UserDefaults.h"
#include "platform/scheduling/ManualScheduler.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace quillet::test {

// Everything a clipboard store needs, in a temporary folder on fake time:
//   <tmp>/data/Quillet/clipboard.json and clipboard-images/
//   <tmp>/home   the user's real home folder, where older installations kept their history
class ClipboardHarness
{
public:
    ClipboardHarness();

    std::unique_ptr<ClipboardStore> makeStore();

    QString dataFolder() const;
    QString historyPath() const;
    QString imagesFolder() const;
    QString legacyFolder() const;
    // Each number of seconds after the reference date written so in a history file.
    static ClipboardEntry text(const QString &value, double timestamp = 800000000.0);
    static ClipboardEntry image(double timestamp = 800000000.0);
    // A small real PNG image.
    static QByteArray pngBytes();

    QTemporaryDir dir;
    AppPaths paths;
    ManualScheduler scheduler;
    MemoryUserDefaults defaults;
    NotificationCenter notifications;
    FakeCloudSync cloudSync;
    FakeKeyValueStore keyValueStore;
    FakePasteboard pasteboard;
    QString autoDelete = QStringLiteral("never");
    // Where the store writes its history; nullptr writes on the main thread, at once.
    SerialQueue *saveQueue = nullptr;
    // The largest history file the store reads and writes.
    qint64 maximumFileSize = ClipboardStore::kMaximumFileSize;
    int changes = 0;
    QObject observer;
};

} // namespace quillet::test
