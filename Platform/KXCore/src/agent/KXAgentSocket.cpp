// The agent's console connection: a wxSocketClient whose notifications go
// to the application object, a thread that runs a received test, and a
// sender that any thread may hand messages to.
#include "KXAgentSocket.h"

#include "KXAgentProtocol.h"
#include "KXConfig.h"
#include "KXConsoleSender.h"

#include <wx/app.h>
#include <wx/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

wxDEFINE_EVENT(KXEVT_AGENT_CLOSE, wxThreadEvent);

namespace {

// Set while a thread forwards an error record down the chain: the log
// event the next handler raises for it is not sent a second time.
thread_local bool t_forwardingError = false;

// Seconds a send waits for a console that reads nothing
// (Settings/ConsoleSendTimeout) before the connection counts as lost.
const int kDefaultSendTimeout = 30;
const int kMaxSendTimeout = 24 * 3600;

// Seconds the agent waits for the test's users after the stop: users that
// have not ended by then are left behind, and the agent ends.
const int kUsersEndSeconds = 10;

// Why a thread could not be started.
std::string ThreadError(const std::exception& e)
{
    const std::system_error* system = dynamic_cast<const std::system_error*>(&e);
    return system ? system->code().message() : std::string("not enough memory");
}

// "1 log message", "2 result pages".
KXString Counted(long long count, const wchar_t* one, const wchar_t* many)
{
    KXString text;
    text.Format(L"%lld %s", count, count == 1 ? one : many);
    return text;
}

// What a stop left out, and why.
KXString LeftOutWarning(const kxagent::ConsoleSender::LeftOut& leftOut)
{
    KXString what;
    if (leftOut.logs > 0)
        what = Counted(leftOut.logs, L"log message", L"log messages");
    if (leftOut.pages > 0)
        what += (what.IsEmpty() ? L"" : L" and ") + Counted(leftOut.pages, L"result page", L"result pages");
    KXString where;
    if (leftOut.logs > 0 && leftOut.pages > 0)
        where = L"The log messages are in the agent's log; the result pages are lost.";
    else
        where = leftOut.logs > 0 ? L"They are in the agent's log." : L"They are lost.";
    KXString text;
    text.Format(L"%s of the stopping test were not sent: the console had not taken them within %d seconds of the "
                L"stop (or of their making, when later). %s",
                what, kxagent::ConsoleSender::kStopGraceMs / 1000, where);
    return text;
}

// How long the users waited for the console to take their result pages.
KXString ResultWaitWarning(double seconds)
{
    KXString text;
    text.Format(L"The users waited %.3f s in all for the console to take their result pages (the agent holds at "
                L"most %d MiB of them): the console bounded the run's rate.",
                seconds, static_cast<int>(kxagent::ConsoleSender::kDefaultMaxQueued >> 20));
    return text;
}

}  // namespace

struct CAgentSocketManager::Impl : public CAgentTestSink, public CEventHandler {
    explicit Impl(CAgentSocketManager& owner) : self(owner) {}

    CAgentSocketManager& self;
    long port = DEFAULT_CONSOLE_PORT;
    KXString server;
    KXString lastError;
    std::atomic<int> exitCode{0};

    // Set by StartInstance under startLock; the signal's thread reads them
    // under it too, as it may come at any time.
    std::mutex startLock;
    KXEvent runEvent = nullptr;
    CAgentTest* agentTest = nullptr;
    wxSocketClient* socket = nullptr;       // main thread only
    kxproto::LineBuffer input;
    // The test's thread; started and joined on the main thread.
    std::thread runner;
    // Keeps the users' bound after a stop, which no thread waits for.
    std::mutex watchLock;
    std::thread stopWatch;
    std::mutex endLock;                     // taken by the thread that ends the agent
    std::mutex runnerLock;                  // guards runnerDone and the reconnect after the test
    std::condition_variable runnerEnded;
    bool runnerDone = true;                 // the runner thread has nothing more to do
    // The connection was lost while a test ran: the main thread reconnects
    // once the test's thread is done with it.
    bool reconnectAfterTest = false;
    // The agent ends: set once, with the exit code, by RequestClose alone.
    std::atomic<bool> closing{false};
    std::atomic<bool> signalled{false};     // the agent was interrupted
    std::atomic<bool> lostTest{false};      // the connection was lost while a test ran, and not restored
    std::mutex stopLock;                    // orders a stop with the handing on of the outcome
    std::atomic<bool> moreTests{false};     // the console sends another test after this one

