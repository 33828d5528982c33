// SIGINT and SIGTERM for the agent: the first is handed to a callback on a
// thread of its own, so the agent can stop its test and end; a second one
// ends the process at once, whatever the callback is doing: the watcher
// that reads it never runs the callback itself.
#pragma once

#include <functional>
#include <thread>

class CAgentSignals {
public:
    // Exit status of an agent ended by a second signal.
    enum { SECOND_SIGNAL_EXIT_CODE = 1 };

    // Keeps the signals from every thread: call before any thread starts,
    // so the threads started later inherit it.
    static bool Block();

    CAgentSignals() = default;
    ~CAgentSignals();
    CAgentSignals(const CAgentSignals&) = delete;
    CAgentSignals& operator=(const CAgentSignals&) = delete;

    // Starts watching; onFirst gets the first signal's number. false when
    // the signals are not blocked or no thread can be had: they then keep
    // their default action.
    bool Start(std::function<void(int)> onFirst);

private:
    void Watch();

    std::function<void(int)> m_OnFirst;
    int m_nSignalFd = -1;
    int m_nQuitFd = -1;
    std::thread m_Watcher;
    std::thread m_Handler;   // runs m_OnFirst
};
