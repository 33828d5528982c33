// Opening a file of the agent's own (its configuration, lists and log) so
// that nothing waits on it: a FIFO or a socket at the path is refused
// instead of waiting for a peer at its other end.
#pragma once

#include <string>

#include <sys/types.h>

namespace kxfile {

// open(2) with flags and mode; -1 with why set (the system's reason, or
// "it is a FIFO or a socket") when it cannot be opened or is no file to
// take. The descriptor blocks as a file's does.
int OpenFile(const std::string& path, int flags, mode_t mode, std::string& why);

// The whole content of the file; false with why set.
bool ReadFile(const std::string& path, std::string& content, std::string& why);

}  // namespace kxfile
