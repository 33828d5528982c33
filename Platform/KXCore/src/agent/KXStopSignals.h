// The signals a user's shell hands the agent. SIGPIPE and SIGXFSZ are
// ignored: a closed pipe or a file beyond the user's size limit fails a
// write instead of ending the agent. SIGTERM stops the agent, and so do
// SIGINT and SIGHUP unless they were ignored at its start (a job started
// with & by a script, or under nohup, keeps ignoring them). A standard
// stream the shell closed is opened on /dev/null.
//
// The first stop signal is handed to a callback on a thread of its own, so
// the callback may wait for anything; a second one ends the process at once
// with status 1, in the signal handler itself, whatever the callback does.
#pragma once

#include <functional>
#include <thread>

namespace kxagent {

class StopSignals {
public:
    enum { SECOND_SIGNAL_EXIT_CODE = 1 };

    // Sets the dispositions, once per process: the program's start calls it
    // before any library starts up, so that a signal at any moment from then
    // on is taken (the watcher, once there, hands on one that came before).
    static void Install();
    // Install, if it has not run.
    StopSignals();
    // Stops watching; the dispositions stay.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Hands the first stop signal, also one that came before, to onFirst
    // on the watching thread. false when no thread can be had: the stop
    // signals then have their default action back.
    bool Watch(std::function<void(int)> onFirst);
    void Stop();

private:
    void Run();

    std::function<void(int)> m_OnFirst;
    std::thread m_Watcher;
};

}  // namespace kxagent
