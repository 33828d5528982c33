#include "KXHostLookup.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kxagent {

namespace {

// What the resolver's thread hands over; shared, since a wait that gives up
// leaves the thread behind.
struct Answer {
    std::mutex lock;
    std::condition_variable done;
    bool ready = false;
    HostLookup result;
};

HostLookup Found(const in_addr& address)
{
    HostLookup result;
    char text[INET_ADDRSTRLEN] = "";
    if (::inet_ntop(AF_INET, &address, text, sizeof text)) {
        result.status = HostLookup::Status::Found;
        result.address = text;
    }
    return result;
}

HostLookup Resolve(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return HostLookup();
    const HostLookup result = Found(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
    ::freeaddrinfo(found);
    return result;
}

}  // namespace

HostLookup LookUpHost(const std::string& host, std::chrono::steady_clock::time_point until,
                      const std::function<bool()>& ending)
{
    in_addr numeric{};
    if (::inet_aton(host.c_str(), &numeric) != 0)
        return Found(numeric);
    const std::shared_ptr<Answer> answer = std::make_shared<Answer>();
    try {
        std::thread([answer, host] {
            HostLookup result = Resolve(host);
            std::lock_guard<std::mutex> guard(answer->lock);
            answer->result = std::move(result);
            answer->ready = true;
            answer->done.notify_all();
        }).detach();
    } catch (const std::exception&) {
        // No thread to be had: the caller waits for the resolver itself.
        return Resolve(host);
    }
    std::unique_lock<std::mutex> lock(answer->lock);
    for (;;) {
        if (answer->ready)
            return answer->result;
        if (ending()) {
            HostLookup result;
            result.status = HostLookup::Status::Interrupted;
            return result;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) {
            HostLookup result;
            result.status = HostLookup::Status::TimedOut;
            return result;
        }
        answer->done.wait_until(lock, std::min(until, now + std::chrono::milliseconds(100)));
    }
}

}  // namespace kxagent
