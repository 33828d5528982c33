// The agent's connection to its console. The agent connects out to the
// console, receives tests, runs them with its test runner and streams back
// log events, per-job timings, progress, result texts and the outcome
// (the protocol: Platform/Console/PROTOCOL.md). A connection is the
// console's once a message of the console's protocol came on it; until then
// it is an attempt of the wait for a console, bounded as every attempt is.
//
// The connection's socket sends its notifications to the application
// object with the identifier 10000; the application hands input and
// connection loss back as the messages 1455 and 1456 (PostMessage). When
// the agent is to end (after a test with auto-shutdown, when the console
// cannot be reached again, on a signal) the manager ends, on the main
// thread, the test still running, hands its outcome on, closes the
// connection and ends the application's main loop with the agent's exit
// status. The main thread never waits on a test's pages or outcome, so a
// stop or a lost console is acted on at once.
//
// The manager also takes the signals a user's shell hands the agent:
// SIGPIPE and SIGXFSZ are ignored; SIGTERM, and SIGINT and SIGHUP unless
// they were ignored at the start, stop the running test as a console's
// stop would and end the agent once its outcome is out; a second one ends
// the agent at once with exit status 1. When a stopped test's users have
// not ended some seconds after the stop, the agent ends at once with exit
// status 1.
#pragma once

#include "KXAgentTest.h"
#include "KXEvents.h"

#include <wx/event.h>

#include <memory>

// Asks the application to end its main loop (the close event of its table).
wxDECLARE_EXPORTED_EVENT(KX_EXPORT, KXEVT_AGENT_CLOSE, wxThreadEvent);
#define EVT_KX_AGENT_CLOSE(func) wx__DECLARE_EVT0(KXEVT_AGENT_CLOSE, wxThreadEventHandler(func))

class KX_EXPORT CAgentSocketManager : public CErrorHandler {
public:
    enum {
        SOCKET_ID = 10000,
        MSG_SOCKET_INPUT = 1455,
        MSG_SOCKET_LOST = 1456,
        DEFAULT_CONSOLE_PORT = 4568,
    };

    CAgentSocketManager();
    ~CAgentSocketManager() override;
    CAgentSocketManager(const CAgentSocketManager&) = delete;
    CAgentSocketManager& operator=(const CAgentSocketManager&) = delete;

    // The console's port and name or address; an empty name is "localhost".
    void SetConsolePort(long port);
    long GetConsolePort() const;
    void SetConsoleServer(const KXString& server);
    KXString GetConsoleServer() const;

    // Connects to the console until one takes the agent, trying again once
    // a second for the configured time (Settings/ConsoleConnectTimeout,
    // seconds, default 30), the last time at its end, each of the console
    // host's addresses in turn, and from then on runs the tests it sends with
    // pTest. hRunEvent is set while a test runs. FALSE, with
    // GetLastErrorText telling why, when no console took the agent.
    BOOL StartInstance(KXEvent hRunEvent, CAgentTest* pTest);

    // 1455: input is waiting on the socket p1; 1456: the console's
    // connection was lost. FALSE for other messages. A console that reads
    // nothing for Settings/ConsoleSendTimeout seconds (default 30) while
    // the agent has something to send is lost too: the agent ends the
    // connection, then reconnects, or ends when it shuts down after tests.
    BOOL PostMessage(UINT nMsg, INT_PTR p1, INT_PTR p2);

    // Sends the record to the console, then passes it to the next handler.
    void HandleError(CError* pError) override;

    KXString GetLastErrorText() const;
    // The agent's exit status, decided from what happened: 1 when a busy
    // console turned it away, when no console took it before its first wait
    // ran out (StartInstance failed, unless it was interrupted), or when a
    // test's connection ended before the test's outcome went out whole and
    // no console took the agent since; else 0.
    int GetExitCode() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
