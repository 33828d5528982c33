/*
 * Starts the programs under test as child processes and plays the console's part towards an agent.
 * Process forks with a chosen environment, signal state and output targets; its threads drain
 * pipes, while Running and Wait reap the child and keep its status. StartConsole builds on it and
 * learns the port from the console's output, which StartAgent can then be given. FakeConsole
 * instead holds a listening socket and one agent connection at a time, whose bytes gather in
 * m_Input for its line and message readers. Around them stand helpers for files, polling and text.
 */
#include "E2EProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

std::string BinDir()
{
    // Another build's programs, to set figures of two builds side by side.
    const char* other = std::getenv("KX_E2E_BIN");
    // A variable that is set but empty counts as not set.
    return other && *other ? other : KX_E2E_BIN_DIR;
}
std::string SourceDir() { return KX_E2E_SOURCE_DIR; }

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, which the polling callers take as
    // "not there yet".
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> Files(const std::string& folder)
{
    // Full paths in the order readdir gives them, unsorted, without names that start with a dot; a
    // folder that cannot be opened gives an empty list.
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(folder + "/" + e->d_name);
        ::closedir(d);
    }
    return names;
}

bool WaitFor(const std::function<bool()>& ready, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so it gets at least one try even with a time-out
    // of 0. Its own running time is not cut short.
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search goes on one character after each match, so overlapping ones count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Splits CSV text in one pass, with `quoted` telling whether commas and line ends are data or
// separators. The text x,"a,""b""" becomes one row with the fields x and a,"b". An empty line
// gives a row with one empty field.
std::vector<std::vector<std::string>> CsvRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character; a single one ends the
            // quoted part.
            if (c != '"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\n' || c == '\r') {
            // CR LF is one line end; without the skip the LF would add a row with an empty field.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            // A moved-from string has an unspecified value, hence the clear after each move.
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else {
            field += c;
        }
    }
    // The last row may lack a line end. After a final line end both are empty, and no extra row is
    // added.
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

double SecondsSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

std::string Tail(const std::string& text)
{
    const size_t kShown = 6000;
    return text.size() > kShown ? text.substr(text.size() - kShown) : text;
}

bool WaitStopped(pid_t pid, int timeoutMs)
{
    // The state follows the name in parentheses: "PID (NAME) T ...".
    return WaitFor(
        [pid] {
            const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
            // The last parenthesis is looked for because the name may contain some itself. A
            // process that is gone has no stat file, so nothing is found and the wait goes on.
            const size_t name = stat.rfind(')');
            return name != std::string::npos && stat.compare(name + 1, 3, " T ") == 0;
        },
        timeoutMs);
}

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 from the initialisation, which lets the system pick a free one at bind;
    // getsockname then reads it back. The socket is closed so that the caller's program can bind
    // the port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t len = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
    ::close(fd);
    return ntohs(address.sin_port);
}

TempDir::TempDir()
{
    // mkdtemp replaces the X's in place, so this has to be a writable array, not a pointer to a
    // literal.
    char pattern[] = "/tmp/kx-e2e-XXXXXX";
    m_Path = ::mkdtemp(pattern);
}

TempDir::~TempDir() { std::system(("rm -rf '" + m_Path + "'").c_str()); }

Fd& Fd::operator=(Fd&& other) noexcept
{
    // Assigned to itself, the object would close its descriptor and forget it. Otherwise the old
    // descriptor is closed and the other object gives its own up, so that only one owner closes
    // it.
    if (this != &other) {
        Reset(other.m_nFd);
        other.m_nFd = -1;
    }
    return *this;
}

void Fd::Reset(int fd)
{
    if (m_nFd >= 0)
        ::close(m_nFd);
    m_nFd = fd;
}

