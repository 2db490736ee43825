#pragma once

#include <QString>

#include <memory>

namespace quillet::test {

// A desktop session manager (XSMP over ICE) in the test process, for one client: a program
// started with SESSION_MANAGER set to address() registers with it, and the test asks it to
// save as at a logout. Nothing runs by itself: pump() serves the connections, and the waits
// of the tests call it.
class TestSessionManager final
{
public:
    TestSessionManager();
    ~TestSessionManager();
    TestSessionManager(const TestSessionManager &) = delete;
    TestSessionManager &operator=(const TestSessionManager &) = delete;

    bool isListening() const;
    // The value of SESSION_MANAGER for the client; empty when no listener could be set up.
    QString address() const;

    // Accepts connections and handles what the client sent, without waiting.
    void pump();

    bool hasClient() const;
    // Asks the client to save as before the session ends (shutdown, no interaction).
    void requestShutdownSave();
    // Tells the client that the session ends now: it must end (a logout after the saves).
    void requestDie();
    // Whether the client answered the last save request, and whether it said it succeeded.
    bool saveAnswered() const;
    bool saveSucceeded() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace quillet::test
