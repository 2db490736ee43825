/*
 * Drives a real clipboard store and pasteboard inside a running sway session, with child processes
 * playing the other applications that copy and paste. The fixture brings up its own window, puts
 * another client's window in front, and then starts monitoring. Each test makes a child process
 * own the clipboard and waits for the effect in the history, in the child's printed output or in
 * what wl-paste reads back. Copies that should leave no trace are followed by a marker text: once
 * the marker is the newest entry, the absence of the earlier copy can be checked. The history
 * reads newest first, so expected lists run backwards in time.
 */
#include "fakes/ClipboardHarness.h"
#include "platform/pasteboard/DataControlPasteboard.h"
#include "platform/scheduling/Clock.h"
#include "platform/scheduling/Scheduler.h"
#include "support/SwayTree.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace quillet::test {
namespace {

using namespace std::chrono_literals;

// Must equal the title the helper program gives its window, since it serves both as sway's search
// criterion and in the focus checks.
const QString kOtherWindow = QStringLiteral("Typing window");

// The unequal sides, 16 by 8, let a check of the size notice swapped dimensions, and the single
// colour lets one pixel stand for the picture. RGB32 has no transparency, so PNG and BMP carry the
// same image.
QByteArray imageBytes(const char *format)
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The store on the clipboard of a headless Wayland desktop (sway, through
// scripts/sway-test-session.sh), with another client's window in front while wl-copy and
// other clients copy.
class ClipboardWaylandTest : public ::testing::Test
{
protected:
    // A failed ASSERT here leaves the function at once and the test body is skipped, but TearDown
    // still runs, so it has to cope with a store and a pasteboard that were never made.
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK")) << "runs under scripts/sway-test-session.sh";
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("wayland"));
        std::unique_ptr<DataControlClient> client = DataControlClient::connect();
        ASSERT_TRUE(client) << "the compositor offers no clipboard-manager protocol";
        // Recorded before the client is moved into the pasteboard, after which this pointer is
        // null.
        RecordProperty("protocol", client->protocolName().toStdString());
        pasteboard = std::make_unique<DataControlPasteboard>(std::move(client));

        // Our window is up, and the other application's in front of it.
        ownWindow.setWindowTitle(QStringLiteral("Quillet"));
        ownWindow.resize(200, 100);
        ownWindow.show();
        // Our window must have had the focus first; otherwise the later switch would not show that
        // the other client took it from us.
        ASSERT_TRUE(waitUntil([] { return focusedWindowTitle() == QLatin1String("Quillet"); }));
        otherWindow.start(QStringLiteral(QUILLET_TYPING_WINDOW));
        // The focus command is sent again on each check, because it matches nothing until the
        // other process has mapped its window.
        ASSERT_TRUE(waitUntil([] {
            outputOf(QStringLiteral("swaymsg"), {QStringLiteral("[title=\"%1\"] focus").arg(kOtherWindow)});
            return focusedWindowTitle() == kOtherWindow;
        })) << "the other window never had the focus";

        store = std::make_unique<ClipboardStore>(ClipboardStore::Dependencies{
            h.paths, Scheduler::main(), Clock::system(), h.defaults, h.notifications, h.cloudSync, h.keyValueStore,
            *pasteboard, [] { return QStringLiteral("never"); }});
        store->startMonitoring();
    }
    void TearDown() override
    {
        // Skipped after a failure: if setup stopped early, the other window may never have had the
        // focus, and a second error would hide the first.
        if (!HasFailure()) {
            EXPECT_EQ(focusedWindowTitle(), kOtherWindow) << "the other window kept the focus throughout";
        }
        // The store goes before the pasteboard it was built on.
        store.reset();
        pasteboard.reset();
        // A clipboard owner may run until another client takes over, so the last one would outlive
        // the test. Waiting after the kill keeps a QProcess from being destroyed while its program
        // still runs.
        for (const std::unique_ptr<QProcess> &process : owners) {
            process->kill();
            process->waitForFinished();
        }
        otherWindow.kill();
        otherWindow.waitForFinished();
    }

