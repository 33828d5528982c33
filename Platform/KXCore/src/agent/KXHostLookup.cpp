/*
 * Turns a host's text into numeric addresses without tying the caller to getaddrinfo, which cannot
 * be broken off. The constructor settles a numeric address on the spot; for a name, Wait has Begin
 * start a detached thread, which fills an Answer that both sides hold by shared_ptr. Wait watches
 * that Answer under its lock and, once it is ready, moves the result into the object and drops the
 * try. The free functions take hosts, brackets and ports apart and join them again, and keep no
 * state.
 */
#include "KXHostLookup.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>

namespace kxagent {

namespace {

// The addresses getaddrinfo gives for the host, with the flags.
int Resolve(const std::string& host, int flags, std::vector<std::string>& addresses)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo may list one address several times, once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0)
        return rc;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char text[NI_MAXHOST] = "";
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) ||
            ::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        // Duplicates are told by their numeric text; the first place in the resolver's order is
        // kept.
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.push_back(text);
    }
    ::freeaddrinfo(found);
    return 0;
}

// The resolver's word that the name does not exist.
bool NoSuchName(int rc)
{
#ifdef EAI_NODATA
    if (rc == EAI_NODATA)
        return true;
#endif
    // Another code, such as EAI_AGAIN for a passing failure, makes Wait return Failed, which is
    // not final.
    return rc == EAI_NONAME;
}

}  // namespace

// What a try's thread hands over; shared, since a wait that gives up leaves
// the thread behind.
struct HostLookup::Answer {
    std::mutex lock;
    std::condition_variable done;
    bool ready = false;
    int rc = 0;
    std::string reason;
    std::vector<std::string> addresses;

    void Take(const Resolver& resolver, const std::string& host)
    {
        std::vector<std::string> found;
        errno = 0;
        const int status = resolver(host, found);
        const std::string why = status == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(status);
        // Locked only now that the resolver has returned, so that Wait can go on checking `ending`
        // and the time meanwhile.
        std::lock_guard<std::mutex> guard(lock);
        rc = status;
        reason = why;
        addresses = std::move(found);
        ready = true;
        done.notify_all();
    }
};

int ResolveHost(const std::string& host, std::vector<std::string>& addresses)
{
    return Resolve(host, 0, addresses);
}

std::string Unbracketed(const std::string& host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

bool NamesAPort(const std::string& host, std::string& bare, std::string& port)
{
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos || colon + 1 == host.size() ||
        host.find_first_not_of("0123456789", colon + 1) != std::string::npos)
        return false;
    // An IPv6 address in brackets, or a host with no other colon.
    const bool bracketed = colon > 0 && host[0] == '[' && host[colon - 1] == ']';
    // "::1" ends here: its last colon is at 1 but its first at 0, so the final 1 belongs to the
    // address.
    if (!bracketed && host.find(':') != colon)
        return false;
    bare = host.substr(0, colon);
    port = host.substr(colon + 1);
    // "[::1]:4568" gives bare "[::1]", brackets kept, and port "4568"; ":4568" leaves bare empty
    // and names no port.
    return !bare.empty();
}

std::string HostAndPort(const std::string& host, long port)
{
    const std::string bare = Unbracketed(host);
    const std::string shown = bare.find(':') != std::string::npos ? "[" + bare + "]" : bare;
    return shown + ":" + std::to_string(port);
}

HostLookup::HostLookup(std::string host, Resolver resolver)
    : m_Host(Unbracketed(host)), m_Resolver(std::move(resolver))
{
    // AI_NUMERICHOST keeps getaddrinfo from asking a name service, so this does not wait; a name
    // fails here and the status stays Pending.
    if (Resolve(m_Host, AI_NUMERICHOST, m_Addresses) == 0 && !m_Addresses.empty())
        m_Status = Status::Found;
}

HostLookup::~HostLookup() = default;

void HostLookup::Begin()
{
    m_Try = std::make_shared<Answer>();
    try {
        // The thread gets copies of the resolver and the host and a share of the Answer, never
        // `this`, since it may outlive the HostLookup.
        std::thread([answer = m_Try, resolver = m_Resolver, host = m_Host] { answer->Take(resolver, host); })
            .detach();
    } catch (const std::exception&) {
        // No thread to be had: the try fails at once, as a resolver that
        // failed does, and the next Wait makes another; the caller never
        // waits for the resolver itself.
        std::lock_guard<std::mutex> guard(m_Try->lock);
        m_Try->rc = EAI_SYSTEM;
        m_Try->reason = "no thread could be started for the look-up";
        m_Try->ready = true;
    }
}

HostLookup::Status HostLookup::Wait(Clock::time_point until, const std::function<bool()>& ending)
{
    if (m_Status == Status::Found || m_Status == Status::Unknown)
        return m_Status;
    if (!m_Try)
        Begin();
    std::unique_lock<std::mutex> lock(m_Try->lock);
    for (;;) {
        // Looked at before `ending` and the time, so an answer that is already in is taken even
        // when `until` has passed.
        if (m_Try->ready)
            break;
        if (ending())
            return m_Status = Status::Interrupted;
        const Clock::time_point now = Clock::now();
        if (now >= until)
            return m_Status = Status::Pending;
        m_Try->done.wait_until(lock, std::min(until, now + std::chrono::milliseconds(100)));
    }
    const int rc = m_Try->rc;
    m_Addresses = std::move(m_Try->addresses);
    m_Reason = m_Try->reason;
    // Unlocked before the reset: the thread may have dropped its share already, and the reset
    // would then destroy a mutex still held.
    lock.unlock();
    m_Try.reset();
    if (rc == 0)
        m_Status = m_Addresses.empty() ? Status::Unknown : Status::Found;
    else
        m_Status = NoSuchName(rc) ? Status::Unknown : Status::Failed;
    return m_Status;
}

}  // namespace kxagent
