/*
 * Sets up one temporary folder, a fake clock and a change counter, then builds clipboard stores on
 * top of them. Stores made by the same harness share its files, settings and fakes, so a second
 * makeStore() can stand for a later launch. The path helpers all start from the harness's own
 * folders, and the sample entries carry fixed times near the clock's start.
 */
#include "fakes/ClipboardHarness.h"

#include "platform/core/NotificationNames.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

namespace quillet::test {

ClipboardHarness::ClipboardHarness()
    : paths(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("home")))
{
    QDir(dir.path()).mkpath(QStringLiteral("home"));
    scheduler.setNow(Timestamp(800000000.0));
    notifications.addObserver(notifications::clipboardStoreDidChange, &observer, [this](const Notification &) { ++changes; });
}

std::unique_ptr<ClipboardStore> ClipboardHarness::makeStore()
{
    // autoDelete is passed as a function, so a test can change the setting after the store is made
    // and the next call sees it.
    return std::make_unique<ClipboardStore>(ClipboardStore::Dependencies{
        paths, scheduler, scheduler, defaults, notifications, cloudSync, keyValueStore, pasteboard,
        [this] { return autoDelete; }, saveQueue, maximumFileSize});
}

QString ClipboardHarness::dataFolder() const
{
    return paths.applicationSupportDirectory();
}

QString ClipboardHarness::historyPath() const
{
    return dataFolder() + QStringLiteral("/clipboard.json");
}

QString ClipboardHarness::imagesFolder() const
{
    return dataFolder() + QStringLiteral("/clipboard-images");
}

QString ClipboardHarness::legacyFolder() const
{
    return dir.filePath(QStringLiteral("home/Library/Application Support/Quillet"));
}

ClipboardEntry ClipboardHarness::text(const QString &value, double timestamp)
{
    return ClipboardEntry::makeText(value, Timestamp(timestamp));
}

ClipboardEntry ClipboardHarness::image(double timestamp)
{
    return ClipboardEntry::makeImage(ClipboardEntry::newImageFileName(), Timestamp(timestamp));
}

QByteArray ClipboardHarness::pngBytes()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    // The buffer writes straight into png, so the encoded bytes are there once save() returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace quillet::test