    // Starts another client that owns the clipboard (it keeps it until another one takes it)
    // and waits until the compositor has handed it over.
    QProcess &copy(const QString &program, const QStringList &arguments, const QByteArray &input = {})
    {
        // The process lives on the heap, so the returned reference stays valid when the vector
        // grows, and it is kept until the fixture goes.
        auto &process = *owners.emplace_back(std::make_unique<QProcess>());
        process.start(program, arguments);
        // Null and empty input differ: null, the default, leaves standard input open and
        // untouched, while an empty but non-null array still closes it. Closing tells wl-copy that
        // the content is complete.
        if (!input.isNull()) {
            process.write(input);
            process.closeWriteChannel();
        }
        return process;
    }
    // With --foreground wl-copy does not fork into the background, so the process held in owners
    // is the clipboard owner and TearDown's kill reaches it. The arrival of the copy is not
    // awaited here; callers watch the history or wl-paste.
    void wlCopy(const QStringList &arguments, const QByteArray &input)
    {
        copy(QStringLiteral("wl-copy"), QStringList{QStringLiteral("--foreground")} + arguments, input);
    }
    // Arguments alternate between a type and its value. A value starting with @hex: gives raw
    // bytes, and @stall makes an owner that never sends. The copier reports on standard output,
    // which is how tests learn that it owns the clipboard and which types it was asked for.
    QProcess &copierCopies(const QStringList &typesAndValues)
    {
        QProcess &copier = copy(QStringLiteral(QUILLET_DATA_CONTROL_COPIER), typesAndValues);
        EXPECT_TRUE(waitUntil([&] { return output(copier).contains("owning\n"); })) << "the copier never owned the clipboard";
        return copier;
    }
    // All that the process printed so far.
    QByteArray output(QProcess &process)
    {
        // Reading drains the process's buffer, so the pieces are collected per process. Repeated
        // searches therefore still find older lines, and a line that arrives in two parts is
        // matched once it is whole.
        return outputs[&process] += process.readAllStandardOutput();
    }

    // Copies a line of text that must come next in the history: everything copied before it
    // has been handled by then.
    void copyMarkerAndWait(const QString &text)
    {
        // The text must differ from the newest entry, or the wait would end before this copy
        // arrived. A failed ASSERT leaves this helper alone; the calling test goes on.
        wlCopy({}, text.toUtf8());
        ASSERT_TRUE(waitUntil([&] { return !store->entries().isEmpty() && store->entries().first().text == text; }))
            << qPrintable(text) << " was not recorded";
    }

    // Flattens the history, newest first, so that order and content compare in one step; images
    // become a fixed placeholder.
    QStringList texts() const
    {
        QStringList texts;
        for (const ClipboardEntry &entry : store->entries())
            texts.append(entry.isImage() ? QStringLiteral("<image>") : entry.text.value_or(QString()));
        return texts;
    }

    // Declared first and so destroyed last: the store is built from its paths, defaults and
    // services.
    ClipboardHarness h;
    std::unique_ptr<DataControlPasteboard> pasteboard;
    std::unique_ptr<ClipboardStore> store;
    QWidget ownWindow;
    QProcess otherWindow;
    std::vector<std::unique_ptr<QProcess>> owners;
    // Keyed by address, which is unambiguous because owners keeps the processes until the fixture
    // is destroyed.
    std::map<QProcess *, QByteArray> outputs;
};

