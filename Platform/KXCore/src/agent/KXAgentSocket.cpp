// The agent's console connection: a wxSocketClient whose notifications go
// to the application object once a console took it, a thread that runs a
// received test, a sender that any thread may hand messages to, the
// connection's one life (kxagent::ConsoleLink) and the stop signals.
#include "KXAgentSocket.h"

#include "KXAgentProtocol.h"
#include "KXConfig.h"
#include "KXConsoleLink.h"
#include "KXConsoleSender.h"
#include "KXHostLookup.h"
#include "KXStopSignals.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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
// What the agent that ends without its users gives standard error for the
// line that says so.
const int kExitLineMs = 200;

// Why a thread could not be started.
std::string ThreadError(const std::exception& e)
{
    const std::system_error* system = dynamic_cast<const std::system_error*>(&e);
    return system ? system->code().message() : std::string("not enough memory");
}

// Why the system refuses to connect to the address: its reason, and what
// a link-local IPv6 address without its interface lacks.
std::string Refusal(const std::string& address, int error)
{
    std::string why = std::strerror(error);
    in6_addr ip{};
    if (address.find('%') == std::string::npos && ::inet_pton(AF_INET6, address.c_str(), &ip) == 1 &&
        IN6_IS_ADDR_LINKLOCAL(&ip))
        why += " (a link-local address needs its interface, as in " + address + "%eth0)";
    return why;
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
    typedef kxagent::ConsoleLink Link;
    typedef kxagent::ConsoleSender::Ticket Ticket;

    explicit Impl(CAgentSocketManager& owner) : self(owner)
    {
        signals.Watch([this](int) { OnInterrupt(); });
    }

    CAgentSocketManager& self;
    long port = DEFAULT_CONSOLE_PORT;
    KXString server;
    KXString lastError;                     // main thread
    // The wait's addresses the system refuses to connect to, with its
    // reason (main thread).
    std::map<std::string, std::string> refused;
    size_t refusedSaid = 0;
    // The first stop signal is acted on by the watcher's thread.
    kxagent::StopSignals signals;
    // The connection's life: every state the agent's end is decided from.
    Link link;

    // Set by StartInstance; the signal's thread may read them at any time.
    std::atomic<KXEvent> runEvent{nullptr};
    std::atomic<CAgentTest*> agentTest{nullptr};
    wxSocketClient* socket = nullptr;       // main thread only
    kxproto::LineBuffer input;
    // Lines an attempt read, from the console's first message on: the main
    // loop hands them on before anything read later.
    std::deque<std::string> pending;
    // The test's thread; started and joined on the main thread.
    std::thread runner;
    // Keeps the users' bound after a stop, which no thread waits for.
    std::mutex watchLock;
    std::thread stopWatch;
    std::mutex endLock;                     // taken by the thread that ends the agent
    std::mutex stopLock;                    // orders a stop with the handing on of the outcome
    std::atomic<bool> moreTests{false};     // the console sends another test after this one
    bool ended = false;                     // End ran (main thread)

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
    std::function<bool(Ticket)> Written()
    {
        return [this](Ticket ticket) { return sender.Written(ticket); };
    }

    // ---- Connecting (main thread)

    // Sleeps until the moment or the agent's end.
    void PauseUntil(Clock::time_point until)
    {
        for (Clock::time_point now = Clock::now(); now < until && !link.IsEnding(); now = Clock::now())
            std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(100)));
    }

    // Attempts, within the wait under way (a new one from now when there is
    // none), until a console takes the agent. FALSE when none did.
    BOOL Connect()
    {
        if (port < 1 || port > 65535) {
            lastError.Format(L"The console port %ld is not a valid port number.", port);
            return FALSE;
        }
        sendTimeoutMs = KXGetConfig()->GetProfileIntWithin(L"Settings", L"ConsoleSendTimeout", kDefaultSendTimeout, 1,
                                                           kDefaultSendTimeout, kMaxSendTimeout, kMaxSendTimeout) *
                        1000;
        std::string bare, given;
        if (kxagent::NamesAPort(Host().ToUTF8(), bare, given)) {
            lastError.Format(L"The console host '%s' is not known: the port goes in -p (-c %s -p %s).", Host(),
                             KXString::FromUTF8(bare.c_str()), KXString::FromUTF8(given.c_str()));
            return FALSE;
        }
        link.BeginWait(Clock::now());
        if (!link.IsEnding())
            SayWaitBegins();
        // Looked up once a wait: by its first attempt, or by the next ones
        // while the resolver fails or has not answered.
        kxagent::HostLookup lookup(Host().ToUTF8());
        refused.clear();
        refusedSaid = 0;
        for (Clock::time_point at; link.NextAttempt(at);) {
            PauseUntil(at);
            if (!link.Attempt())
                break;
            Link::Failure why = Link::Failure::Unreached;
            const Clock::time_point tried = Clock::now();
            if (TryConsole(lookup, tried, why))
                return TRUE;
            if (!lastError.IsEmpty())
                return FALSE;
            // What the wait goes on from is said only while it does.
            const bool goesOn = why == Link::Failure::Silent || why == Link::Failure::Foreign ||
                                why == Link::Failure::Closed || Clock::now() < link.Deadline();
            if (link.AttemptFailed(why) && !link.IsEnding() && goesOn)
                SayFailed(why, lookup, SecondsSince(tried));
        }
        SayWaitEnded(lookup);
        return FALSE;
    }

    // The console's address as messages show it ("[::1]:4568").
    KXString Where() const { return KXString::FromUTF8(kxagent::HostAndPort(Host().ToUTF8(), port).c_str()); }

    void SayWaitBegins()
    {
        const long long seconds =
            std::chrono::duration_cast<std::chrono::seconds>(link.Deadline() - Clock::now() +
                                                             std::chrono::milliseconds(500))
                .count();
        KXString text;
        text.Format(L"Connecting to the console at %s (waiting at most %lld s).", Where(), seconds);
        CBaseEvent(INFO_LEVEL, text);
    }

    void SayWaitEnded(const kxagent::HostLookup& lookup)
    {
        typedef kxagent::HostLookup::Status Status;
        if (link.EndCause() == Link::Cause::Interrupted)
            lastError.Format(L"Interrupted while waiting for the console at %s.", Where());
        else if (lookup.LastStatus() == Status::Failed)
            lastError.Format(L"The console host '%s' was not looked up: the resolver failed (%s); it was tried a "
                             L"second apart until the wait for the console ran out.",
                             Host(), KXString::FromUTF8(lookup.Reason().c_str()));
        else if (lookup.LastStatus() != Status::Found)
            lastError.Format(L"The console host '%s' was not looked up: the resolver did not answer within the wait "
                             L"for the console.",
                             Host());
        else if (refused.empty())
            lastError.Format(L"Unable to connect to the console at %s.", Where());
        else
            lastError.Format(L"Unable to connect to the console at %s; the system refuses %s.", Where(),
                             RefusedText());
    }

    // The address of the host as messages show it: "localhost:4568
    // ([::1]:4568)", or only the host's when that is the address.
    KXString WhereAt(const std::string& address) const
    {
        if (kxagent::Unbracketed(Host().ToUTF8()) == address)
            return Where();
        KXString text;
        text.Format(L"%s (%s)", Where(), KXString::FromUTF8(kxagent::HostAndPort(address, port).c_str()));
        return text;
    }

    // One attempt, begun at `start` and bounded as a whole (the link's
    // AttemptUntil): looks the host up unless that is done, then tries its
    // addresses in turn, each with its share of the time left, until a
    // console takes the agent: connects, says hello and waits for a message
    // of the console's protocol. A peer that is no console fails its
    // address as a connect that fails does, and the attempt goes on to the
    // next: the address that failed last is never the one the next attempt
    // begins with. true when a console took the agent; else why the last
    // address failed, or lastError set when no attempt can succeed.
    bool TryConsole(kxagent::HostLookup& lookup, Clock::time_point start, Link::Failure& why)
    {
        lastError.Empty();
        const Clock::time_point until = link.AttemptUntil(start);
        if (!LookUp(lookup, until, why))
            return false;
        std::vector<std::string> addresses;
        for (const std::string& address : lookup.Addresses())
            if (!refused.count(address))
                addresses.push_back(address);
        why = Link::Failure::Unreached;
        for (size_t i = 0; i < addresses.size() && !link.IsEnding(); ++i) {
            const Clock::time_point now = Clock::now();
            const Clock::time_point share = now + (until - now) / static_cast<Clock::rep>(addresses.size() - i);
            why = Link::Failure::Unreached;
            if (TryAddress(addresses[i], share, why))
                return true;
            if (!lastError.IsEmpty())
                return false;
            if (why != Link::Failure::Unreached && !link.IsEnding() && link.FirstOfItsKind(why))
                SayPeerFailed(why, addresses[i], SecondsSince(now));
        }
        if (refused.size() == 1 && refused.count(kxagent::Unbracketed(Host().ToUTF8())))
            lastError.Format(L"The console at %s cannot be connected to: %s.", Where(),
                             KXString::FromUTF8(refused.begin()->second.c_str()));
        else if (!refused.empty() && refused.size() == lookup.Addresses().size())
            lastError.Format(L"The console at %s cannot be connected to (%s).", Where(), RefusedText());
        else if (refused.size() > refusedSaid && !link.IsEnding()) {
            KXString text;
            text.Format(L"The system refuses to connect to the console at %s (%s); the other addresses are tried.",
                        Where(), RefusedText());
            CBaseEvent(WARNING_LEVEL, text);
            refusedSaid = refused.size();
        }
        return false;
    }

    // One address of the attempt, until `until`: true when a console took
    // the agent there; else why it failed, or lastError set.
    bool TryAddress(const std::string& address, Clock::time_point until, Link::Failure& why)
    {
        std::unique_ptr<wxIPaddress> ip = SocketAddress(address);
        if (!ip)
            return false;
        // Connects without waiting; no events are dispatched meanwhile.
        wxSocketClient* client = new wxSocketClient(wxSOCKET_NONE);
        int error = 0;
        if (!ConnectBy(*client, *ip, until, error)) {
            client->Destroy();
            // The system refuses the address itself (EINVAL: a link-local
            // address without its interface): no peer can change that, and
            // the wait does not try it again.
            if (error == EINVAL)
                refused[address] = Refusal(address, error);
            return false;
        }
        if (!Attach(client)) {
            lastError = L"No thread could be started to send to the console.";
            return false;
        }
        if (!AwaitConsole(until, why)) {
            Detach();
            return false;
        }
        OnTaken();
        return true;
    }

    // Why the addresses the system refused cannot be connected to:
    // "[fe80::1]:4568: Invalid argument".
    KXString RefusedText() const
    {
        KXString why;
        for (const auto& address : refused) {
            KXString one;
            one.Format(L"%s%s: %s", why.IsEmpty() ? L"" : L"; ",
                       KXString::FromUTF8(kxagent::HostAndPort(address.first, port).c_str()),
                       KXString::FromUTF8(address.second.c_str()));
            why += one;
        }
        return why;
    }

    static int SecondsSince(Clock::time_point from)
    {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - from + std::chrono::milliseconds(500))
                .count());
    }

    // The host's addresses, waited for until `until`; false with why, or
    // with lastError set when the name does not exist.
    bool LookUp(kxagent::HostLookup& lookup, Clock::time_point until, Link::Failure& why)
    {
        switch (lookup.Wait(until, [this] { return link.IsEnding(); })) {
        case kxagent::HostLookup::Status::Found:
            return true;
        case kxagent::HostLookup::Status::Unknown:
            lastError.Format(L"The console host '%s' is not known.", Host());
            return false;
        case kxagent::HostLookup::Status::Failed:
            why = Link::Failure::Unresolved;
            return false;
        case kxagent::HostLookup::Status::Pending:
        case kxagent::HostLookup::Status::Interrupted:
            break;
        }
        why = Link::Failure::Unanswered;
        return false;
    }

    // The console's port at a numeric address; null when the toolkit
    // takes neither.
    std::unique_ptr<wxIPaddress> SocketAddress(const std::string& numeric) const
    {
        std::unique_ptr<wxIPaddress> address;
        if (numeric.find(':') != std::string::npos)
            address.reset(new wxIPV6address);
        else
            address.reset(new wxIPV4address);
        if (!address->Hostname(wxString::FromUTF8(numeric.c_str())) ||
            !address->Service(static_cast<unsigned short>(port)))
            address.reset();
        return address;
    }

    // Connects without waiting for the system: a peer whose address drops
    // the request (a firewall, a full accept queue) holds the attempt only
    // until `until`, and the agent's end is seen within a tenth of a second.
    // error: the system's, when it refused the connect at once.
    bool ConnectBy(wxSocketClient& client, wxIPaddress& address, Clock::time_point until, int& error)
    {
        errno = 0;
        if (client.Connect(address, false))
            return true;
        error = errno;
        if (client.LastError() != wxSOCKET_WOULDBLOCK)
            return false;
        error = 0;
        // Waits without dispatching the application's events.
        client.SetFlags(wxSOCKET_BLOCK);
        for (Clock::time_point now = Clock::now(); now < until && !link.IsEnding(); now = Clock::now()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            if (client.WaitOnConnect(0, static_cast<long>(std::min<long long>(left + 1, 100))))
                return client.IsConnected();
        }
        return false;
    }

    // Reads the attempt's connection until a message of the console's
    // protocol came (kept in `pending` with what came with it), or the
    // attempt failed: the peer stays silent until `until`, sends something
    // else, or closes.
    bool AwaitConsole(Clock::time_point until, Link::Failure& why)
    {
        const int fd = static_cast<int>(socket->GetSocket());
        std::vector<char> buffer(65536);
        std::string line;
        for (;;) {
            while (input.Next(line)) {
                if (line.empty())
                    continue;
                if (!kxproto::Parse(line).FromConsole()) {
                    why = Link::Failure::Foreign;
                    return false;
                }
                pending.push_back(line);
                while (input.Next(line))
                    pending.push_back(line);
                return true;
            }
            const Clock::time_point now = Clock::now();
            if (input.Overflow() || now >= until || link.IsEnding()) {
                why = input.Overflow() ? Link::Failure::Foreign : Link::Failure::Silent;
                return false;
            }
            pollfd p{fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            if (::poll(&p, 1, static_cast<int>(std::min<long long>(left + 1, 100))) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0)
                input.Append(buffer.data(), static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                why = Link::Failure::Closed;
                return false;
            }
        }
    }

    // Once per wait and kind: how its attempts fail. seconds: how long the
    // last one waited.
    void SayFailed(Link::Failure why, const kxagent::HostLookup& lookup, int seconds)
    {
        KXString text;
        if (why == Link::Failure::Unreached) {
            text.Format(L"Waiting for the console at %s...", Where());
            CBaseEvent(INFO_LEVEL, text);
            return;
        }
        if (why == Link::Failure::Unresolved || why == Link::Failure::Unanswered) {
            if (why == Link::Failure::Unresolved)
                text.Format(L"The console host '%s' was not looked up: %s. Trying again a second apart.", Host(),
                            KXString::FromUTF8(lookup.Reason().c_str()));
            else
                text.Format(L"The resolver has not answered for the console host '%s' within %d seconds; waiting on.",
                            Host(), seconds);
            CBaseEvent(WARNING_LEVEL, text);
            return;
        }
        SayPeerFailed(why, kxagent::Unbracketed(Host().ToUTF8()), seconds);
    }

    // How the peer at the address failed the attempt: it is no console.
    void SayPeerFailed(Link::Failure why, const std::string& address, int seconds)
    {
        KXString how;
        if (why == Link::Failure::Silent)
            how.Format(L"it sent no message of the console's protocol within %d seconds", seconds);
        else if (why == Link::Failure::Foreign)
            how = L"it sent something other than the console's protocol";
        else
            how = L"it ended the connection before it sent a message of the console's protocol";
        KXString text;
        text.Format(L"The peer at %s did not take the agent as its console would: %s.", WhereAt(address), how);
        CBaseEvent(WARNING_LEVEL, text);
    }

    // A console took the agent: its messages come as the socket's
    // notifications from now on, after those the attempt read.
    void OnTaken()
    {
        link.Take();
        socket->SetFlags(wxSOCKET_NOWAIT);
        // The console application object (wxTheApp names the GUI class).
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            socket->SetEventHandler(*app, SOCKET_ID);
        socket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
        socket->Notify(true);
        if (kxproto::Parse(pending.front()).kind != kxproto::Command::Busy) {
            KXString text;
            text.Format(L"Connected to the console at %s.", Where());
            CBaseEvent(INFO_LEVEL, text);
        }
        // Said on every console's link: what the agent's log does not keep.
        const KXString logTrouble = KXGetLogFileFailure();
        if (!logTrouble.IsEmpty())
            Announce(WARNING_LEVEL, logTrouble);
        Post([this](wxAppConsole& app) { app.CallAfter([this] { DispatchPending(); }); });
    }

    bool Attach(wxSocketClient* client)
    {
        socket = client;
        if (!sender.Open(::fcntl(static_cast<int>(socket->GetSocket()), F_DUPFD_CLOEXEC, 0), sendTimeoutMs,
                         kxproto::kAliveLine)) {
            Detach();
            return false;
        }
        input = kxproto::LineBuffer();
        pending.clear();
        char host[256] = "";
        ::gethostname(host, sizeof host - 1);
        Send(kxproto::Hello(host, static_cast<long>(::getpid())));
        return true;
    }

    void Detach()
    {
        sender.Close();
        pending.clear();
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
        LogOwn(level, text);
        sender.SendReport(kxproto::Log(level, text, KXString(), KXString()), room);
    }
    // In the agent's log only: the console gets the message as its caller
    // words it.
    static void LogOwn(int level, const KXString& text)
    {
        t_forwardingError = true;
        CBaseEvent(level, text);
        t_forwardingError = false;
    }
    // A test that came while one runs: the console is told which message
    // refuses it, as no outcome follows for it.
    void RefuseTest()
    {
        const KXString text = L"A test is already running; the new test is refused.";
        LogOwn(ERROR_LEVEL, text);
        sender.SendReport(kxproto::Refusal(text));
    }

    // ---- Receiving (main thread)

    // Lines are handed on as each block arrives, so no more than one
    // message and one block are ever held.
    void OnInput()
    {
        DispatchPending();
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

    // The lines the attempt read with the console's first message.
    void DispatchPending()
    {
        while (socket && !sender.Stalled() && !pending.empty()) {
            const std::string line = std::move(pending.front());
            pending.pop_front();
            if (!line.empty())
                Dispatch(line);
        }
    }

    void Dispatch(const std::string& line)
    {
        // An agent that ends serves no more messages.
        if (link.IsEnding())
            return;
        kxproto::Command command = kxproto::Parse(line);
        switch (command.kind) {
        case kxproto::Command::Welcome:
            break;
        case kxproto::Command::Stop:
            if (StopTest())
                WatchStop();
            break;
        case kxproto::Command::Test:
            link.TestArrived();
            StartTest(command);
            break;
        case kxproto::Command::Busy: {
            // Another agent has the console: waiting or coming back is no use.
            KXString text = L"The console is busy";
            if (!command.text.IsEmpty())
                text += L": " + command.text;
            if (RequestEnd(Link::Cause::TurnedAway))
                Announce(ERROR_LEVEL, text);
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
    // thread is only handing it on, and is waited for.
    void StartTest(const kxproto::Command& command)
    {
        CAgentTest* test = agentTest;
        if (test->IsUndecided()) {
            RefuseTest();
            return;
        }
        JoinRunner();
        if (!command.error.IsEmpty()) {
            link.OweOutcome(false);
            CTestOutcome outcome;
            outcome.m_szStatus = L"failed";
            outcome.m_szReason = command.error;
            OnTestFinished(outcome);
            return;
        }
        // Running from here on: a stop that follows in the same read reaches
        // this test, and another test is refused.
        if (!test->Accept()) {
            RefuseTest();
            return;
        }
        link.OweOutcome(true);
        CTestDefinition definition = command.test;
        moreTests = command.more;
        KXSetEvent(runEvent);
        try {
            runner = std::thread([this, test, definition] {
                KXString text;
                text.Format(L"Running the test '%s'.", definition.m_szName);
                CBaseEvent(INFO_LEVEL, text);
                test->Run(definition, this, &self);
                KXResetEvent(runEvent);
                EndRunner();
            });
        } catch (const std::exception& e) {
            // No thread for the test: it fails, the agent goes on.
            link.TestThreadEnded();
            test->Withdraw();
            KXResetEvent(runEvent);
            CTestOutcome outcome;
            outcome.m_szStatus = L"failed";
            outcome.m_szReason.Format(L"The test could not be started: %s.", ThreadError(e).c_str());
            OnTestFinished(outcome);
        }
    }

    // The test's thread, last: the main thread may join it, and begins its
    // attempts now when the connection was lost while the test ran.
    void EndRunner()
    {
        if (link.TestThreadEnded())
            Post([this](wxAppConsole& app) { app.CallAfter([this] { Reconnect(); }); });
    }

    // Main thread: waits for the test's thread, and for the stop's watch.
    // Users that have not ended kUsersEndSeconds after the stop end the
    // agent. Once a test's outcome is decided this is quick: its users have
    // ended, and its thread only hands the outcome on.
    void JoinRunner()
    {
        EndUnlessUsersEnd();
        if (runner.joinable())
            runner.join();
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
        CAgentTest* test = agentTest;
        if (!test || test->WaitForUsers(std::chrono::seconds(kUsersEndSeconds)))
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
        // Standard error gets a moment for the line, no more: a reader that
        // pauses does not hold up this end.
        ZRVGetAgentEventHandler()->WaitWritten(kExitLineMs);
        // The users' threads still use the agent's objects: nothing may be
        // torn down under them.
        ::_exit(1);
    }

    // Any thread: stops the running test. From the moment of its stop, what
    // the console does not take in time is left out; a test whose outcome
    // is decided, or none, or one stopped before, has nothing to stop nor
    // messages to leave out. true when this stop was the test's.
    bool StopTest()
    {
        CAgentTest* test = agentTest;
        if (!test)
            return false;
        std::lock_guard<std::mutex> guard(stopLock);
        if (!test->Stop())
            return false;
        sender.SetStopping(true, test->StopMoment());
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

    // The watcher's thread: the agent was told to stop (SIGINT, SIGTERM,
    // SIGHUP). The test stops as a console's stop would stop it, the console
    // is told, and the agent ends once it has handed on its outcome;
    // whatever the main thread is doing. Nothing here waits for the console.
    void OnInterrupt()
    {
        if (!link.End(Link::Cause::Interrupted)) {
            SayEndingAlready();
            return;
        }
        const bool stopped = StopTest();
        if (stopped)
            WatchStop();
        KXString text;
        if (stopped)
            text.Format(L"Interrupted: the test is stopped and the agent ends. Its users have %d s, a console that "
                        L"takes nothing %d s; a second signal ends the agent at once.",
                        kUsersEndSeconds, sendTimeoutMs / 1000);
        else
            text = L"Interrupted: the agent ends. A second signal ends it at once.";
        Announce(WARNING_LEVEL, text, kxagent::ConsoleSender::Room::Never);
        sender.SendReport(kxproto::Interrupted(), kxagent::ConsoleSender::Room::Never);
        PostFinish();
    }

    // The watcher's thread: a first signal that comes while the agent ends
    // already is said, with how long the end may still take.
    void SayEndingAlready()
    {
        KXString text;
        if (link.EndCause() == Link::Cause::AfterTest)
            text.Format(L"Interrupted: the agent is handing the test's outcome to the console, at most %d s more "
                        L"while the console takes nothing; a second signal ends the agent at once.",
                        sendTimeoutMs / 1000);
        else
            text = L"Interrupted: the agent is ending already; a second signal ends it at once.";
        Announce(WARNING_LEVEL, text, kxagent::ConsoleSender::Room::Never);
    }

    // An auto-shutdown agent ends after a test unless the console sends
    // another one after this completed test.
    bool EndsAfter(const CTestOutcome& outcome) const
    {
        const CAgentTest* test = agentTest;
        return test && test->m_bAutoShutdown && !(moreTests.load() && outcome.m_szStatus == L"completed");
    }

    // Says how a test whose outcome did not go out ended: cut short when
    // the connection's end stopped it, else only its outcome was lost.
    static void SayCut(const Link::Loss& loss, int level)
    {
        CBaseEvent(level, loss.stoppedByLoss ? L"The test was cut short: its console is gone."
                                             : L"The test's outcome did not reach its console.");
    }

    // Main thread: the connection ended. A running test stops; an agent
    // with auto-shutdown ends, any other waits for a console once the
    // test's thread is done with the connection.
    void OnLost()
    {
        if (!socket || link.IsEnding())
            return;
        const Clock::time_point lost = Clock::now();
        const bool stalled = sender.Stalled();
        CAgentTest* test = agentTest;
        // The loss stops the test before the connection goes: a test whose
        // console is gone ends stopped (or failed), never completed.
        if (StopTest()) {
            link.StoppedByLoss();
            WatchStop();
        }
        // Nothing more goes out on the lost connection, this line included;
        // from here on what went out whole is known.
        Detach();
        const bool autoShutdown = test && test->m_bAutoShutdown;
        const Link::Loss loss = link.Lose(Written(), autoShutdown, lost);
        if (stalled) {
            KXString text;
            text.Format(L"The console read nothing for %d seconds; the connection is closed.", sendTimeoutMs / 1000);
            CBaseEvent(loss.cut ? ERROR_LEVEL : WARNING_LEVEL, text);
        }
        if (!loss.testArrived && !loss.cut)
            CBaseEvent(WARNING_LEVEL, L"The console ended the connection before the test arrived.");
        else
            CBaseEvent(loss.cut ? ERROR_LEVEL : INFO_LEVEL, L"The connection to the console was lost.");
        if (loss.cut)
            SayCut(loss, autoShutdown ? CRITICAL_LEVEL : ERROR_LEVEL);
        if (loss.endsAgent)
            PostFinish();
        else if (loss.reconnectNow)
            Reconnect();
    }

    // Main thread: a new connection once no test uses the last one; the
    // agent ends when none comes.
    void Reconnect()
    {
        if (link.IsEnding())
            return;
        JoinRunner();
        if (Connect())
            return;
        const bool decided = RequestEnd(Link::Cause::NoConsole);
        CBaseEvent(decided && link.ExitStatus() != 0 ? CRITICAL_LEVEL : INFO_LEVEL, lastError);
    }

    // Any thread: the agent ends, for the cause, unless it ends already;
    // true when this call decided it.
    bool RequestEnd(Link::Cause cause)
    {
        if (!link.End(cause))
            return false;
        PostFinish();
        return true;
    }

    // Main thread, in the main loop: the agent ends, and the loop with its
    // exit status.
    void Finish()
    {
        End();
        EndPosting();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->ScheduleExit(link.ExitStatus());
    }

    void PostFinish()
    {
        Post([this](wxAppConsole& app) { app.CallAfter([this] { Finish(); }); });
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
    // cut short when begun; their pages are lost. The page is made into its
    // message before the wait for room, and only the message waits.
    void OnResultText(int user, int job, bool setup, std::string text) override
    {
        kxproto::TextLines message = kxproto::Result(user, job, setup, KXMaskLogSecretsUTF8(std::move(text)));
        SendText(std::move(message), kxagent::ConsoleSender::Kind::Result);
    }
    // The users have ended: the outcome follows the bulk the test sent. A
    // stop that comes while its log messages and result texts are still on
    // their way follows the stop's rule, so the wait is bounded then. A
    // connection that ended first stops the test: its console is gone.
    void OnUsersEnded() override
    {
        if (!sender.Settle() && StopTest())
            link.StoppedByLoss();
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
        if (EndsAfter(outcome))
            RequestEnd(Link::Cause::AfterTest);
        KXString text;
        text.Format(L"The test ended: %s.", outcome.m_szStatus);
        Announce(outcome.m_szStatus == L"completed" ? INFO_LEVEL : WARNING_LEVEL, text);
        if (leftOut.Any())
            Announce(WARNING_LEVEL, LeftOutWarning(leftOut));
        if (resultWait >= 0.0005)
            Announce(WARNING_LEVEL, ResultWaitWarning(resultWait));
        // The ticket is kept before the outcome can go out: the connection's
        // end asks whether it did.
        const std::string finished = kxproto::Finished(outcome, leftOut.pages, resultWait);
        link.QueueOutcome(
            [&] { return sender.SendReport(finished, kxagent::ConsoleSender::Room::Never); });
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
        const Link::Loss loss = link.Close(Written());
        if (loss.cut)
            SayCut(loss, CRITICAL_LEVEL);
    }

    // The object goes: nothing is queued to the main loop any more, the
    // signals' watcher ends, and so does the agent.
    void Shutdown()
    {
        EndPosting();
        signals.Stop();
        End();
    }

    // ---- Log events of the agent

    void OnEvent(const CBaseEvent& event) override
    {
        if (!t_forwardingError)
            SendMessage(event.GetLevel(), event.GetText(), KXString(), KXString());
    }
};

CAgentSocketManager::CAgentSocketManager() : m_pImpl(new Impl(*this)) {}

CAgentSocketManager::~CAgentSocketManager() { m_pImpl->Shutdown(); }

void CAgentSocketManager::SetConsolePort(long port) { m_pImpl->port = port; }
long CAgentSocketManager::GetConsolePort() const { return m_pImpl->port; }
void CAgentSocketManager::SetConsoleServer(const KXString& server) { m_pImpl->server = server; }
KXString CAgentSocketManager::GetConsoleServer() const { return m_pImpl->server; }
KXString CAgentSocketManager::GetLastErrorText() const { return m_pImpl->lastError; }
int CAgentSocketManager::GetExitCode() const { return m_pImpl->link.ExitStatus(); }

BOOL CAgentSocketManager::StartInstance(KXEvent hRunEvent, CAgentTest* pTest)
{
    if (!pTest) {
        m_pImpl->lastError = L"No test runner given.";
        return FALSE;
    }
    m_pImpl->runEvent = hRunEvent;
    m_pImpl->agentTest = pTest;
    const int timeout = KXGetConfig()->GetProfileIntWithin(L"Settings", L"ConsoleConnectTimeout", 30, 0, 0, INT_MAX,
                                                           INT_MAX);
    m_pImpl->link.SetWaitTimeout(std::chrono::seconds(timeout));
    if (!m_pImpl->Connect()) {
        // Told to end: no failure.
        if (!m_pImpl->link.End(kxagent::ConsoleLink::Cause::NoConsole))
            CBaseEvent(INFO_LEVEL, m_pImpl->lastError);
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