    // Held while a thread queues an event to the application. Once its main
    // loop ends nothing is queued any more: the loop is destroyed as it
    // returns, and a thread still waking it would use it after that.
    std::mutex postLock;
    bool loopEnding = false;

    // The descriptor the agent sends on is its own copy of the socket's:
    // the toolkit closes its descriptor when it sees the connection end,
    // before the loss is handed to OnLost, and the number may then be
    // given to another file at once.
    kxagent::ConsoleSender sender;
    std::atomic<int> sendTimeoutMs{kDefaultSendTimeout * 1000};

    KXString Host() const { return server.IsEmpty() ? KXString(L"localhost") : server; }

    // ---- Connecting

    BOOL Connect()
    {
        wxIPV4address address;
        if (port < 1 || port > 65535 || !address.Service(static_cast<unsigned short>(port))) {
            lastError.Format(L"The console port %ld is not a valid port number.", port);
            return FALSE;
        }
        if (!address.Hostname(Host().wx())) {
            lastError.Format(L"The console host '%s' is not known.", Host());
            return FALSE;
        }
        const int timeout = KXGetConfig()->GetProfileInt(L"Settings", L"ConsoleConnectTimeout", 30);
        const int sendTimeout = KXGetConfig()->GetProfileInt(L"Settings", L"ConsoleSendTimeout", kDefaultSendTimeout);
        sendTimeoutMs = (sendTimeout > 0 ? std::min(sendTimeout, kMaxSendTimeout) : kDefaultSendTimeout) * 1000;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout > 0 ? timeout : 0);
        for (int attempt = 1;; ++attempt) {
            // Blocking while connecting: no events are dispatched meanwhile.
            wxSocketClient* client = new wxSocketClient(wxSOCKET_BLOCK);
            client->SetTimeout(10);
            if (client->Connect(address, true) && client->IsConnected()) {
                client->SetFlags(wxSOCKET_NOWAIT);
                if (Attach(client))
                    return TRUE;
                lastError = L"No thread could be started to send to the console.";
                return FALSE;
            }
            client->Destroy();
            if (std::chrono::steady_clock::now() >= deadline || signalled)
                break;
            if (attempt == 1) {
                KXString text;
                text.Format(L"Waiting for the console at %s:%ld...", Host(), port);
                CBaseEvent(INFO_LEVEL, text);
            }
            for (int tick = 0; tick < 10 && !signalled; ++tick)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (signalled)
            lastError.Format(L"Interrupted while waiting for the console at %s:%ld.", Host(), port);
        else
            lastError.Format(L"Unable to connect to the console at %s:%ld.", Host(), port);
        return FALSE;
    }

    bool Attach(wxSocketClient* client)
    {
        socket = client;
        if (!sender.Open(::fcntl(static_cast<int>(socket->GetSocket()), F_DUPFD_CLOEXEC, 0), sendTimeoutMs,
                         kxproto::kAliveLine)) {
            Detach();
            return false;
        }
        // The console application object (wxTheApp names the GUI class).
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            socket->SetEventHandler(*app, SOCKET_ID);
        socket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
        socket->Notify(true);
        input = kxproto::LineBuffer();
        char host[256] = "";
        ::gethostname(host, sizeof host - 1);
        Send(kxproto::Hello(host, static_cast<long>(::getpid())));
        KXString text;
        text.Format(L"Connected to the console at %s:%ld.", Host(), port);
        CBaseEvent(INFO_LEVEL, text);
        return true;
    }

    void Detach()
    {
        sender.Close();
        if (socket) {
            socket->Notify(false);
            socket->Destroy();
            socket = nullptr;
        }
    }

    // ---- Sending (any thread)