TEST_F(ClipboardWaylandTest, RecordsTextAndImagesCopiedInAnotherClientWhileItHasTheFocus)
{
    struct Case
    {
        const char *label;
        QStringList arguments;
        QByteArray input;
        std::function<void(const ClipboardEntry &)> check;
    };
    // Checks the stored file rather than the entry, so the BMP case passes if the image was
    // converted on the way in. The isImage assertion comes first because the file name is
    // dereferenced next.
    const auto isBlueImage = [this](const ClipboardEntry &entry) {
        ASSERT_TRUE(entry.isImage());
        const QByteArray png = readFile(store->imagePath(*entry.imageFileName));
        ASSERT_TRUE(png.startsWith("\x89PNG")) << "kept as PNG";
        const QImage image = QImage::fromData(png, "PNG");
        EXPECT_EQ(image.size(), QSize(16, 8));
        EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::blue));
    };
    // The order matters: text follows images to show that one kind does not block the other, and
    // the BMP holds the same pixels as the PNG before it yet must add its own entry.
    const Case cases[] = {
        {"text", {}, QStringLiteral("copied in another client, Grüße").toUtf8(),
         [](const ClipboardEntry &entry) { EXPECT_EQ(entry.text, QStringLiteral("copied in another client, Grüße")); }},
        {"PNG image", {QStringLiteral("--type"), QStringLiteral("image/png")}, imageBytes("PNG"), isBlueImage},
        {"BMP image, kept as PNG", {QStringLiteral("--type"), QStringLiteral("image/bmp")}, imageBytes("BMP"), isBlueImage},
        {"text again after an image", {}, QByteArray("second text"),
         [](const ClipboardEntry &entry) { EXPECT_EQ(entry.text, QStringLiteral("second text")); }},
    };
    qsizetype expected = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        wlCopy(c.arguments, c.input);
        ++expected;
        // Waits for an exact count, 1 after the first case and 4 after the last, so a copy
        // recorded twice does not pass for a single one.
        ASSERT_TRUE(waitUntil([&] { return store->entries().size() == expected; })) << "not recorded";
        c.check(store->entries().first());
    }
}

