#pragma once

#include "platform/pasteboard/DataControlClient.h"
#include "platform/pasteboard/Pasteboard.h"

#include <memory>

namespace quillet {

// The pasteboard of a Wayland session whose compositor offers a clipboard-manager protocol: it
// hears of every copy, whichever application has the keyboard focus. The client reads each new
// owner's content on its own thread, so what the history asks for is there already when the count
// moves. Copies back go through the same protocol (they need no keyboard focus), marked so that
// they are not read back as new content.
class DataControlPasteboard final : public Pasteboard
{
    Q_OBJECT

public:
    DataControlPasteboard(std::unique_ptr<DataControlClient> client, QObject *parent = nullptr);
    ~DataControlPasteboard() override;

    qint64 changeCount() override { return m_count; }
    bool notifiesChanges() const override { return true; }
    bool holdsSecret() const override { return m_content.secret; }
    std::optional<QByteArray> pngData() const override { return m_content.png; }
    std::optional<QString> text() const override { return m_content.text; }
    void writeText(const QString &text) override;
    void writePng(const QByteArray &png) override;
    void setCapturing(bool capturing) override;

private:
    void take(const ClipboardOfferContent &content);

    std::unique_ptr<DataControlClient> m_client;
    qint64 m_count = 0;
    ClipboardOfferContent m_content;
};

} // namespace quillet
