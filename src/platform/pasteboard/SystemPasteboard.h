#pragma once

#include "platform/pasteboard/Pasteboard.h"

class QMimeData;

namespace quillet {

// The pasteboard over QClipboard. On X11 Qt reports new owners of the selection through XFIXES
// and on Wayland through the data device, so the count follows QClipboard::changed there;
// elsewhere it is derived from what the clipboard holds each time it is asked.
class SystemPasteboard final : public Pasteboard
{
    Q_OBJECT

public:
    explicit SystemPasteboard(QObject *parent = nullptr);

    qint64 changeCount() override;
    bool notifiesChanges() const override { return m_notifies; }
    bool holdsSecret() const override;
    std::optional<QByteArray> pngData() const override;
    std::optional<QString> text() const override;
    void writeText(const QString &text) override;
    void writePng(const QByteArray &png) override;
    bool seesEveryCopy() const override;

private:
    const QMimeData *mimeData() const;
    // What the clipboard holds, cheaply: its formats and text.
    size_t fingerprint() const;

    bool m_notifies = false;
    qint64 m_count = 0;
    size_t m_lastFingerprint = 0;
};

} // namespace quillet
