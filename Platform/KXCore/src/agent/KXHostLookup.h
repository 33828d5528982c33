// Looks a host's addresses up on a thread of its own, so that a resolver
// that does not answer holds up neither the wait it belongs to nor a stop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kxagent {

// A resolver: getaddrinfo's status for the host and, when it found it, the
// host's addresses as numeric texts in the resolver's order.
typedef std::function<int(const std::string& host, std::vector<std::string>& addresses)> Resolver;

// The system's resolver: IPv4 and IPv6 addresses alike, whatever addresses
// the host's own interfaces have.
int ResolveHost(const std::string& host, std::vector<std::string>& addresses);

// The host without the brackets an IPv6 address may be written in
// ("[::1]" -> "::1").
std::string Unbracketed(const std::string& host);
// Whether the host names a port, as no host does: "[::1]:4568",
// "127.0.0.1:4568", "name:4568". bare: the host without it.
bool NamesAPort(const std::string& host, std::string& bare, std::string& port);
// "host:port", an IPv6 address in brackets ("[::1]:4568").
std::string HostAndPort(const std::string& host, long port);

// One host's look-up (unbracketed). A numeric address is its own answer; a
// name is handed to the resolver by the first Wait, and again by a Wait
// after the resolver failed, while a try the resolver has not answered yet
// is waited for again. A try for which no thread can be started fails at
// once, as one the resolver failed.
class HostLookup {
public:
    typedef std::chrono::steady_clock Clock;

    enum class Status {
        Found,         // Addresses() holds them
        Unknown,       // the resolver says the name does not exist
        Failed,        // the resolver failed, for Reason(); the next Wait tries again
        Pending,       // no answer yet; the next Wait waits on for it
        Interrupted,   // `ending` held
    };

    explicit HostLookup(std::string host, Resolver resolver = ResolveHost);
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Waits for the answer until `until`, or until `ending` holds (asked
    // every tenth of a second). Found and Unknown are final.
    Status Wait(Clock::time_point until, const std::function<bool()>& ending);
    Status LastStatus() const { return m_Status; }
    const std::vector<std::string>& Addresses() const { return m_Addresses; }
    // Why the resolver failed last (gai_strerror's text).
    const std::string& Reason() const { return m_Reason; }

private:
    struct Answer;
    void Begin();

    const std::string m_Host;
    const Resolver m_Resolver;
    std::shared_ptr<Answer> m_Try;   // the try under way, shared with its thread
    Status m_Status = Status::Pending;
    std::vector<std::string> m_Addresses;
    std::string m_Reason;
};

}  // namespace kxagent
