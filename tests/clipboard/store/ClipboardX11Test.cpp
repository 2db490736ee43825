/*
 * Runs the clipboard store against the real clipboard of an X display while a helper process plays
 * the other application. A test has the helper copy something, waits until the helper prints that
 * it owns the clipboard, and then waits until the newest entry of the store matches. Absence
 * cannot be waited for, so the tests of data that must stay out copy a marker text afterwards and
 * count the entries once the marker has arrived.
 */
#include "fakes/ClipboardHarness.h"
#include "platform/pasteboard/SystemPasteboard.h"
#include "platform/scheduling/Clock.h"
#include "platform/scheduling/Scheduler.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace quillet::test {
namespace {

// The store on the real clipboard of an X display, with another process copying and pasting.
class ClipboardX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
        // A failed assertion in SetUp skips the test body but not TearDown, which therefore copes
        // with a missing store and peer.
        ASSERT_TRUE(pasteboard.notifiesChanges());
        store = makeStore();
        store->startMonitoring();
    }
    void TearDown() override
    {
        // The store goes first, so it is gone by the time the killed peer loses the clipboard.
        store.reset();
        if (peer) {
            peer->kill();
            peer->waitForFinished();
        }
    }

    std::unique_ptr<ClipboardStore> makeStore()
    {
        return std::make_unique<ClipboardStore>(ClipboardStore::Dependencies{
            h.paths, Scheduler::main(), Clock::system(), h.defaults, h.notifications, h.cloudSync, h.keyValueStore,
            pasteboard, [] { return QStringLiteral("never"); }});
    }

    // The peer keeps owning the clipboard until the next one replaces it.
    void peerCopies(const QStringList &arguments)
    {
        if (peer) {
            peer->kill();
            peer->waitForFinished();
        }
        peer = std::make_unique<QProcess>();
        // Left in place, the last peer's "owning" line would end the wait below before the new
        // peer has the clipboard.
        peerOutput.clear();
        peer->start(QStringLiteral(QUILLET_CLIPBOARD_PEER), arguments);
        ASSERT_TRUE(waitUntil([this] { return peerSaid("owning"); }));
    }

    // Whether the peer printed the line by now.
    bool peerSaid(const QByteArray &line)
    {
        // A read takes the output out of the process, so it is collected here: a line that arrives
        // in two parts is still found, and an earlier one can be asked for again.
        peerOutput += peer->readAllStandardOutput();
        return peerOutput.split('\n').contains(line);
    }

    bool recorded(const std::function<bool(const ClipboardEntry &)> &match)
    {
        return waitUntil([&] { return !store->entries().isEmpty() && match(store->entries().first()); });
    }

    ClipboardHarness h;
    SystemPasteboard pasteboard;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<QProcess> peer;
    QByteArray peerOutput;
};

TEST_F(ClipboardX11Test, RecordsWhatAnotherApplicationCopiesAndKeepsItAcrossARestart)
{
    peerCopies({QStringLiteral("copy-text"), QStringLiteral("from the peer")});
    ASSERT_TRUE(recorded([](const ClipboardEntry &e) { return e.text == QStringLiteral("from the peer"); }));

    peerCopies({QStringLiteral("copy-image")});
    ASSERT_TRUE(recorded([](const ClipboardEntry &e) { return e.isImage(); }));
    const QImage image(store->imagePath(*store->entries().first().imageFileName), "PNG");
    EXPECT_EQ(image.size(), QSize(16, 8));
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::blue));

    // The new store is built before the assignment destroys the old one, so it depends on what
    // saveNow has written by then.
    store->stopMonitoring();
    store->saveNow();
    const QList<ClipboardEntry> before = store->entries();
    store = makeStore();
    EXPECT_EQ(store->entries(), before);
}

TEST_F(ClipboardX11Test, ASecretIsNotRecorded)
{
    peerCopies({QStringLiteral("copy-secret"), QStringLiteral("hunter2")});
    processEventsFor(std::chrono::milliseconds(500));
    peerCopies({QStringLiteral("copy-text"), QStringLiteral("after the secret")});
    ASSERT_TRUE(recorded([](const ClipboardEntry &e) { return e.text == QStringLiteral("after the secret"); }));
    EXPECT_EQ(store->entries().size(), 1);
}

// Data offered as text that is no text (an image copied by a program that could not tell its
// type, text in another encoding) is not recorded as text; an image offered beside it is.
TEST_F(ClipboardX11Test, TextOffersThatAreNoTextAreNotRecordedAsText)
{
    const QString pngHex = QString::fromLatin1(ClipboardHarness::pngBytes().toHex());
    const QString text = QStringLiteral("text/plain");
    struct Case
    {
        const char *label;
        // MIME types and hex bytes in turn, passed to the peer as they stand.
        QStringList typesAndBytes;
        bool recordsImage;
    };
    const Case cases[] = {
        {"a PNG image offered as plain text", {text, pngHex}, false},
        {"text with bytes that are not UTF-8", {text, QStringLiteral("636166e920637265e86d65")}, false},
        {"text with a NUL byte", {text, QStringLiteral("6f6e65006f6e65")}, false},
        {"a PNG image beside binary text", {text, pngHex, QStringLiteral("image/png"), pngHex}, true},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const qsizetype before = store->entries().size();
        peerCopies(QStringList{QStringLiteral("copy-bytes")} + c.typesAndBytes);
        // Read before the next copy takes its place.
        ASSERT_TRUE(waitUntil([&] { return peerSaid(c.recordsImage ? "sent image/png" : "sent text/plain"); }));
        // Numbered, so that the marker of an earlier round cannot satisfy the wait.
        const QString marker = QStringLiteral("after case %1").arg(++round);
        peerCopies({QStringLiteral("copy-text"), marker});
        ASSERT_TRUE(recorded([&](const ClipboardEntry &e) { return e.text == marker; }));
        // The marker adds one entry and the image, where one is offered, another at index 1; text
        // recorded by mistake would raise the count.
        ASSERT_EQ(store->entries().size(), before + (c.recordsImage ? 2 : 1));
        if (c.recordsImage) {
            EXPECT_TRUE(store->entries().at(1).isImage());
        }
    }
}

TEST_F(ClipboardX11Test, AnEntryCopiedBackIsPastedInAnotherApplication)
{
    peerCopies({QStringLiteral("copy-text"), QStringLiteral("first")});
    ASSERT_TRUE(recorded([](const ClipboardEntry &e) { return e.text == QStringLiteral("first"); }));
    peerCopies({QStringLiteral("copy-text"), QStringLiteral("second")});
    ASSERT_TRUE(recorded([](const ClipboardEntry &e) { return e.text == QStringLiteral("second"); }));

    ASSERT_TRUE(store->copyToPasteboard(store->entries().last()));
    QProcess reader;
    reader.start(QStringLiteral(QUILLET_CLIPBOARD_PEER), {QStringLiteral("read-text")});
    // The owner of an X clipboard hands over its data on request, from its event loop. Blocking in
    // waitForFinished would leave the reader without an answer.
    ASSERT_TRUE(waitUntil([&reader] { return reader.state() == QProcess::NotRunning; }));
    EXPECT_EQ(reader.readAllStandardOutput(), "first");
    // Leaves time for a second record of the same copy to show up. The three entries are "first",
    // "second" and the "first" copied back.
    processEventsFor(std::chrono::milliseconds(700));
    EXPECT_EQ(store->entries().size(), 3) << "our own copy is recorded once";
}

} // namespace
} // namespace quillet::test
