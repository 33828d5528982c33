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
    typedef std::chrono::steady_clock Clock;
    typedef kxagent::ConsoleSender::Ticket Ticket;

    explicit Impl(CAgentSocketManager& owner) : self(owner) {}

    CAgentSocketManager& self;
    long port = DEFAULT_CONSOLE_PORT;
    KXString server;
    KXString lastError;

    // What the exit status is decided from, once, at the agent's end.
    std::atomic<bool> turnedAway{false};   // a busy console answered
    std::atomic<bool> unreached{false};    // no console took the agent before its wait ran out
    // A test's connection ended before its outcome went out whole, and no
    // console has taken the agent since.
    std::atomic<bool> cutShort{false};
    bool ended = false;                    // End ran (main thread)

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
    // The agent ends: set once, by RequestClose alone.
    std::atomic<bool> closing{false};
    std::atomic<bool> signalled{false};     // the agent was interrupted
    std::mutex stopLock;                    // orders a stop with the handing on of the outcome
    // The connection's test owes the console its outcome from its taking
    // until the outcome went out whole; the outcome's ticket once queued.
    std::mutex outcomeLock;
    bool outcomeOwed = false;
    Ticket outcomeTicket = 0;
    // The connection's end stopped its test (seen by whichever thread saw
    // the end first).
    std::atomic<bool> stoppedByLoss{false};

    // Main thread: the wait for a console, from the start or a loss until a
    // console takes the agent (sends it a message). Attempts begin a second
    // apart however they end; each of its messages is said once.
    struct ConsoleWait {
        bool on = false;
        Clock::time_point deadline;
        Clock::time_point nextAttempt;
        int attempts = 0;
        bool waitingSaid = false;
        bool connectedSaid = false;
        bool closedSaid = false;
    };
    ConsoleWait wait;
    bool taken = false;                     // a console sent a message on this connection
    bool everTaken = false;                 // one did on any connection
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

    // Main thread: a wait begins at `from` unless one is under way.
    void BeginWait(Clock::time_point from)
    {
        if (wait.on)
            return;
        const int timeout = KXGetConfig()->GetProfileInt(L"Settings", L"ConsoleConnectTimeout", 30);
        wait = ConsoleWait();
        wait.on = true;
        wait.deadline = from + std::chrono::seconds(timeout > 0 ? timeout : 0);
        wait.nextAttempt = from;
    }

    // A console took the agent: the wait is over, and a test cut short
    // before is no longer the agent's last word.
    void OnTaken()
    {
        if (taken)
            return;
        taken = everTaken = true;
        wait = ConsoleWait();
        cutShort = false;
    }

    // Sleeps until the moment or a signal.
    void PauseUntil(Clock::time_point until)
    {
        for (Clock::time_point now = Clock::now(); now < until && !signalled; now = Clock::now())
            std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(100)));
    }

    // Main thread: connects within the wait under way (a new one from now
    // when there is none).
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
        const int sendTimeout = KXGetConfig()->GetProfileInt(L"Settings", L"ConsoleSendTimeout", kDefaultSendTimeout);
        sendTimeoutMs = (sendTimeout > 0 ? std::min(sendTimeout, kMaxSendTimeout) : kDefaultSendTimeout) * 1000;
        BeginWait(Clock::now());
        // A wait whose time is up makes no more attempts, also after one
        // whose connection ended before a console took the agent.
        while (wait.attempts == 0 || Clock::now() < wait.deadline) {
            PauseUntil(std::min(wait.nextAttempt, wait.deadline));
            if (signalled)
                break;
            wait.nextAttempt = Clock::now() + std::chrono::seconds(1);
            ++wait.attempts;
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
            if (Clock::now() >= wait.deadline)
                break;
            if (!wait.waitingSaid) {
                wait.waitingSaid = true;
                KXString text;
                text.Format(L"Waiting for the console at %s:%ld...", Host(), port);
                CBaseEvent(INFO_LEVEL, text);
            }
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
        taken = false;
        char host[256] = "";
        ::gethostname(host, sizeof host - 1);
        Send(kxproto::Hello(host, static_cast<long>(::getpid())));
        if (!wait.connectedSaid) {
            wait.connectedSaid = true;
            KXString text;
            text.Format(L"Connected to the console at %s:%ld.", Host(), port);
            CBaseEvent(INFO_LEVEL, text);
        }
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
    // test's pages; with Room::Never it does not wait for room either.
    void Announce(int level, const KXString& text,
                  kxagent::ConsoleSender::Room room = kxagent::ConsoleSender::Room::Wait)
    {
        t_forwardingError = true;
        CBaseEvent(level, text);
        t_forwardingError = false;
        sender.SendReport(kxproto::Log(level, text, KXString(), KXString()), room);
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
                if (!line.empty()) {
                    OnTaken();
                    Dispatch(line);
                }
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
            turnedAway = true;
            Announce(ERROR_LEVEL, text);
            RequestClose();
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
            OweOutcome();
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
        OweOutcome();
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
            Post([this](wxAppConsole& app) { app.CallAfter([this] { Reconnect(); }); });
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
            Announce(WARNING_LEVEL, text, kxagent::ConsoleSender::Room::Never);
        }
    }

    // The signal's thread: the agent was interrupted (SIGINT, SIGTERM). The
    // test stops as a console's stop would stop it, and the agent ends once
    // it has handed on its outcome; whatever the main thread is doing.
    // Nothing here waits for the console.
    void OnInterrupt()
    {
        if (closing)
            return;
        const bool stopped = StopTest();
        if (stopped)
            WatchStop();
        RequestClose();
        Announce(WARNING_LEVEL,
                 stopped ? L"Interrupted: the test is stopped and the agent ends." : L"Interrupted: the agent ends.",
                 kxagent::ConsoleSender::Room::Never);
    }

    // An auto-shutdown agent ends after a test unless the console sends
    // another one after this completed test.
    bool EndsAfter(const CTestOutcome& outcome) const
    {
        return agentTest->m_bAutoShutdown && !(moreTests.load() && outcome.m_szStatus == L"completed");
    }

    // Main thread: a test taken on the connection owes the console its
    // outcome.
    void OweOutcome()
    {
        std::lock_guard<std::mutex> guard(outcomeLock);
        outcomeOwed = true;
        outcomeTicket = 0;
        stoppedByLoss = false;
    }

    // Main thread, once the connection has ended: whether its test's
    // outcome was owed and did not go out whole; the test was then cut
    // short.
    bool OutcomeCut()
    {
        std::lock_guard<std::mutex> guard(outcomeLock);
        const bool cut = outcomeOwed && !sender.Written(outcomeTicket);
        outcomeOwed = false;
        outcomeTicket = 0;
        if (cut)
            cutShort = true;
        return cut;
    }

    // Says how a test whose outcome did not go out ended: cut short when
    // the connection's end stopped it, else only its outcome was lost.
    void SayCut(int level)
    {
        CBaseEvent(level, stoppedByLoss ? L"The test was cut short: its console is gone."
                                        : L"The test's outcome did not reach its console.");
    }

    // Main thread: the connection ended. A running test stops; an agent
    // with auto-shutdown ends, any other reconnects once the test's thread
    // is done with the connection. A connection that ended before a console
    // took the agent is a failed attempt of the wait under way.
    void OnLost()
    {
        if (closing)
            return;
        const Clock::time_point lost = Clock::now();
        const bool stalled = sender.Stalled();
        // The loss stops the test before the connection goes: a test whose
        // console is gone ends stopped (or failed), never completed.
        if (StopTest()) {
            stoppedByLoss = true;
            WatchStop();
        }
        // Nothing more goes out on the lost connection, this line included;
        // from here on what went out whole is known.
        Detach();
        if (!taken) {
            OnClosedUntaken();
            return;
        }
        const bool cut = OutcomeCut();
        if (stalled) {
            KXString text;
            text.Format(L"The console read nothing for %d seconds; the connection is closed.", sendTimeoutMs / 1000);
            CBaseEvent(cut ? ERROR_LEVEL : WARNING_LEVEL, text);
        }
        CBaseEvent(cut ? ERROR_LEVEL : INFO_LEVEL, L"The connection to the console was lost.");
        if (cut)
            SayCut(agentTest->m_bAutoShutdown ? CRITICAL_LEVEL : ERROR_LEVEL);
        if (agentTest->m_bAutoShutdown) {
            RequestClose();
            return;
        }
        BeginWait(lost);
        {
            std::lock_guard<std::mutex> guard(runnerLock);
            if (!runnerDone) {
                reconnectAfterTest = true;
                return;
            }
        }
        Reconnect();
    }

    // Main thread: the connection ended before a console took the agent.
    void OnClosedUntaken()
    {
        if (!wait.closedSaid) {
            wait.closedSaid = true;
            KXString text;
            text.Format(L"The console at %s:%ld ended the connection before it sent anything; the agent tries again.",
                        Host(), port);
            CBaseEvent(WARNING_LEVEL, text);
        }
        Reconnect();
    }

    // Main thread: a new connection once no test uses the last one.
    void Reconnect()
    {
        if (closing)
            return;
        JoinRunner();
        if (Connect())
            return;
        if (!signalled && !everTaken)
            unreached = true;
        CBaseEvent(unreached || cutShort ? CRITICAL_LEVEL : INFO_LEVEL, lastError);
        RequestClose();
    }

    // Any thread: the agent ends.
    void RequestClose()
    {
        bool open = false;
        if (!closing.compare_exchange_strong(open, true))
            return;
        Post([](wxAppConsole& app) { app.QueueEvent(new wxThreadEvent(KXEVT_AGENT_CLOSE)); });
    }

    // The agent's exit status, from what happened.
    int ExitStatus() const { return turnedAway || unreached || cutShort ? 1 : 0; }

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
    // their way follows the stop's rule, so the wait is bounded then. A
    // connection that ended first stops the test: its console is gone.
    void OnUsersEnded() override
    {
        if (!sender.Settle() && StopTest())
            stoppedByLoss = true;
    }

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
            RequestClose();
        KXString text;
        text.Format(L"The test ended: %s.", outcome.m_szStatus);
        Announce(outcome.m_szStatus == L"completed" ? INFO_LEVEL : WARNING_LEVEL, text);
        if (leftOut.Any())
            Announce(WARNING_LEVEL, LeftOutWarning(leftOut));
        if (resultWait >= 0.0005)
            Announce(WARNING_LEVEL, ResultWaitWarning(resultWait));
        // The ticket is kept before the outcome can go out: the connection's
        // end asks whether it did.
        std::lock_guard<std::mutex> guard(outcomeLock);
        outcomeTicket = sender.SendReport(kxproto::Finished(outcome, leftOut.pages, resultWait));
    }

    // Main thread, once: the agent ends. A test still running stops, its
    // thread is waited for, and what it sent goes to the console before the
    // connection closes.
    void End()
    {
        if (ended)
            return;
        ended = true;
        StopTest();
        // The stopping test's log events still reach the console.
        JoinRunner();
        GetEventManager()->Unadvise(this);
        // The last messages (the outcome) go out before the connection closes.
        sender.Drain();
        Detach();
        if (OutcomeCut())
            SayCut(CRITICAL_LEVEL);
    }

    // ---- Log events of the agent

    void OnEvent(const CBaseEvent& event) override
    {
        if (!t_forwardingError)
            SendMessage(event.GetLevel(), event.GetText(), KXString(), KXString());
    }
};

CAgentSocketManager::CAgentSocketManager() : m_pImpl(new Impl(*this)) {}

CAgentSocketManager::~CAgentSocketManager() { m_pImpl->End(); }

int CAgentSocketManager::End()
{
    m_pImpl->End();
    return m_pImpl->ExitStatus();
}

void CAgentSocketManager::SetConsolePort(long port) { m_pImpl->port = port; }
long CAgentSocketManager::GetConsolePort() const { return m_pImpl->port; }
void CAgentSocketManager::SetConsoleServer(const KXString& server) { m_pImpl->server = server; }
KXString CAgentSocketManager::GetConsoleServer() const { return m_pImpl->server; }
KXString CAgentSocketManager::GetLastErrorText() const { return m_pImpl->lastError; }
int CAgentSocketManager::GetExitCode() const { return m_pImpl->ExitStatus(); }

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
        else
            m_pImpl->unreached = true;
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
