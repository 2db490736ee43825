// An editor for the tests of the benchmarks' harness (bench/EditorRun): a window of lines of
// text that takes typing and quits on SIGTERM. Told so, it ends on its own once a letter typed
// into it is in:
//   quillet_test_stand_in_editor [--after-letter kill|exit BUSY_MS]
// It then keeps a processor busy for BUSY_MS, so that it is not quiet meanwhile (time enough for
// whoever watches to see the letter), and ends on SIGKILL or with status 0.
#include <QApplication>
#include <QPlainTextEdit>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void busyThenEnd(bool killed, std::chrono::milliseconds busy)
{
    const auto until = std::chrono::steady_clock::now() + busy;
    std::atomic<unsigned> spins = 0;
    while (std::chrono::steady_clock::now() < until)
        ++spins;
    if (killed)
        std::raise(SIGKILL);
    std::_Exit(0);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const qsizetype afterLetter = arguments.indexOf(QStringLiteral("--after-letter"));
    bool ending = afterLetter > 0;
    bool killed = false;
    std::chrono::milliseconds busy{0};
    if (ending) {
        const QString how = arguments.value(afterLetter + 1);
        bool ok = false;
        busy = std::chrono::milliseconds(arguments.value(afterLetter + 2).toLongLong(&ok));
        if ((how != QStringLiteral("kill") && how != QStringLiteral("exit")) || !ok) {
            std::fprintf(stderr, "usage: %s [--after-letter kill|exit BUSY_MS]\n", argv[0]);
            return 2;
        }
        killed = how == QStringLiteral("kill");
    }

    QPlainTextEdit editor;
    QStringList lines;
    for (int line = 1; line <= 60; ++line)
        lines.append(QStringLiteral("Line %1: we walked along the river for most of the afternoon.").arg(line));
    editor.setPlainText(lines.join(u'\n'));
    editor.setWindowTitle(QStringLiteral("Stand-in editor"));
    editor.resize(640, 480);
    QObject::connect(&editor, &QPlainTextEdit::textChanged, &editor, [&] {
        if (!ending)
            return;
        ending = false;
        // On a thread of its own: the window goes on drawing the letter meanwhile.
        std::thread(busyThenEnd, killed, busy).detach();
    });
    editor.show();
    return QApplication::exec();
}
