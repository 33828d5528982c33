// The console's end of the agent connection: a listening socket and a
// connection that sends and receives lines.
#pragma once

#include "KXProtocolWire.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace zrvconsole {

class Listener {
public:
    Listener() = default;
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Port 0 takes a free port. false with error set on failure.
    bool Listen(const std::string& address, int port, std::string& error);
    int Port() const { return m_nPort; }
    // Waits up to timeoutMs for an agent; the connected socket, or -1 with
    // error set on a failure and empty when none came (or a signal came).
    int Accept(int timeoutMs, std::string& error);
    // Connections a call of TurnAway takes at most: clients that keep
    // connecting cannot keep the console from its own agent.
    static constexpr int kTurnAwayPerPass = 8;
    // Connections held at most, awaiting their hello or their end.
    static constexpr size_t kMaxHeld = 16;
    // Whether a newcomer's first line (its hello) is the console's own
    // agent's, coming back.
    typedef std::function<bool(const std::string& hello)> Recognise;
    // Takes the agents waiting to connect (up to kTurnAwayPerPass) and
    // answers each with line once its hello came (or a few seconds passed),
    // closing the connection once the agent has closed it, or a few seconds
    // later. ownOpen tells whether the console's own agent's connection is
    // open: while it is not, none is taken nor answered, and a newcomer
    // that own recognises is let go without a word (it may have given up a
    // console it found stalled before its old connection's end arrived).
    // Never waits; the number of connections taken.
    int TurnAway(const std::string& line, const std::function<bool()>& ownOpen, const Recognise& own);

private:
    struct TurnedAway {
        int fd;
        std::chrono::steady_clock::time_point until;
    };
    // A connection taken whose hello is awaited.
    struct Newcomer {
        int fd;
        std::string hello;
        std::chrono::steady_clock::time_point until;
    };
    void CloseTurnedAway(bool all);
    // Sends line and lets the agent go.
    void Answer(int fd, const std::string& line);
    // Reads a newcomer's hello: false once it is there whole, the newcomer
    // went, or it sent more than a hello takes.
    static bool AwaitHello(Newcomer& newcomer, bool& gone);

    int m_nFd = -1;
    int m_nPort = 0;
    std::vector<TurnedAway> m_TurnedAway;
    std::vector<Newcomer> m_Newcomers;
};

class LineConnection {
public:
    typedef std::chrono::steady_clock Clock;

    explicit LineConnection(int fd) : m_nFd(fd), m_LastReceived(Clock::now()) {}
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

}  // namespace zrvconsole