    // The runner's reports and the session's own messages wait for the
    // console as long as it reads, ahead of log messages and result texts.
    void Send(std::string line) { sender.Send(std::move(line), kxagent::ConsoleSender::Kind::Report); }
    // Log messages and result texts: in pieces, left out once a stop is
    // under way and the console does not take them within its grace.
    void SendText(kxproto::TextLines text, kxagent::ConsoleSender::Kind kind)
    {
        sender.Send(std::move(text.lines), kind,
                    kxagent::ConsoleSender::Cuts{std::move(text.breaks), kxproto::kCutLine});
    }
    void SendMessage(int level, const KXString& text, const KXString& number, const KXString& location)
    {
        SendText(kxproto::LogLines(level, text, number, location), kxagent::ConsoleSender::Kind::Log);
    }
    // A message of the agent's own (about its session or the test's end):
    // in its log, and sent among the reports, so it never waits behind the
    // test's pages.
    void Announce(int level, const KXString& text)
    {
        t_forwardingError = true;
        CBaseEvent(level, text);
        t_forwardingError = false;
        Send(kxproto::Log(level, text, KXString(), KXString()));
    }

    // ---- Receiving (main thread)

    // Lines are handed on as each block arrives, so no more than one
    // message and one block are ever held.
    void OnInput()
    {
        std::vector<char> buffer(65536);
        std::string line;
        while (socket && !sender.Stalled()) {
            socket->Read(buffer.data(), static_cast<wxUint32>(buffer.size()));
            const wxUint32 n = socket->LastReadCount();
            if (n == 0)
                break;
            input.Append(buffer.data(), n);
            while (socket && !sender.Stalled() && input.Next(line))
                if (!line.empty())
                    Dispatch(line);
            if (socket && !sender.Stalled() && input.Overflow()) {
                CBaseEvent(ERROR_LEVEL, L"A message from the console is too long; the connection is closed.");
                OnLost();
            }
        }
        // A send stalled: what is still unread comes from a lost console.
        if (socket && sender.Stalled())
            OnLost();
    }

    void Dispatch(const std::string& line)
    {
        // An agent that ends serves no more messages.
        if (closing)
            return;
        kxproto::Command command = kxproto::Parse(line);
        switch (command.kind) {
        case kxproto::Command::Stop:
            if (StopTest())
                WatchStop();
            break;
        case kxproto::Command::Test:
            StartTest(command);
            break;
        case kxproto::Command::Busy: {
            // Another agent has the console: waiting or coming back is no use.
            KXString text = L"The console is busy";
            if (!command.text.IsEmpty())
                text += L": " + command.text;
            Announce(ERROR_LEVEL, text);
            RequestClose(1);
            break;
        }
        case kxproto::Command::Unknown: {
            KXString text;
            text.Format(L"Unknown message '%s' from the console ignored.", command.type.c_str());
            Announce(WARNING_LEVEL, text);
            break;
        }
        case kxproto::Command::Invalid:
            Announce(ERROR_LEVEL, command.error);
            break;
        }
    }

    // Main thread: runs the test on a thread of its own. A test that comes
    // while one runs is refused; once the last one's outcome is decided its
    // thread is only handing it on.
    void StartTest(const kxproto::Command& command)
    {
        if (agentTest->IsRunning() && !agentTest->IsConcluding()) {
            Announce(ERROR_LEVEL, L"A test is already running; the new test is refused.");
            return;
        }
        JoinRunner();
        if (!command.error.IsEmpty()) {
            CTestOutcome outcome;
            outcome.m_szStatus = L"failed";
            outcome.m_szReason = command.error;
            OnTestFinished(outcome);
            return;
        }
        // Running from here on: a stop that follows in the same read reaches
        // this test, and another test is refused.
        if (!agentTest->Accept()) {
            Announce(ERROR_LEVEL, L"A test is already running; the new test is refused.");
            return;
        }
        CTestDefinition test = command.test;
        moreTests = command.more;
        KXSetEvent(runEvent);
        runnerDone = false;
        try {
            runner = std::thread([this, test] {
                KXString text;
                text.Format(L"Running the test '%s'.", test.m_szName);
                CBaseEvent(INFO_LEVEL, text);
                agentTest->Run(test, this, &self);
                KXResetEvent(runEvent);
                EndRunner();
            });
        } catch (const std::exception& e) {
            // No thread for the test: it fails, the agent goes on.
            runnerDone = true;
            agentTest->Withdraw();
            KXResetEvent(runEvent);
            CTestOutcome outcome;
            outcome.m_szStatus = L"failed";
            outcome.m_szReason.Format(L"The test could not be started: %s.", ThreadError(e).c_str());
            OnTestFinished(outcome);
        }
    }

