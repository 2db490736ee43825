#pragma once

#include <QObject>

namespace quillet {

// Presses of the side-specific modifier keys anywhere on the desktop, for triple taps. Every
// other key is only reported as "some other key": which key it was is never passed on.
class ModifierTapMonitor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ModifierTapMonitor(const ModifierTapMonitor &) = delete;
    ModifierTapMonitor &operator=(const ModifierTapMonitor &) = delete;
    ~ModifierTapMonitor() override = default;

    // Starts or stops listening; nothing is reported while stopped. Answers whether the
    // monitor listens now.
    virtual bool setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;

Q_SIGNALS:
    // One of the eight modifier keys went down. keyCode is its stored key code (58 for the left
    // Alt key, ...); modifierFlags holds the modifier bits of every modifier key now held,
    // this one's included. Auto-repeat and releases are not reported.
    void modifierPressed(quint16 keyCode, quint64 modifierFlags);
    // Any other key went down.
    void otherKeyPressed();
};

} // namespace quillet
