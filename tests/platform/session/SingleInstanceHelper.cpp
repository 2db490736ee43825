// A Quillet stand-in for the single-instance tests: becomes the running instance in the folder
// given as its argument, says "primary" (or "other"), then prints every request it receives,
// one path a line, each request closed by a line "--end--".
#include "platform/session/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    quillet::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    const bool primary = instance.start({}) == quillet::SingleInstance::Role::Primary;
    std::printf("%s\n", primary ? "primary" : "other");
    std::fflush(stdout);
    if (!primary)
        return 0;
    QObject::connect(&instance, &quillet::SingleInstance::filesRequested, &app, [](const QStringList &paths) {
        for (const QString &path : paths)
            std::printf("%s\n", qPrintable(path));
        std::printf("--end--\n");
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}
