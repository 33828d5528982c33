// Helpers of the end-to-end tests: temporary folders, child processes with
// their output in files, free ports, and console-and-agent sessions.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace e2e {

// The folder of the built programs and libraries (KX_E2E_BIN names another
// build's, to take its figures).
std::string BinDir();
// The source folder of the project.
std::string SourceDir();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// The paths of the files in a folder (none when there is no such folder).
std::vector<std::string> Files(const std::string& folder);
// Waits up to timeoutMs until ready() holds.
bool WaitFor(const std::function<bool()>& ready, int timeoutMs);
// Waits up to timeoutMs until the process is stopped (SIGSTOP), as /proc
// shows it: from then on it sees nothing of what happens until SIGCONT.
bool WaitStopped(pid_t pid, int timeoutMs);

// How often what stands in text.
int Count(const std::string& text, const std::string& what);
// The rows of a CSV text, each a list of its fields: a field in quotes may
// hold commas, line ends and quotes (doubled).
std::vector<std::vector<std::string>> CsvRows(const std::string& text);
// Seconds from the moment until now.
double SecondsSince(std::chrono::steady_clock::time_point from);
// The end of a program's output or log, for a failure's message.
std::string Tail(const std::string& text);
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

// A file descriptor that is closed with its owner.
class Fd {
public:
    explicit Fd(int fd = -1) : m_nFd(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : m_nFd(other.m_nFd) { other.m_nFd = -1; }
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int Get() const { return m_nFd; }
    void Reset(int fd = -1);

private:
    int m_nFd;
};

// How a user's shell may start a program, beyond its defaults (every
// signal at its default disposition, none blocked, the output in files).
struct Shell {
    // Where an output stream goes.
    enum class Output {
        File,     // <dir>/<name>.out or .err
        Head,     // a pipe the test closes after headLines lines, as `| head -N`
        Unread,   // a pipe nobody reads
        Paused,   // a pipe of one page that nobody reads until Resume, as
                  // a pager left unscrolled; then read and kept whole
        Closed,   // closed at start, as `>&-` leaves it
    };
    // Standard input closed at start, as `<&-` leaves it.
    bool inputClosed = false;
    // Signals ignored at start: a script's `cmd &` leaves SIGINT and
    // SIGQUIT ignored, nohup SIGHUP.
    std::vector<int> ignored;
    // Signals blocked at start: a mask survives exec (a parent thread that
    // blocked them, some supervisors).
    std::vector<int> blocked;
    // A program and its arguments that start it (prlimit with a limit of
    // the user's shell).
    std::vector<std::string> launcher;
    // Both into a pipe share it, as `2>&1 |` does.
    Output out = Output::File, err = Output::File;
    int headLines = 0;
};

class Process {
public:
    // Starts argv[0] with the environment changed by env (an empty value
    // removes the variable); stdout and stderr go to <dir>/<name>.out/.err.
    // It starts as from a user's shell: every signal at its default
    // disposition and none blocked, unless shell says otherwise.
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& dir, const std::string& name, const Shell& shell = Shell());
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The exit status, or -1 when it did not end in time (it is killed).
    int Wait(int timeoutMs);
    void Signal(int sig);
    bool Running();
    pid_t Pid() const { return m_Pid; }
    // What the program wrote: from its file, or what `head` or the paused
    // pipe's reader let through of a pipe (nothing of a pipe nobody reads).
    std::string Stdout() const { return Written(m_OutTo, m_Out); }
    std::string Stderr() const { return Written(m_ErrTo, m_Err); }
    // Whether the test has closed the `head` pipe after its lines.
    bool HeadClosed() const { return m_bHeadClosed.load(); }
    // The reader of the paused pipe takes what waits and all that follows.
    void Resume();

private:
    std::string Written(Shell::Output to, const std::string& file) const;
    // Reads the head pipe until its lines came, then closes it.
    void ReadHead(int lines);
    // Reads the paused pipe, once resumed, until the program's end.
    void ReadPaused();

    pid_t m_Pid;
    int m_nStatus;
    bool m_bEnded;
    std::string m_Out, m_Err;
    Shell::Output m_OutTo, m_ErrTo;
    Fd m_HeadPipe, m_UnreadPipe, m_PausedPipe;   // the read ends of the output's pipes
    mutable std::mutex m_HeadLock;
    std::string m_Head;                    // what the head let through
    std::string m_Paused;                  // what the paused pipe's reader took
    std::atomic<bool> m_bHeadClosed{false};
    std::atomic<bool> m_bQuit{false};
    std::thread m_HeadReader, m_PausedReader;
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
// The same, started as shell says, listening on the address and port (0: a
// free one), waiting waitSeconds for its agent; its output in
// <dir>/<name>.out/.err, its results below ResultsRoot(dir, name).
ConsoleRun StartConsole(const TempDir& dir, const std::string& testFile, const Shell& shell, int port = 0,
                        const std::string& name = "console", const std::map<std::string, std::string>& env = {},
                        int waitSeconds = 60, const std::string& listen = "127.0.0.1");
// The folder below which the console of that name writes its results:
// <dir>/results for "console", else <dir>/<name>-results.
std::string ResultsRoot(const TempDir& dir, const std::string& name = "console");
// The results folder the console of that name wrote (the only one below
// its ResultsRoot); empty when none.
std::string ResultsFolder(const TempDir& dir, const std::string& name = "console");

// An agent that connects to the console at host:port (-c, -p; -s with
// autoShutdown), its home <dir>/home (HOME), started as shell says; its
// output in <dir>/agent.out/.err.
std::unique_ptr<Process> StartAgent(const TempDir& dir, const std::string& port, bool autoShutdown,
                                    const Shell& shell = Shell(), const std::string& host = "127.0.0.1");
// The agent's log file and received-files folder in its home.
std::string AgentLogFile(const std::string& home);
std::string AgentReceivedFolder(const std::string& home);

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
