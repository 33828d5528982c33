// The agent's connection to its console. The agent connects out to the
// console, receives tests, runs them with its test runner and streams back
// log events, per-job timings, progress, result texts and the outcome
// (the protocol: Platform/Console/PROTOCOL.md).
//
// The connection's socket sends its notifications to the application
// object with the identifier 10000; the application hands input and
// connection loss back as the messages 1455 and 1456 (PostMessage). When
// the agent is to end (after a test with auto-shutdown, or when the
// console cannot be reached again) the manager queues KXEVT_AGENT_CLOSE to
// the application object, which calls MainLoopEnding before it ends its
// main loop. The main thread never waits on a test's pages or outcome, so
// a stop or a lost console is acted on at once; a signal is acted on by the
// thread that caught it. When a stopped test's users have not ended some
// seconds after the stop, the agent ends at once with exit status 1.
#pragma once

#include "KXAgentTest.h"
#include "KXEvents.h"

#include <wx/event.h>

#include <memory>

// Asks the application to end its main loop.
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

    // Connects to the console, trying again once a second for the
    // configured time (Settings/ConsoleConnectTimeout, seconds, default
    // 30), and from then on runs the tests it sends with pTest. hRunEvent
    // is set while a test runs. FALSE, with GetLastErrorText telling why,
    // when the console cannot be reached.
    BOOL StartInstance(KXEvent hRunEvent, CAgentTest* pTest);

    // 1455: input is waiting on the socket p1; 1456: the console's
    // connection was lost. FALSE for other messages. A console that reads
    // nothing for Settings/ConsoleSendTimeout seconds (default 30) while
    // the agent has something to send is lost too: the agent ends the
    // connection, then reconnects, or ends when it shuts down after tests.
    BOOL PostMessage(UINT nMsg, INT_PTR p1, INT_PTR p2);

    // Sends the record to the console, then passes it to the next handler.
    void HandleError(CError* pError) override;

    // Main thread: the application is about to end its main loop. Returns
    // once no other thread is queuing an event to it, and none queues one
    // from then on (the loop is destroyed as it returns).
    void MainLoopEnding();

    // Any thread, once; acted on by the calling thread: the agent was
    // interrupted (SIGINT, SIGTERM). A running test stops as a console's
    // stop would stop it and sends its outcome; then the agent ends. An
    // agent still waiting for its console gives up.
    void Interrupt();

    // Main thread, once the main loop has ended: a test still running
    // stops, its thread is waited for, its outcome goes to the console, and
    // the connection closes. Returns the exit status (GetExitCode).
    int End();

    KXString GetLastErrorText() const;
    // The agent's exit status, decided from what happened: 1 when a busy
    // console turned it away, when no console took it before its wait ran
    // out (StartInstance failed, unless it was interrupted), or when a
    // test's connection ended before the test's outcome went out whole and
    // no console took the agent since; else 0.
    int GetExitCode() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
