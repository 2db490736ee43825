/*
 * Keeps a clipboard in memory that tests fill and the code under test reads. Copies and writes
 * both go through set(), which replaces the whole content and raises the change count, so a reader
 * notices its own writes as well. The public fields let a test choose how the clipboard behaves.
 */
#pragma once

#include "platform/pasteboard/Pasteboard.h"

namespace quillet::test {

// A clipboard that another application fills by calling copy*(); writes count as changes too.
class FakePasteboard final : public Pasteboard
{
public:
    qint64 changeCount() override { return count; }
    bool notifiesChanges() const override { return notifies; }
    bool holdsSecret() const override { return secret; }
    std::optional<QByteArray> pngData() const override { return png; }
    std::optional<QString> text() const override { return plainText; }
    void writeText(const QString &value) override { set(std::nullopt, value); }
    void writePng(const QByteArray &value) override { set(value, std::nullopt); }
    void setCapturing(bool value) override { capturing = value; }
    bool seesEveryCopy() const override { return everyCopy; }

    void copyText(const QString &value, bool isSecret = false)
    {
        set(std::nullopt, value);
        // Set after the content, because set() clears the flag on every change.
        secret = isSecret;
    }
    void copyImage(const QByteArray &value, const std::optional<QString> &alongside = std::nullopt)
    {
        set(value, alongside);
    }

    qint64 count = 0;
    // While this is off, changed() is not emitted and a reader has to compare changeCount().
    bool notifies = false;
    bool secret = false;
    bool capturing = false;
    bool everyCopy = true;
    std::optional<QByteArray> png;
    std::optional<QString> plainText;

private:
    // Image and text are replaced together, so nothing of the previous copy remains beside the new
    // one.
    void set(const std::optional<QByteArray> &image, const std::optional<QString> &value)
    {
        png = image;
        plainText = value;
        secret = false;
        ++count;
        if (notifies)
            Q_EMIT changed();
    }
};

} // namespace quillet::test
