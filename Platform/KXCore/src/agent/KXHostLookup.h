// Looks a host's IPv4 address up on a thread of its own, so that a resolver
// that does not answer holds up neither the wait it belongs to nor a stop.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kxagent {

struct HostLookup {
    enum class Status { Found, Unknown, TimedOut, Interrupted };
    Status status = Status::Unknown;
    std::string address;   // dotted, when found
};

// Waits for the answer until `until`, or until `ending` holds (asked every
// tenth of a second). A numeric address is its own answer.
HostLookup LookUpHost(const std::string& host, std::chrono::steady_clock::time_point until,
                      const std::function<bool()>& ending);

}  // namespace kxagent
