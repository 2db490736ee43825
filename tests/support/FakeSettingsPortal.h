#pragma once

#include <QSemaphore>


#include <atomic>
#include <QString>
#include <QThread>

namespace quillet::test {

// The desktop's settings portal as a service of a session bus (a private one, see
// PrivateSessionBus), served from a thread of its own so that a blocking first read in the
// test's process gets its answer: it answers Read of the appearance's "color-scheme" and sends
// the change signal that a desktop sends when the user switches between light and dark.
class FakeSettingsPortal final : public QThread
{
public:
    // The colour scheme as the portal states it: 1 prefers dark, 2 prefers light.
    FakeSettingsPortal(QString busAddress, uint colorScheme);
    ~FakeSettingsPortal() override;

    // Starts serving; false when the service could not be registered.
    bool startAndWait();
    // Takes the new scheme and announces it.
    void announce(uint colorScheme);

protected:
    void run() override;

private:
    QString m_address;
    std::atomic<uint> m_colorScheme;
    QSemaphore m_ready;
    bool m_ok = false;
};

} // namespace quillet::test
