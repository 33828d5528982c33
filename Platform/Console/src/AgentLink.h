// The console's end of the agent connection: a listening socket and a
// connection that sends and receives lines.
#pragma once

#include "KXProtocolWire.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zrvconsole {

class LineConnection;

// A descriptor closed with its owner.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : m_nFd(fd) {}
    ~OwnedFd() { Reset(); }
    OwnedFd(OwnedFd&& other) noexcept : m_nFd(other.Release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    int Get() const { return m_nFd; }
    int Release();
    void Reset(int fd = -1);

private:
    int m_nFd;
};

// Listens for agents. A connection taken is a newcomer until its hello
// came: while the console waits for its agent, the first newcomer that says
// hello becomes it; once it has one, newcomers are turned away.
class Listener {
public:
    typedef std::chrono::steady_clock Clock;

    Listener() = default;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Port 0 takes a free port. false with error set on failure.
    bool Listen(const std::string& address, int port, std::string& error);
    int Port() const { return m_nPort; }

    // What a line a newcomer sent before its hello is.
    enum class Said { Alive, Hello, Other };
    typedef std::function<Said(const std::string& line)> Judge;
    // Why a newcomer is no agent: it closed the connection, sent a line
    // that is no hello or more than a hello takes without a line end, sent
    // no hello in time, or was the oldest one held when more came.
    enum class Stray { Closed, NoHello, Overlong, Silent, Crowded };
    static constexpr size_t kStrayKinds = 5;
    typedef std::function<void(Stray why, const std::string& peer)> StrayHandler;
    // Bytes a newcomer may send before its hello's line end, lines it may
    // skip included.
    static constexpr size_t kMaxHello = 4096;
    // Newcomers held at most: peers that connect in numbers cannot take
    // every descriptor.
    static constexpr size_t kMaxNewcomers = 64;

    // Waits up to timeoutMs (less when a signal comes) for a newcomer to
    // say hello: its connection, with hello set to its hello line, or null
    // when none did meanwhile, with error set when listening failed.
    // Newcomers that are no agent are closed and handed to onStray with
    // their address; each has helloMs from its accept to say hello, and no
    // time beyond until (the end of the wait): those still awaited then
    // are held for CloseNewcomers.
    std::unique_ptr<LineConnection> AwaitAgent(int timeoutMs, int helloMs, Clock::time_point until,
                                               const Judge& judge, const StrayHandler& onStray, std::string& hello,
                                               std::string& error);
    // Closes the newcomers held; how many there were.
    size_t CloseNewcomers();

    // Connections a call of TurnAway takes at most: clients that keep
    // connecting cannot keep the console from its own agent.
    static constexpr int kTurnAwayPerPass = 8;
    // Connections answered and held until the agent closes its side.
    static constexpr size_t kMaxTurnedAway = 16;
    // Whether a newcomer's hello line is the console's own agent's, coming
    // back.
    typedef std::function<bool(const std::string& hello)> Recognise;
    // Takes the agents waiting to connect (up to kTurnAwayPerPass) and
    // answers each newcomer with line once its hello came (or it sent
    // anything else, or 2 seconds passed since its accept), closing the
    // connection once the agent has closed it, or a few seconds later.
    // ownOpen tells whether the console's own agent's connection is open:
    // while it is not, none is taken nor answered, and a newcomer that own
    // recognises is let go without a word (it may have given up a console
    // it found stalled before its old connection's end arrived), as is one
    // that closed. Never waits; the number of connections taken.
    int TurnAway(const std::string& line, const std::function<bool()>& ownOpen, const Judge& judge,
                 const Recognise& own);

private:
    struct TurnedAway {
        OwnedFd fd;
        Clock::time_point until;
    };
    // A connection taken whose hello is awaited.
    struct Newcomer {
        OwnedFd fd;
        std::string peer;                // its address
        Clock::time_point accepted;
        std::string input;               // received, the lines skipped taken out
        bool sent = false;               // it sent a byte
        std::string hello;               // its hello line, once it came
    };
    // What reading a newcomer found.
    enum class Heard { Nothing, Hello, Closed, NoHello, Overlong };
    static Heard Hear(Newcomer& newcomer, const Judge& judge);
    // Takes a connection waiting to be taken, without waiting; false when
    // none is (or taking it failed: error says how).
    bool Take(Newcomer& newcomer, std::string& error);
    // One look at the newcomers held, then at those waiting to connect:
    // the index of one that said hello, or -1.
    int Pass(int helloMs, Clock::time_point until, const Judge& judge, const StrayHandler& onStray,
             std::string& error);
    // Waits up to timeoutMs for a newcomer or its bytes, and no longer than
    // the first newcomer's time to say hello.
    void AwaitNews(int timeoutMs, int helloMs, Clock::time_point until) const;
    // Makes room for one more newcomer by closing the oldest one taken
    // before since (a silent one first); false when there is none.
    bool MakeRoom(Clock::time_point since, const StrayHandler& onStray);
    void CloseTurnedAway();
    // Sends line and lets the agent go.
    void Answer(OwnedFd fd, const std::string& line);

