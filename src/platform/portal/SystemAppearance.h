#pragma once

#include <QObject>

namespace quillet {

// Whether the desktop asks applications for a dark appearance. The editor theme follows it
// when the appearance setting is "system".
class SystemAppearance : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool prefersDark() const = 0;

    // The desktop's preference (the freedesktop settings portal, else the palette).
    static SystemAppearance &standard();
    // For tests; nullptr restores the desktop's.
    static void setStandard(SystemAppearance *appearance);

Q_SIGNALS:
    // The preference may have changed.
    void changed();
};

} // namespace quillet
