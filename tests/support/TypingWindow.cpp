// Another application for tests under a window manager: a text field in a window of its own
// process. It prints the field's text, one line per change, so a test knows the keys it typed
// went there.
#include <QApplication>
#include <QLineEdit>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("Typing window"));
    field.resize(300, 60);
    QObject::connect(&field, &QLineEdit::textChanged, &field, [](const QString &text) {
        std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
    });
    field.show();
    return QApplication::exec();
}
