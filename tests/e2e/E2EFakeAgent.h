// An agent of the test's own, beside FakeConsole: it connects to a console,
// says hello and then reads and answers as the test scripts it.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include <sys/types.h>

namespace e2e {

class FakeAgent {
public:
    FakeAgent() = default;
    // An agent whose end holds at most about nReceiveBytes it has not read:
    // a console's large test stays on its way, however large the system
    // lets a connection's buffers grow.
    explicit FakeAgent(int nReceiveBytes) : m_nReceiveBytes(nReceiveBytes) {}
    ~FakeAgent();
    FakeAgent(const FakeAgent&) = delete;
    FakeAgent& operator=(const FakeAgent&) = delete;

    // Connects to 127.0.0.1:port and says hello (unless told not to), as
    // process pid of the host "fake-agent", with behindHello in the same
    // write.
    bool Connect(int port, bool sayHello = true, int pid = 1, const std::string& behindHello = std::string());
    // Sends the message as one line; false when the console is gone.
    bool Send(const nlohmann::json& message);
    // Sends the bytes as they are; false when the console is gone or took
    // nothing for 30 s.
    bool SendBytes(const std::string& data);
    // The next message; false on a time-out or when the console closed the
    // connection (closed tells which).
    bool Read(nlohmann::json& message, int timeoutMs, bool* closed = nullptr);
    // Reads until a message of the type comes; false on a time-out or a close.
    bool WaitFor(const std::string& type, nlohmann::json& message, int timeoutMs);
    // Whether bytes the console sent wait to be read, waiting up to
    // timeoutMs for them; reads nothing. false on a time-out, and when the
    // console closed the connection (closed tells which).
    bool Pending(int timeoutMs, bool* closed = nullptr);
    // Waits up to timeoutMs until the console's side has acknowledged every
    // byte sent, or has reset the connection (a console that takes a test
    // back resets it, maybe before its acknowledgement left): a close that
    // follows loses none of them, whatever the agent left unread.
    bool Flush(int timeoutMs);
    // Bytes the console sent that wait here to be read.
    size_t Unread() const;
    // Bytes the console's end of the connection holds: not sent yet, or sent
    // and not acknowledged (as /proc/net/tcp shows them).
    size_t ConsoleHolds() const;
    // Ends the connection, as an agent that is killed does.
    void Close();

private:
    int m_nSocket = -1;
    int m_nReceiveBytes = 0;
    std::string m_Input;
};

// A job's timing entry as an agent sends it: count executions, the failed
// ones included, each successful one taking 1 ms.
nlohmann::json TimingEntry(int job, int count, int failures = 0);
// A timings message of the interval that ended at the totals' elapsed time.
nlohmann::json TimingsMessage(const nlohmann::json& jobs, const nlohmann::json& totals);

}  // namespace e2e