    // The test's thread, last: the main thread may join it, and reconnects
    // now when the connection was lost while the test ran.
    void EndRunner()
    {
        std::lock_guard<std::mutex> guard(runnerLock);
        runnerDone = true;
        runnerEnded.notify_all();
        if (reconnectAfterTest) {
            reconnectAfterTest = false;
            Post([this](wxAppConsole& app) { app.CallAfter([this] { Reconnect(true); }); });
        }
    }

    // Main thread: waits for the test's thread, and for the stop's watch.
    // Users that have not ended kUsersEndSeconds after the stop end the
    // agent. Once a test's outcome is decided this is quick: its users have
    // ended, and its thread only hands the outcome on.
    void JoinRunner()
    {
        EndUnlessUsersEnd();
        if (runner.joinable()) {
            std::unique_lock<std::mutex> lock(runnerLock);
            runnerEnded.wait(lock, [&] { return runnerDone; });
            lock.unlock();
            runner.join();
        }
        std::thread watch;
        {
            std::lock_guard<std::mutex> guard(watchLock);
            watch = std::move(stopWatch);
        }
        if (watch.joinable())
            watch.join();
    }

    // Any thread: waits for the users of a stopped test; when they have not
    // ended kUsersEndSeconds after the stop, the agent ends without them.
    void EndUnlessUsersEnd()
    {
        if (!agentTest || agentTest->WaitForUsers(std::chrono::seconds(kUsersEndSeconds)))
            return;
        // Never released: the first thread here ends the agent, another
        // one waits for that.
        endLock.lock();
        KXString text;
        text.Format(L"The test's users did not end within %d seconds of the stop; the agent ends without them.",
                    kUsersEndSeconds);
        // Only in the agent's log: the console may take nothing.
        t_forwardingError = true;
        CBaseEvent(CRITICAL_LEVEL, text);
        // The users' threads still use the agent's objects: nothing may be
        // torn down under them.
        ::_exit(1);
    }

    // Any thread: stops the running test. From the moment of its stop, what
    // the console does not take in time is left out; a test whose outcome
    // is decided, or none, has nothing to stop nor messages to leave out.
    // true when the stop reached a test.
    bool StopTest()
    {
        if (!agentTest)
            return false;
        std::lock_guard<std::mutex> guard(stopLock);
        if (!agentTest->Stop())
            return false;
        sender.SetStopping(true, agentTest->StopMoment());
        return true;
    }

    // Any thread: bounds the users of a stopped test, whose end no thread
    // waits for.
    void WatchStop()
    {
        std::lock_guard<std::mutex> guard(watchLock);
        if (stopWatch.joinable())
            return;
        try {
            stopWatch = std::thread([this] { EndUnlessUsersEnd(); });
        } catch (const std::exception& e) {
            KXString text;
            text.Format(L"The stop cannot be watched: %s.", ThreadError(e).c_str());
            Announce(WARNING_LEVEL, text);
        }
    }

    // The signal's thread: the agent was interrupted (SIGINT, SIGTERM). The
    // test stops as a console's stop would stop it, and the agent ends once
    // it has handed on its outcome; whatever the main thread is doing.
    void OnInterrupt()
    {
        if (closing)
            return;
        const bool stopped = StopTest();
        if (stopped)
            WatchStop();
        // The manager's end waits for the test and sends its outcome; a test
        // whose console was lost was cut short all the same.
        RequestClose(lostTest ? 1 : 0);
        Announce(WARNING_LEVEL,
                 stopped ? L"Interrupted: the test is stopped and the agent ends." : L"Interrupted: the agent ends.");
    }

    // An auto-shutdown agent ends after a test unless the console sends
    // another one after this completed test.
    bool EndsAfter(const CTestOutcome& outcome) const
    {
        return agentTest->m_bAutoShutdown && !(moreTests.load() && outcome.m_szStatus == L"completed");
    }