    OwnedFd m_Fd;
    int m_nPort = 0;
    std::vector<TurnedAway> m_TurnedAway;
    std::vector<Newcomer> m_Newcomers;
};

class LineConnection {
public:
    typedef std::chrono::steady_clock Clock;

    // received: what came on the connection before (the bytes behind the
    // agent's hello), read first.
    explicit LineConnection(int fd, const std::string& received = std::string());
    ~LineConnection();
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;

    // How a send ended: the line went whole; a stop came (a signal while
    // the agent took nothing, with interrupts counting one, or onLine said
    // so); the agent took nothing of it for stallMs; the connection ended;
    // the agent sent a line beyond the protocol's bound.
    enum class Sent { Whole, Interrupted, Silent, Closed, TooLong };
    // While it sends, the agent's lines are read and handed to onLine (none
    // when it is empty: they wait for ReadLine); onLine returns false to end
    // the send as a stop. A connection that ends is judged once the lines
    // that arrived before its end were handed over.
    typedef std::function<bool(const std::string& line)> LineHandler;
    Sent Send(const std::string& line, int stallMs, const volatile std::sig_atomic_t* interrupts = nullptr,
              const LineHandler& onLine = LineHandler());
    // Closed: the agent closed the connection (a last line without its end
    // is dropped); TooLong: a line grew beyond the protocol's bound, and
    // nothing more is read.
    enum Status { Line, Timeout, Closed, TooLong };
    // The next line without its line end, waiting up to timeoutMs (less
    // when a signal comes).
    Status ReadLine(std::string& line, int timeoutMs);
    // When the last byte came from the agent (or the connection was made).
    Clock::time_point LastReceived() const { return m_LastReceived; }
    // Whether the agent has ended its side of the connection (or it failed),
    // whatever it sent before that is still to be read.
    bool PeerClosed() const;
    // Reads what has arrived, without waiting, and hands its lines to
    // onLine until it returns false: Whole while the connection goes on,
    // else how it ended (Interrupted: onLine said stop).
    Sent HearArrived(const LineHandler& onLine);
    // Bytes sent that the agent's end has not acknowledged: the system
    // still holds them, or they are on their way.
    size_t Unacknowledged() const;
    // The connection's smoothed round-trip time, as TCP measures it; zero
    // when it is not known.
    std::chrono::microseconds RoundTrip() const;
    // The connection is reset when it closes: what the system still holds
    // for the agent never reaches it.
    void Abort();

private:
    // Reads what has arrived into the line buffer, without waiting: some
    // bytes, none, or the end of the connection (nothing more is read once
    // a line grew beyond the bound).
    enum class Received { Some, None, Ended };
    Received Receive();
    // Hands the complete lines read to onLine; false when it said stop.
    bool HandLines(const LineHandler& onLine);
    // Reads what has arrived, without waiting, and hands its lines to
    // onLine: Whole to go on sending, else how the send ends.
    Sent Hear(const LineHandler& onLine);

    int m_nFd;
    bool m_bEnded = false;           // the connection ended: what it held is in m_Input
    kxproto::LineBuffer m_Input;
    Clock::time_point m_LastReceived;
};

// Whether a test handed to the system reached the agent's end, judged by
// the bytes its end has not acknowledged, looked at over a few round trips
// from a stop: once the agent's end has every byte, the last
// acknowledgement may still be on its way.
class HandOverSettle {
public:
    typedef std::chrono::steady_clock Clock;
    enum class Verdict { Delivered, NotDelivered, Unsettled };

    // rtt: the connection's round-trip time; zero when unknown.
    HandOverSettle(Clock::time_point start, std::chrono::microseconds rtt) : m_Until(start + Bound(rtt)) {}
    // Delivered once nothing is unacknowledged; NotDelivered when bytes
    // still are once the settle is over.
    Verdict Look(Clock::time_point now, size_t unacknowledged) const;
    // How long the count may take to settle on a link of that round trip.
    static Clock::duration Bound(std::chrono::microseconds rtt);

private:
    Clock::time_point m_Until;
};

}  // namespace zrvconsole
