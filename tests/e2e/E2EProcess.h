// Helpers of the end-to-end tests: temporary folders, child processes with
// their output in files, free ports, and console-and-agent sessions.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace e2e {

// The folder of the built programs and libraries.
std::string BinDir();
// The source folder of the project.
std::string SourceDir();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// The paths of the files in a folder (none when there is no such folder).
std::vector<std::string> Files(const std::string& folder);
// Waits up to timeoutMs until ready() holds.
bool WaitFor(const std::function<bool()>& ready, int timeoutMs);
// A port nothing listens on at the moment.
int FreePort();

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

class Process {
public:
    // Starts argv[0] with the environment changed by env (an empty value
    // removes the variable); stdout and stderr go to <dir>/<name>.out/.err.
    // It starts as from a user's shell: every signal at its default
    // disposition and none blocked.
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& dir, const std::string& name);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The exit status, or -1 when it did not end in time (it is killed).
    int Wait(int timeoutMs);
    void Signal(int sig);
    bool Running();
    pid_t Pid() const { return m_Pid; }
    std::string Stdout() const { return ReadFile(m_Out); }
    std::string Stderr() const { return ReadFile(m_Err); }

private:
    pid_t m_Pid;
    int m_nStatus;
    bool m_bEnded;
    std::string m_Out, m_Err;
};

// An agent's home: its configuration file (with the given connect time-out)
// and its folders.
void WriteAgentConfig(const std::string& home, int connectTimeoutSeconds, const std::string& extra = "");
std::string AgentConfig(const std::string& home);

// A console on a free port with the test file; waits until it listens.
// launcher: a program and its arguments that start the console (prlimit
// with a limit of the user's shell).
struct ConsoleRun {
    std::unique_ptr<Process> process;
    int port = 0;
};
ConsoleRun StartConsole(const TempDir& dir, const std::string& testFile,
                        const std::map<std::string, std::string>& env = {},
                        const std::vector<std::string>& launcher = {});
// The results folder the console wrote (the only one below <dir>/results).
std::string ResultsFolder(const TempDir& dir);

// A console of the test's own on a free port of 127.0.0.1: it takes one
// agent at a time and sends whatever the test gives it, well-formed or not.
class FakeConsole {
public:
    // receiveBuffer: bytes the kernel holds for the console before the
    // agent's sends wait (0: the system's default, which grows as it reads).
    explicit FakeConsole(int receiveBuffer = 0);
    ~FakeConsole();
    FakeConsole(const FakeConsole&) = delete;
    FakeConsole& operator=(const FakeConsole&) = delete;

    int Port() const { return m_nPort; }
    // Waits for an agent (dropping the one before), reads its hello and
    // welcomes it.
    bool Accept(int timeoutMs);
    // Sends data whole; false when the agent closed the connection or did
    // not read for timeoutMs.
    bool Send(const std::string& data, int timeoutMs = 30000);
    // The next line, without its end; false on a time-out or a close.
    bool ReadLine(std::string& line, int timeoutMs);
    // Reads messages until one of the type comes and returns it; the log
    // texts seen on the way are appended to logs. false on a time-out.
    bool WaitFor(const std::string& type, std::string& message, int timeoutMs, std::string* logs = nullptr);
    // Reads and drops what the agent sends until it ends the connection;
    // false on a time-out.
    bool WaitClosed(int timeoutMs);
    void Drop();

    // From now on a thread of the console reads at most `bytes` every
    // `intervalMs`, while the test may send; ReadAtFullSpeed ends that, and
    // the reads that follow hand out what it read.
    void ReadSlowly(int bytes, int intervalMs);
    void ReadAtFullSpeed();
    // Reads as ReadSlowly does, on the calling thread, until what was read
    // holds marker; false when it did not come within timeoutMs. The reads
    // that follow hand out what it read.
    bool ReadSlowlyUntil(const std::string& marker, int bytes, int intervalMs, int timeoutMs);
    // Whether the agent has ended the connection (seen by the slow reader).
    bool ClosedWhileSlow() const { return m_bSlowClosed.load(); }

private:
    int m_nListen;
    int m_nPort;
    int m_nAgent;
    std::string m_Input;
    std::thread m_SlowReader;
    std::atomic<bool> m_bSlow{false};
    std::atomic<bool> m_bSlowClosed{false};
};

}  // namespace e2e