    // Main thread: the connection ended. A running test stops; an agent
    // with auto-shutdown ends, any other reconnects once the test's thread
    // is done with the connection.
    void OnLost()
    {
        if (closing)
            return;
        const bool cutShort = agentTest->IsRunning();
        lostTest = cutShort;
        // Nothing more goes out on the lost connection, this line included.
        Detach();
        if (sender.Stalled()) {
            KXString text;
            text.Format(L"The console read nothing for %d seconds; the connection is closed.", sendTimeoutMs / 1000);
            CBaseEvent(cutShort ? ERROR_LEVEL : WARNING_LEVEL, text);
        }
        CBaseEvent(cutShort ? ERROR_LEVEL : INFO_LEVEL, L"The connection to the console was lost.");
        if (StopTest())
            WatchStop();
        if (agentTest->m_bAutoShutdown) {
            // The test ended without its console: no success to report.
            if (cutShort)
                CBaseEvent(CRITICAL_LEVEL, L"The test was cut short: its console is gone.");
            RequestClose(cutShort ? 1 : 0);
            return;
        }
        {
            std::lock_guard<std::mutex> guard(runnerLock);
            if (!runnerDone) {
                reconnectAfterTest = true;
                return;
            }
        }
        Reconnect(cutShort);
    }

    // Main thread: a new connection once no test uses the last one.
    void Reconnect(bool cutShort)
    {
        if (closing)
            return;
        JoinRunner();
        if (!Connect()) {
            CBaseEvent(cutShort ? CRITICAL_LEVEL : INFO_LEVEL, lastError);
            RequestClose(cutShort ? 1 : 0);
            return;
        }
        lostTest = false;
    }

    // Any thread: the agent ends, with the code of the first request.
    void RequestClose(int code)
    {
        bool open = false;
        if (!closing.compare_exchange_strong(open, true))
            return;
        exitCode = code;
        Post([](wxAppConsole& app) { app.QueueEvent(new wxThreadEvent(KXEVT_AGENT_CLOSE)); });
    }

    // Any thread: queues to the application's main loop unless it ends.
    template <typename Queue> void Post(Queue queue)
    {
        std::lock_guard<std::mutex> guard(postLock);
        if (loopEnding)
            return;
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            queue(*app);
    }

    // Main thread. Returns once no other thread is queuing.
    void EndPosting()
    {
        std::lock_guard<std::mutex> guard(postLock);
        loopEnding = true;
    }

    // ---- The runner's reports

    void OnTestStarted(const KXString& name, const std::vector<KXString>& jobs,
                       const std::vector<KXString>& setupJobs, int users) override
    {
        Send(kxproto::Started(name, jobs, setupJobs, users));
    }
    void OnTimings(double endSeconds, const std::vector<kxmeasure::JobTally>& jobs,
                   const CTestProgress& totals) override
    {
        Send(kxproto::Timings(endSeconds, jobs, totals));
    }
    void OnProgress(const CTestProgress& progress) override { Send(kxproto::Progress(progress)); }
    // Result texts, a result page each: left out as log messages are, and
    // cut short when begun; their pages are lost.
    void OnResultText(int user, int job, bool setup, const KXString& text) override
    {
        SendText(kxproto::Result(user, job, setup, KXMaskLogSecrets(text).ToUTF8()),
                 kxagent::ConsoleSender::Kind::Result);
    }
    // The users have ended: the outcome follows the bulk the test sent. A
    // stop that comes while its log messages and result texts are still on
    // their way follows the stop's rule, so the wait is bounded then.
    void OnUsersEnded() override { sender.Settle(); }