namespace {

// In the child before execve: the program starts as from a user's shell,
// with every signal at its default disposition and none blocked, whatever
// the test process ignores or blocks; but for those the shell ignores or
// blocks.
void ResetSignals(const std::vector<int>& ignored, const std::vector<int>& blocked)
{
    // An ignored signal stays ignored across execve, and so does the mask of blocked ones; both
    // are therefore set here explicitly. SIGKILL and SIGSTOP cannot be changed, and those calls
    // fail without effect.
    struct sigaction initial {};
    initial.sa_handler = SIG_DFL;
    sigemptyset(&initial.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &initial, nullptr);
    for (const int sig : ignored)
        ::signal(sig, SIG_IGN);
    sigset_t mask;
    sigemptyset(&mask);
    for (const int sig : blocked)
        sigaddset(&mask, sig);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
}

// A pipe whose ends the children do not inherit; the write end in `write`.
Fd MakePipe(Fd& write)
{
    int ends[2];
    // Close-on-exec matters for the write end: a program holding a stray copy would keep the
    // reader from seeing the end of the stream. The copies dup2 makes as a child's output do not
    // carry the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return Fd();
    }
    write.Reset(ends[1]);
    return Fd(ends[0]);
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& dir, const std::string& name, const Shell& shell)
    : m_Pid(-1), m_nStatus(0), m_bEnded(false), m_Out(dir + "/" + name + ".out"), m_Err(dir + "/" + name + ".err"),
      m_OutTo(shell.out), m_ErrTo(shell.err)
{
    // Starts from the test's own environment. An entry of env replaces the variable of that name,
    // and one with an empty value removes it.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq)
            vars[std::string(static_cast<const char*>(*e), eq)] = eq + 1;
    }
    for (const auto& v : env) {
        if (v.second.empty())
            vars.erase(v.first);
        else
            vars[v.first] = v.second;
    }
    // The argument and environment arrays are built before the fork: in the child, allocating
    // could hang on a lock another thread held at that moment. They point into envText and
    // argText, which must not change afterwards.
    std::vector<std::string> envText;
    for (const auto& v : vars)
        envText.push_back(v.first + "=" + v.second);
    std::vector<char*> envp, args;
    for (std::string& e : envText)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    // With a launcher, that is the program executed, and argv follows as its arguments. execve
    // does not search PATH, so the first element has to be a path.
    std::vector<std::string> argText = shell.launcher;
    argText.insert(argText.end(), argv.begin(), argv.end());
    for (std::string& a : argText)
        args.push_back(&a[0]);
    args.push_back(nullptr);

    // The write ends of the pipes, for the child; both streams into a pipe
    // of one kind share it.
    Fd headWrite, unreadWrite, pausedWrite;
    using Output = Shell::Output;
    if (shell.out == Output::Head || shell.err == Output::Head)
        m_HeadPipe = MakePipe(headWrite);
    if (shell.out == Output::Unread || shell.err == Output::Unread)
        m_UnreadPipe = MakePipe(unreadWrite);
    if (shell.out == Output::Paused || shell.err == Output::Paused) {
        m_PausedPipe = MakePipe(pausedWrite);
        // The least a pipe holds: the program meets the paused reader soon.
        ::fcntl(pausedWrite.Get(), F_SETPIPE_SZ, 4096);
    }
    const auto pipeFor = [&](Output to) {
        return to == Output::Head ? headWrite.Get()
               : to == Output::Unread ? unreadWrite.Get()
               : to == Output::Paused ? pausedWrite.Get()
                                      : -1;
    };
    // -1 means that the child opens the stream's file instead, also for a closed stream, which is
    // closed after the dup2 and leaves an empty file.
    const int outPipe = pipeFor(shell.out), errPipe = pipeFor(shell.err);

    m_Pid = ::fork();
    if (m_Pid == 0) {
        // Comes after the fork, so the test process keeps its own handlers and mask.
        ResetSignals(shell.ignored, shell.blocked);
        // The file is truncated, so a second process with the same folder and name starts it
        // afresh.
        const int out = outPipe >= 0 ? outPipe : ::open(m_Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = errPipe >= 0 ? errPipe : ::open(m_Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (shell.out == Output::Closed)
            ::close(1);
        if (shell.err == Output::Closed)
            ::close(2);
        if (shell.inputClosed)
            ::close(0);
        // As from a shell, it gets no other descriptor of the test's: a
        // relay's socket it held would keep a connection open.
        ::close_range(3, ~0U, 0);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    // The thread starts after the fork; the child would not have it anyway, as only the forking
    // thread goes on there.
    if (m_HeadPipe.Get() >= 0)
        m_HeadReader = std::thread([this, lines = shell.headLines] { ReadHead(lines); });
}

Process::~Process()
{
    // A program still running is killed and reaped first, so that its output is complete when it
    // is searched below.
    if (Running()) {
        ::kill(m_Pid, SIGKILL);
        Wait(5000);
    }
    // The readers poll for 100 ms at a time and look at this flag in between, so the joins end
    // soon even if some other process still holds a write end.
    m_bQuit = true;
    if (m_HeadReader.joinable())
        m_HeadReader.join();
    if (m_PausedReader.joinable())
        m_PausedReader.join();
    // In a sanitizer build a finding in the program is a test failure, also
    // where the test expects the program to fail or does not look at how it
    // ended.
    const std::string err = Stderr();
    // Any one of these texts in the error output fails the test; the message shows up to 200
    // characters before it for context.
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                               "runtime error: "}) {
        const size_t at = err.find(report);
        if (at != std::string::npos)
            ADD_FAILURE() << m_Err << " holds a sanitizer report:\n" << err.substr(at > 200 ? at - 200 : 0, 6000);
    }
}

