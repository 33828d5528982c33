// printf into a string, for the texts both ends of the agent connection
// write without the toolkit (messages, reports).
#pragma once

#include <string>

namespace kxproto {

// The text format makes of the arguments, of whatever length it takes.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kxproto
