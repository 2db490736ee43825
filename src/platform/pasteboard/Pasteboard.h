#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

namespace quillet {

// The desktop's clipboard (the CLIPBOARD selection, never the mouse's PRIMARY one) as the
// clipboard history sees it: a change count that moves with every new owner, its content as PNG
// data or text, and writing text or PNG data back.
class Pasteboard : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Moves each time the clipboard gets new content, from this process or another.
    virtual qint64 changeCount() = 0;
    // Whether the count moves by itself (changed() is emitted); otherwise it moves only when
    // changeCount() is asked, so the clipboard has to be polled.
    virtual bool notifiesChanges() const = 0;

    // Whether the owner marked the content as a secret that no history may keep: a password
    // manager's "x-kde-passwordManagerHint" of "secret".
    virtual bool holdsSecret() const = 0;
    // The image on the clipboard as PNG data, or nothing when it holds no readable image.
    virtual std::optional<QByteArray> pngData() const = 0;
    // The plain text on the clipboard, or nothing.
    virtual std::optional<QString> text() const = 0;

    virtual void writeText(const QString &text) = 0;
    virtual void writePng(const QByteArray &png) = 0;

    // Whether the content of each new owner is wanted: on while the clipboard history records.
    // A pasteboard that has to fetch the content ahead, as it arrives, fetches it only then.
    virtual void setCapturing(bool capturing) { Q_UNUSED(capturing) }
    // Whether copies made in any application reach this pasteboard; false where the desktop
    // tells the selection only to the application with the keyboard focus (Wayland without the
    // clipboard-manager protocols).
    virtual bool seesEveryCopy() const { return true; }

    // The clipboard of this desktop session.
    static Pasteboard &general();

Q_SIGNALS:
    // The clipboard got new content; emitted only where notifiesChanges() is true.
    void changed();
};

} // namespace quillet
