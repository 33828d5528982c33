// Linked into the agent program: its stop signals are taken before any
// library starts up (the toolkit's start takes a while on a loaded machine),
// so a signal at any moment of the start ends the agent as it documents.
#include "agent/KXStopSignals.h"

namespace {

void TakeStopSignals(int, char**, char**) { kxagent::StopSignals::Install(); }

}  // namespace

// Run by the dynamic loader before the libraries' initialisers.
__attribute__((section(".preinit_array"), used)) void (*const g_TakeStopSignals)(int, char**, char**) =
    TakeStopSignals;
