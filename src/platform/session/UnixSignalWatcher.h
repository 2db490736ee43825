#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace quillet {

// Turns Unix signals (SIGTERM at logout, SIGINT from a terminal) into a Qt signal on the main
// thread, so the application can shut down through its normal path and save everything.
class UnixSignalWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

Q_SIGNALS:
    void signalReceived(int signalNumber);

private:
    void readSignals();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quillet
