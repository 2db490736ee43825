// Another application on the same display, for tests of the clipboard history:
//   clipboard_peer copy-text TEXT     owns the clipboard with TEXT until it is ended
//   clipboard_peer copy-secret TEXT   the same, marked as a password manager marks secrets
//   clipboard_peer copy-image         owns the clipboard with a 16x8 blue PNG image
//   clipboard_peer copy-bytes TYPE HEX [TYPE HEX...]  owns it with these types, each with the
//                                     bytes the hexadecimal digits give, as they are
//   clipboard_peer read-text          prints the clipboard's text and ends
//   clipboard_peer copy-stream TEXT MS  copies "TEXT 1", "TEXT 2", ... every MS milliseconds
//                                     until it is ended, printing "copied N" after each
// "owning" is printed once the clipboard is taken, and "sent TYPE" each time another application
// asked for the data of a type it owns it with.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

namespace {

// Says which of its types another application asked for.
class ReportingMimeData final : public QMimeData
{
protected:
    QVariant retrieveData(const QString &type, QMetaType metaType) const override
    {
        std::printf("sent %s\n", qPrintable(type));
        std::fflush(stdout);
        return QMimeData::retrieveData(type, metaType);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    QClipboard *clipboard = QApplication::clipboard();
    if (mode == QLatin1String("read-text")) {
        // Asked on the first turn of the event loop, as an application would.
        QTimer::singleShot(0, &app, [clipboard] {
            std::fputs(clipboard->text(QClipboard::Clipboard).toUtf8().constData(), stdout);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return app.exec();
    }
    if (mode == QLatin1String("copy-stream")) {
        const QString text = args.value(2);
        auto *timer = new QTimer(&app);
        int copies = 0;
        QObject::connect(timer, &QTimer::timeout, &app, [clipboard, text, &copies] {
            auto *data = new QMimeData;
            data->setText(text + u' ' + QString::number(++copies));
            clipboard->setMimeData(data, QClipboard::Clipboard);
            std::printf("copied %d\n", copies);
            std::fflush(stdout);
        });
        timer->setTimerType(Qt::PreciseTimer);
        timer->start(args.value(3).toInt());
        return app.exec();
    }
    auto *data = new ReportingMimeData;
    if (mode == QLatin1String("copy-text")) {
        data->setText(args.value(2));
    } else if (mode == QLatin1String("copy-secret")) {
        data->setText(args.value(2));
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    } else if (mode == QLatin1String("copy-bytes")) {
        for (qsizetype i = 2; i + 1 < args.size(); i += 2)
            data->setData(args.at(i), QByteArray::fromHex(args.at(i + 1).toLatin1()));
    } else if (mode == QLatin1String("copy-image")) {
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        data->setImageData(image);
    } else {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    QTimer::singleShot(0, &app, [clipboard, data] {
        clipboard->setMimeData(data, QClipboard::Clipboard);
        std::puts("owning");
        std::fflush(stdout);
    });
    return app.exec();
}