// Runs on its own thread, collects the first `lines` lines into m_Head and then closes the read
// end, so that the program's next write meets a broken pipe. With 0 lines the pipe is closed at
// once.
void Process::ReadHead(int lines)
{
    int seen = 0;
    char buffer[4096];
    while (seen < lines && !m_bQuit) {
        pollfd p{m_HeadPipe.Get(), POLLIN, 0};
        // A time-out or an interrupted poll leads back to the loop's test of m_bQuit; a plain read
        // could block there without end.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(m_HeadPipe.Get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        // As head: the lines up to the last one it shows, nothing after.
        size_t keep = 0;
        // With two lines wanted and "a\nb\nc\n" read, keep stops at 4 and the third line is
        // dropped.
        while (keep < static_cast<size_t>(n) && seen < lines)
            if (buffer[keep++] == '\n')
                ++seen;
        std::lock_guard<std::mutex> guard(m_HeadLock);
        m_Head.append(buffer, keep);
    }
    // Closed before the flag is set, so whoever sees the flag knows that the pipe has no reader.
    m_HeadPipe.Reset();
    m_bHeadClosed = true;
}

void Process::Resume()
{
    // A second call does nothing, as the reader thread is already there; without a paused stream
    // there is nothing to start.
    if (m_PausedPipe.Get() >= 0 && !m_PausedReader.joinable())
        m_PausedReader = std::thread([this] { ReadPaused(); });
}