TEST_F(ClipboardWaylandTest, APasswordAndThePrimarySelectionAreNotRecorded)
{
    struct Case
    {
        // Works in two steps because the outcome can be judged only after a later marker has been
        // recorded; the returned function holds whatever must be checked then.
        const char *label;
        // Copies; answers what to check once the copy was handled.
        std::function<std::function<void()>()> copy;
    };
    const Case cases[] = {
        {"text marked by a password manager",
         [this]() -> std::function<void()> {
             QProcess &copier = copierCopies({QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("hunter2"),
                                              QStringLiteral("x-kde-passwordManagerHint"), QStringLiteral("secret")});
             // Capturing the copier by reference is fine after this function returns, since the
             // process belongs to owners.
             return [this, &copier] {
                 // Read only as far as the hint.
                 EXPECT_TRUE(output(copier).contains("sent x-kde-passwordManagerHint\n"));
                 EXPECT_FALSE(output(copier).contains("sent text/plain")) << "the password was read";
             };
         }},
        {"the mouse's PRIMARY selection",
         [this]() -> std::function<void()> {
             wlCopy({QStringLiteral("--primary")}, "selected with the mouse");
             // Proves that the selection really was set before the marker is copied; without it, a
             // missing entry would mean nothing.
             EXPECT_TRUE(waitUntil([] {
                 return outputOf(QStringLiteral("wl-paste"), {QStringLiteral("--primary"), QStringLiteral("--no-newline")})
                        == "selected with the mouse";
             }));
             return [] {};
         }},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::function<void()> check = c.copy();
        const QString marker = QStringLiteral("after case %1").arg(++round);
        copyMarkerAndWait(marker);
        // After round n the history must hold exactly n markers, so an entry from the case itself
        // would raise the count whatever its text.
        EXPECT_EQ(texts().size(), round) << qPrintable(texts().join(u'|'));
        check();
    }
    EXPECT_FALSE(texts().contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(texts().contains(QStringLiteral("selected with the mouse")));
}

// Data offered as text that is no text, such as an image copied by a program that could not
// tell its type, or text in another encoding, is not recorded as text; an image offered beside
// it is recorded.
TEST_F(ClipboardWaylandTest, TextOffersThatAreNoTextAreNotRecordedAsText)
{
    const QByteArray png = imageBytes("PNG");
    // Passed as hex because a program argument cannot contain the NUL bytes found in a PNG.
    const QString pngHex = QStringLiteral("@hex:") + QString::fromLatin1(png.toHex());
    struct Case
    {
        const char *label;
        QStringList typesAndValues;
        QString readType; // the type read, to show that it was
        QString recorded; // empty: nothing
    };
    // The declared type decides how bytes are judged. The byte e9 is refused in text declared as
    // UTF-8, but 636166e9 offered as STRING is read as Latin-1 and gives "café". A NUL inside the
    // text (6f6e65 00 6f6e65) rejects it, while a single one at the end (…6500) is dropped and the
    // rest kept.
    const Case cases[] = {
        {"a PNG image offered as plain text", {QStringLiteral("text/plain"), pngHex}, QStringLiteral("text/plain"), {}},
        {"UTF-8 text with bytes that are not UTF-8",
         {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("@hex:636166e920637265e86d65")},
         QStringLiteral("text/plain;charset=utf-8"),
         {}},
        {"text with a NUL byte", {QStringLiteral("UTF8_STRING"), QStringLiteral("@hex:6f6e65006f6e65")},
         QStringLiteral("UTF8_STRING"), {}},
        {"a PNG image beside binary text", {QStringLiteral("text/plain"), pngHex, QStringLiteral("image/png"), pngHex},
         QStringLiteral("image/png"), QStringLiteral("<image>")},
        {"Latin-1 text in X11's STRING", {QStringLiteral("STRING"), QStringLiteral("@hex:636166e9")},
         QStringLiteral("STRING"), QStringLiteral("caf\u00e9")},
        {"UTF-8 text ended by a NUL, as some X11 programs send it",
         {QStringLiteral("UTF8_STRING"), QStringLiteral("@hex:4772c3bcc39f6500")},
         QStringLiteral("UTF8_STRING"), QStringLiteral("Gr\u00fc\u00dfe")},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Taken before the copy, so the expected history can be built on top of it. In round 4
        // that gives "after case 4", "<image>", then the three earlier markers.
        const QStringList before = texts();
        QProcess &copier = copierCopies(c.typesAndValues);
        // Read before the next copy takes its place.
        EXPECT_TRUE(waitUntil([&] { return output(copier).contains("sent " + c.readType.toUtf8() + '\n'); }))
            << output(copier).constData();
        copyMarkerAndWait(QStringLiteral("after case %1").arg(++round));
        const QStringList expected = QStringList{QStringLiteral("after case %1").arg(round)}
                                     + (c.recorded.isEmpty() ? QStringList() : QStringList{c.recorded}) + before;
        // Joined into plain strings so that a failure prints both histories legibly.
        EXPECT_EQ(texts().join(u'|').toStdString(), expected.join(u'|').toStdString());
    }

    // As the user meets it: wl-copy where no MIME database names the PNG's type.
    wlCopy({QStringLiteral("--type"), QStringLiteral("text/plain")}, png);
    // The bytes must come back unchanged, which shows that the PNG is on the clipboard as text
    // before the marker replaces it.
    ASSERT_TRUE(waitUntil([&] { return outputOf(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}) == png; }));
    const QStringList before = texts();
    copyMarkerAndWait(QStringLiteral("after wl-copy"));
    EXPECT_EQ(texts().join(u'|').toStdString(), (QStringList{QStringLiteral("after wl-copy")} + before).join(u'|').toStdString());
}

