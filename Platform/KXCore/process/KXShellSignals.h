// What a user's shell hands a program, taken as shells expect, without the
// toolkit: the agent and the console both start with it.
#pragma once

#include <vector>

#include <signal.h>

namespace kxshell {

// A standard stream the shell closed (>&-) is opened on /dev/null: a file
// or socket the program opens never takes its number, so no line meant for
// the screen goes into a file of the program's or to its peer.
void OpenClosedStandardStreams();

// SIGPIPE and SIGXFSZ are ignored: a closed pipe or a file beyond the
// user's size limit fails a write instead of ending a program whose product
// is its files.
void IgnoreWriteSignals();

// The stop signals get the handler: SIGTERM always, SIGINT and SIGHUP
// unless they were ignored at start (a script's `cmd &`, nohup), which
// stay ignored. Those that get it are unblocked in the calling thread
// (and the threads it starts from then on), whatever mask the program
// was started with. restart: calls the handler interrupts are restarted
// (SA_RESTART). The signals that got it.
std::vector<int> CatchStopSignals(void (*handler)(int), bool restart);

// SIGTERM, SIGINT and SIGHUP: to be blocked in threads that do not act on
// them.
sigset_t StopSignalSet();

}  // namespace kxshell