    // The outcome as the test runner decided it, and all that follows from
    // it: what the stop left out, whether the agent ends, the messages.
    void OnTestFinished(const CTestOutcome& outcome) override
    {
        kxagent::ConsoleSender::LeftOut leftOut;
        double resultWait = 0.0;
        {
            // A stop that reached the test has set the sender stopping by
            // now; none reaches it any more.
            std::lock_guard<std::mutex> guard(stopLock);
            leftOut = sender.TakeLeftOut();
            resultWait = std::chrono::duration<double>(sender.TakeResultWait()).count();
            sender.SetStopping(false);
        }
        // Decided before the console has the outcome: it may close as soon
        // as it does.
        if (agentTest && EndsAfter(outcome))
            RequestClose(0);
        KXString text;
        text.Format(L"The test ended: %s.", outcome.m_szStatus);
        Announce(outcome.m_szStatus == L"completed" ? INFO_LEVEL : WARNING_LEVEL, text);
        if (leftOut.Any())
            Announce(WARNING_LEVEL, LeftOutWarning(leftOut));
        if (resultWait >= 0.0005)
            Announce(WARNING_LEVEL, ResultWaitWarning(resultWait));
        Send(kxproto::Finished(outcome, leftOut.pages, resultWait));
    }

    // ---- Log events of the agent

    void OnEvent(const CBaseEvent& event) override
    {
        if (!t_forwardingError)
            SendMessage(event.GetLevel(), event.GetText(), KXString(), KXString());
    }
};

CAgentSocketManager::CAgentSocketManager() : m_pImpl(new Impl(*this)) {}

CAgentSocketManager::~CAgentSocketManager()
{
    m_pImpl->StopTest();
    // The stopping test's log events still reach the console.
    m_pImpl->JoinRunner();
    GetEventManager()->Unadvise(m_pImpl.get());
    // The last messages (the outcome) go out before the connection closes.
    m_pImpl->sender.Drain();
    m_pImpl->Detach();
}

void CAgentSocketManager::SetConsolePort(long port) { m_pImpl->port = port; }
long CAgentSocketManager::GetConsolePort() const { return m_pImpl->port; }
void CAgentSocketManager::SetConsoleServer(const KXString& server) { m_pImpl->server = server; }
KXString CAgentSocketManager::GetConsoleServer() const { return m_pImpl->server; }
KXString CAgentSocketManager::GetLastErrorText() const { return m_pImpl->lastError; }
int CAgentSocketManager::GetExitCode() const { return m_pImpl->exitCode; }

void CAgentSocketManager::Interrupt()
{
    if (m_pImpl->signalled.exchange(true))
        return;
    std::lock_guard<std::mutex> guard(m_pImpl->startLock);
    m_pImpl->OnInterrupt();
}

void CAgentSocketManager::MainLoopEnding() { m_pImpl->EndPosting(); }

BOOL CAgentSocketManager::StartInstance(KXEvent hRunEvent, CAgentTest* pTest)
{
    if (!pTest) {
        m_pImpl->lastError = L"No test runner given.";
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(m_pImpl->startLock);
        m_pImpl->runEvent = hRunEvent;
        m_pImpl->agentTest = pTest;
    }
    if (!m_pImpl->Connect()) {
        // Told to end: no failure.
        if (m_pImpl->signalled)
            CBaseEvent(INFO_LEVEL, m_pImpl->lastError);
        m_pImpl->exitCode = m_pImpl->signalled ? 0 : 1;
        return FALSE;
    }
    GetEventManager()->Advise(m_pImpl.get());
    return TRUE;
}

BOOL CAgentSocketManager::PostMessage(UINT nMsg, INT_PTR p1, INT_PTR p2)
{
    (void)p2;
    if (!p1 || reinterpret_cast<wxSocketBase*>(p1) != m_pImpl->socket)
        return nMsg == MSG_SOCKET_INPUT || nMsg == MSG_SOCKET_LOST;
    switch (nMsg) {
    case MSG_SOCKET_INPUT: m_pImpl->OnInput(); return TRUE;
    case MSG_SOCKET_LOST: m_pImpl->OnLost(); return TRUE;
    default: return FALSE;
    }
}

void CAgentSocketManager::HandleError(CError* pError)
{
    if (!pError)
        return;
    m_pImpl->SendMessage(pError->m_eErrorLevel, KXMaskLogSecrets(pError->m_szErrorMessage), pError->m_szErrorNumber,
                         pError->m_szErrorLocation);
    const bool outer = !t_forwardingError;
    t_forwardingError = true;
    CErrorHandler::HandleError(pError);
    if (outer)
        t_forwardingError = false;
}