TEST_F(ClipboardWaylandTest, AnEntryCopiedBackIsPastedInAnotherClientAndRecordedOnce)
{
    wlCopy({QStringLiteral("--type"), QStringLiteral("image/png")}, imageBytes("PNG"));
    ASSERT_TRUE(waitUntil([&] { return store->entries().size() == 1; }));
    copyMarkerAndWait(QStringLiteral("first"));
    copyMarkerAndWait(QStringLiteral("second"));

    const qint64 changes = pasteboard->changeCount();
    // The history is now "second", "first", "<image>", so index 1 is "first": an older entry, not
    // the one already on the clipboard.
    ASSERT_TRUE(store->copyToPasteboard(store->entries().at(1)));
    EXPECT_TRUE(waitUntil([] { return outputOf(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}) == "first"; }));
    copyMarkerAndWait(QStringLiteral("third"));
    // wl-paste only reads, so two changes remain: ours and the marker's. A copy of our own
    // announced twice would make it three.
    EXPECT_EQ(pasteboard->changeCount(), changes + 2) << "our copy and the next one, each once";
    // Copying back adds a new "first" on top and leaves the old one in place below "second".
    EXPECT_EQ(texts(), QStringList({QStringLiteral("third"), QStringLiteral("first"), QStringLiteral("second"),
                                    QStringLiteral("first"), QStringLiteral("<image>")}))
        << "our own copy is recorded once";

    // Held as a copy, because the history changes while it is still needed.
    const ClipboardEntry image = store->entries().last();
    ASSERT_TRUE(store->copyToPasteboard(image));
    // The pasted bytes are compared with the stored file itself, so encoding the image anew on the
    // way out could fail the test.
    const QByteArray png = readFile(store->imagePath(*image.imageFileName));
    EXPECT_TRUE(waitUntil([&png] {
        return outputOf(QStringLiteral("wl-paste"), {QStringLiteral("--type"), QStringLiteral("image/png")}) == png;
    }));
    copyMarkerAndWait(QStringLiteral("fourth"));
    EXPECT_EQ(texts().mid(0, 3), QStringList({QStringLiteral("fourth"), QStringLiteral("<image>"), QStringLiteral("third")}))
        << qPrintable(texts().join(u'|'));
}

TEST_F(ClipboardWaylandTest, NothingIsReadWhileTheHistoryIsOffAndAStalledOwnerFreezesNothing)
{
    store->stopMonitoring();
    const qint64 changes = pasteboard->changeCount();
    QProcess &unread = copierCopies({QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("while off")});
    // The change count advances even while monitoring is stopped. Waiting for it ensures the owner
    // was there before monitoring resumes, so the test covers content that was already on the
    // clipboard at that moment.
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() > changes; })) << "the new owner is announced";
    store->startMonitoring();
    copyMarkerAndWait(QStringLiteral("back on"));
    // The copier prints a "sent" line when it hands over data, so its absence shows that the text
    // was not even requested, beyond not being recorded.
    EXPECT_FALSE(output(unread).contains("sent")) << output(unread).constData();
    EXPECT_EQ(texts(), QStringList({QStringLiteral("back on")}));

    // An owner that never sends its text: the event loop keeps turning, and the next copy is
    // recorded once the owner has been given up on.
    copierCopies({QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("@stall")});
    // Longest gap in milliseconds between two ticks. The timer fires from the event loop, so a
    // read that blocked for 3000 ms would delay the next tick and show up as a gap of about 3000,
    // against roughly 10 in normal running.
    qint64 longestTurn = 0;
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { longestTurn = std::max(longestTurn, sinceTurn.restart()); });
    ticker.start(10);
    copyMarkerAndWait(QStringLiteral("after the stalled owner"));
    EXPECT_LT(longestTurn, 2500) << "the event loop stood still for " << longestTurn << " ms";
    // The stalled offer leaves no entry, not even an empty one, between the two markers.
    EXPECT_EQ(texts(), QStringList({QStringLiteral("after the stalled owner"), QStringLiteral("back on")}));
}

} // namespace
} // namespace quillet::test
