#include "platform/pasteboard/DataControlPasteboard.h"

#include "platform/pasteboard/ClipboardFormats.h"


namespace quillet {

using namespace clipboardFormats;

DataControlPasteboard::DataControlPasteboard(std::unique_ptr<DataControlClient> client, QObject *parent)
    : Pasteboard(parent)
    , m_client(std::move(client))
{
    m_client->start([this](ClipboardOfferContent content) {
        // The client ends its thread before this object is gone; the queued call dies with it.
        QMetaObject::invokeMethod(
            this, [this, content = std::move(content)] { take(content); }, Qt::QueuedConnection);
    });
}

DataControlPasteboard::~DataControlPasteboard()
{
    // Joins the client's thread while this object can still take its last calls.
    m_client.reset();
}

void DataControlPasteboard::take(const ClipboardOfferContent &content)
{
    // A copy back was counted when it was written.
    if (content.ownCopy)
        return;
    ++m_count;
    m_content = content;
    Q_EMIT changed();
}

void DataControlPasteboard::setCapturing(bool capturing)
{
    m_client->setReading(capturing);
}

void DataControlPasteboard::writeText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    m_client->setSelection({{QStringLiteral("text/plain;charset=utf-8"), utf8},
                            {QStringLiteral("text/plain"), utf8},
                            {QStringLiteral("UTF8_STRING"), utf8}});
    ++m_count;
    m_content = {};
    m_content.text = text;
}

void DataControlPasteboard::writePng(const QByteArray &png)
{
    m_client->setSelection({{kPngType, png}});
    ++m_count;
    m_content = {};
    m_content.png = png;
}

} // namespace quillet