void Process::ReadPaused()
{
    char buffer[65536];
    while (!m_bQuit) {
        pollfd p{m_PausedPipe.Get(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(m_PausedPipe.Get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        // The lock is the one m_Head uses; Written takes it as well, since it may copy the text
        // while this thread appends.
        std::lock_guard<std::mutex> guard(m_HeadLock);
        m_Paused.append(buffer, static_cast<size_t>(n));
    }
}

std::string Process::Written(Shell::Output to, const std::string& file) const
{
    // A file is read anew at each call, so the text grows while the program runs. For the pipes,
    // the text is what the reader threads have collected so far, and two streams sharing a pipe
    // give the same mixed text.
    if (to == Shell::Output::File)
        return ReadFile(file);
    if (to == Shell::Output::Unread || to == Shell::Output::Closed)
        return std::string();
    std::lock_guard<std::mutex> guard(m_HeadLock);
    return to == Shell::Output::Paused ? m_Paused : m_Head;
}

bool Process::Running()
{
    // Once the child is reaped its pid may belong to another process, so it is neither waited for
    // nor signalled again; m_nStatus keeps how it ended.
    if (m_bEnded || m_Pid <= 0)
        return false;
    int status = 0;
    if (::waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
        m_bEnded = true;
        m_nStatus = status;
        return false;
    }
    return true;
}

int Process::Wait(int timeoutMs)
{
    // On a time-out the child is killed, given 5 s to be reaped, and -1 is returned. The stored
    // status remains, so a later call gives 137 for the SIGKILL.
    if (!WaitFor([&] { return !Running(); }, timeoutMs)) {
        ::kill(m_Pid, SIGKILL);
        WaitFor([&] { return !Running(); }, 5000);
        return -1;
    }
    // As a shell reports it: an exit status as it is, a signal as 128 plus its number, so SIGINT
    // (2) gives 130. 127 is also what the child returns when execve failed.
    return WIFEXITED(m_nStatus) ? WEXITSTATUS(m_nStatus) : 128 + WTERMSIG(m_nStatus);
}

void Process::Signal(int sig)
{
    // Until Running has reaped the child its pid cannot be reused, so the signal cannot reach a
    // stranger.
    if (Running())
        ::kill(m_Pid, sig);
}

void WriteAgentConfig(const std::string& home, int connectTimeoutSeconds, const std::string& extra)
{
    // The folder must exist, as WriteFile creates none. The extra text follows directly in the
    // section Settings, so it needs complete lines of its own.
    std::system(("mkdir -p '" + home + "/zrv/8.2.0'").c_str());
    WriteFile(home + "/zrv/8.2.0/zrvagent.conf",
              "[Settings]\nConsoleConnectTimeout=" + std::to_string(connectTimeoutSeconds) + "\n" + extra);
}

std::string AgentConfig(const std::string& home) { return ReadFile(home + "/zrv/8.2.0/zrvagent.conf"); }

ConsoleRun StartConsole(const TempDir& dir, const std::string& testFile, const std::map<std::string, std::string>& env,
                        const std::vector<std::string>& launcher)
{
    Shell shell;
    shell.launcher = launcher;
    return StartConsole(dir, testFile, shell, 0, "console", env);
}

ConsoleRun StartConsole(const TempDir& dir, const std::string& testFile, const Shell& shell, int port,
                        const std::string& name, const std::map<std::string, std::string>& env, int waitSeconds,
                        const std::string& listen)
{
    ConsoleRun run;
    const std::vector<std::string> console = {BinDir() + "/zrvconsole", "--listen", listen,
                                              "--port", std::to_string(port),
                                              "--wait", std::to_string(waitSeconds),
                                              "--results", ResultsRoot(dir, name), testFile};
    run.process.reset(new Process(console, env, dir.Path(), name, shell));
    // The marker contains the address, so it has to be printed just as `listen` was passed.
    const std::string marker = "listening on " + listen + ":";
    // Also ends when the console does, so a console that refuses its test file does not cost the
    // whole 30 s. In that case run.port keeps its initial value.
    WaitFor([&] { return run.process->Stdout().find(marker) != std::string::npos || !run.process->Running(); },
            30000);
    const std::string out = run.process->Stdout();
    const size_t at = out.find(marker);
    if (at != std::string::npos)
        run.port = std::atoi(out.c_str() + at + marker.size());
    return run;
}

std::string ResultsRoot(const TempDir& dir, const std::string& name)
{
    // Consoles sharing a folder keep their results apart by name: "second" writes below
    // "second-results".
    return name == "console" ? dir / "results" : dir / (name + "-results");
}

std::string ResultsFolder(const TempDir& dir, const std::string& name)
{
    // Empty as long as the console has made no folder there.
    const std::vector<std::string> found = Files(ResultsRoot(dir, name));
    return found.empty() ? std::string() : found.back();
}

std::unique_ptr<Process> StartAgent(const TempDir& dir, const std::string& port, bool autoShutdown,
                                    const Shell& shell, const std::string& host)
{
    // HOME is the folder "home" in dir, so a configuration for this agent has to be written there
    // before the start.
    std::vector<std::string> argv{BinDir() + "/zrvagent", "-c", host, "-p", port};
    if (autoShutdown)
        argv.push_back("-s");
    return std::unique_ptr<Process>(new Process(argv, {{"HOME", dir / "home"}}, dir.Path(), "agent", shell));
}

std::string AgentLogFile(const std::string& home) { return home + "/zrvcore.log"; }
std::string AgentReceivedFolder(const std::string& home) { return home + "/Received"; }

FakeConsole::FakeConsole(int receiveBuffer)
    : m_nListen(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_nPort(0), m_nAgent(-1)
{
    // Accepted connections inherit it.
    if (receiveBuffer > 0)
        ::setsockopt(m_nListen, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    // Binding port 0 on the loopback address lets the system choose; if any of the three calls
    // fails, m_nPort stays 0.
    if (::bind(m_nListen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_nListen, 4) == 0 &&
        ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &len) == 0)
        m_nPort = ntohs(address.sin_port);
}

FakeConsole::~FakeConsole()
{
    Drop();
    ::close(m_nListen);
}

void FakeConsole::Drop()
{
    // The slow reader uses m_nAgent and m_Input, so it has to be joined before either changes.
    ReadAtFullSpeed();
    if (m_nAgent >= 0)
        ::close(m_nAgent);
    m_nAgent = -1;
    // Bytes left from one agent must not come before the next one's hello.
    m_Input.clear();
}

bool FakeConsole::Accept(int timeoutMs)
{
    // A new agent replaces the one before. The time-out applies to each of the waits for the
    // connection, the hello and the welcome, not to their sum.
    Drop();
    pollfd p{m_nListen, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    m_nAgent = ::accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
    std::string hello;
    // As the console does: the agent is taken once a console's message
    // arrived.
    return m_nAgent >= 0 && ReadLine(hello, timeoutMs) && hello.find("\"hello\"") != std::string::npos &&
           Send("{\"type\": \"welcome\"}\n", timeoutMs);
}

bool FakeConsole::Send(const std::string& data, int timeoutMs)
{
    size_t sent = 0;
    while (m_nAgent >= 0 && sent < data.size()) {
        // The time-out starts anew after each part sent, so it limits a standstill and not the
        // whole transfer.
        pollfd p{m_nAgent, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) <= 0 || (p.revents & (POLLERR | POLLHUP)))
            return false;
        // Without MSG_DONTWAIT a large message could block past the time-out; without MSG_NOSIGNAL
        // a closed connection would raise SIGPIPE in the test process.
        const ssize_t n = ::send(m_nAgent, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            sent += static_cast<size_t>(n);
    }
    return m_nAgent >= 0;
}

bool FakeConsole::ReadLine(std::string& line, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Lines already buffered are handed out before the clock or the connection is looked at,
        // so they can still be read after the agent has closed. An unfinished line stays in
        // m_Input for the next call.
        const size_t end = m_Input.find('\n');
        if (end != std::string::npos) {
            line = m_Input.substr(0, end);
            m_Input.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (m_nAgent < 0 || left.count() <= 0)
            return false;
        pollfd p{m_nAgent, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[65536];
        const ssize_t n = ::recv(m_nAgent, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        m_Input.append(buffer, static_cast<size_t>(n));
    }
}

// Reads at most `bytes` every intervalMs on a thread of its own: 1000 bytes each 100 ms make about
// 10000 a second. The thread appends to m_Input without a lock, so ReadAtFullSpeed has to come
// before ReadLine or the other readers.
void FakeConsole::ReadSlowly(int bytes, int intervalMs)
{
    ReadAtFullSpeed();
    m_bSlow = true;
    m_bSlowClosed = false;
    m_SlowReader = std::thread([this, bytes, intervalMs] {
        std::vector<char> buffer(static_cast<size_t>(bytes));
        while (m_bSlow && m_nAgent >= 0) {
            // Does not block, so that the loop sees a cleared m_bSlow within about one interval
            // and the join ends.
            const ssize_t n = ::recv(m_nAgent, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                m_bSlowClosed = true;
                return;
            }
            if (n > 0)
                m_Input.append(buffer.data(), static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        }
    });
}

void FakeConsole::ReadAtFullSpeed()
{
    // Clearing the flag comes first, or the join would wait for as long as the agent stays
    // connected. Harmless without a reader.
    m_bSlow = false;
    if (m_SlowReader.joinable())
        m_SlowReader.join();
}

// Reads at the slow pace on the caller's thread until the marker has arrived. What was read stays
// in m_Input, so the line readers still get it.
bool FakeConsole::ReadSlowlyUntil(const std::string& marker, int bytes, int intervalMs, int timeoutMs)
{
    ReadAtFullSpeed();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<char> buffer(static_cast<size_t>(bytes));
    size_t from = 0;
    while (m_nAgent >= 0 && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::recv(m_nAgent, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        if (n > 0) {
            m_Input.append(buffer.data(), static_cast<size_t>(n));
            if (m_Input.find(marker, from) != std::string::npos)
                return true;
            // The next search starts one marker's length before the end, so a marker split over
            // two reads is found: with 100 bytes held and a marker of 5, from is 95.
            from = m_Input.size() >= marker.size() ? m_Input.size() - marker.size() : 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
    return false;
}

bool FakeConsole::WaitClosed(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // What the agent still sends is thrown away, since the end of the stream only shows once the
    // bytes before it are read.
    m_Input.clear();
    while (m_nAgent >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_nAgent, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[65536];
        const ssize_t n = ::recv(m_nAgent, buffer, sizeof buffer, 0);
        // A reset counts as closed, like an orderly end. The test's own descriptor stays open
        // until Drop.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return true;
    }
    return false;
}

// Reads lines until a message of the type comes, all within one time-out. Messages of other types
// are consumed and lost to later calls, except that the texts of log messages are added to logs if
// given.
bool FakeConsole::WaitFor(const std::string& type, std::string& message, int timeoutMs, std::string* logs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadLine(line, static_cast<int>(left.count())))
            return false;
        const nlohmann::json m = nlohmann::json::parse(line, nullptr, false);
        // Without exceptions, broken JSON comes back as a discarded value; such lines and those
        // that hold no object are passed over.
        if (m.is_discarded() || !m.is_object())
            continue;
        if (logs && m.value("type", "") == "log")
            *logs += m.value("text", "") + "\n";
        if (m.value("type", "") == type) {
            message = line;
            return true;
        }
    }
}

}  // namespace e2e
