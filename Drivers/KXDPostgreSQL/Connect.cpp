#include "Connect.h"

#include "Wait.h"

#include <pg_config.h>
#include <pg_config_manual.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kxpg {

namespace {

struct Finish {
    void operator()(PGconn* pConnection) const noexcept { PQfinish(pConnection); }
};
using Connection = std::unique_ptr<PGconn, Finish>;

// The keywords and values of an attempt.
class Settings {
public:
    Settings(const char* const* keywords, const char* const* values)
    {
        for (size_t i = 0; keywords && keywords[i]; ++i) {
            m_Keywords.push_back(keywords[i]);
            m_Values.push_back(values[i] ? values[i] : "");
        }
    }
    std::string Get(const std::string& keyword) const
    {
        const auto it = std::find(m_Keywords.begin(), m_Keywords.end(), keyword);
        return it == m_Keywords.end() ? std::string() : m_Values[it - m_Keywords.begin()];
    }
    void Set(const std::string& keyword, const std::string& value)
    {
        const auto it = std::find(m_Keywords.begin(), m_Keywords.end(), keyword);
        if (it != m_Keywords.end()) {
            m_Values[it - m_Keywords.begin()] = value;
        } else {
            m_Keywords.push_back(keyword);
            m_Values.push_back(value);
        }
    }
    PGconn* Start() const
    {
        std::vector<const char*> keywords, values;
        for (size_t i = 0; i < m_Keywords.size(); ++i) {
            keywords.push_back(m_Keywords[i].c_str());
            values.push_back(m_Values[i].c_str());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
        return PQconnectStartParams(keywords.data(), values.data(), 0);
    }

private:
    std::vector<std::string> m_Keywords, m_Values;
};

// One entry of the host, hostaddr and port lists.
struct Server {
    std::string host, hostaddr, port;
};

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

std::string JoinList(const std::vector<Server>& servers, std::string Server::*field)
{
    std::string text;
    for (size_t i = 0; i < servers.size(); ++i)
        text += (i ? "," : "") + servers[i].*field;
    return text;
}

// A setting as libpq takes it: the value given, or without one its
// default (PGHOST, PGHOSTADDR, PGPORT, a service file, else its compiled
// value).
std::string Setting(const Settings& settings, const char* keyword)
{
    std::string value = settings.Get(keyword);
    if (!value.empty())
        return value;
    if (PQconninfoOption* defaults = PQconndefaults()) {
        for (const PQconninfoOption* option = defaults; option->keyword; ++option)
            if (std::strcmp(option->keyword, keyword) == 0 && option->val)
                value = option->val;
        PQconninfoFree(defaults);
    }
    return value;
}

// Where libpq connects for an entry with neither a host nor an address: its
// compiled socket folder.
std::string DefaultHost() { return DEFAULT_PGSOCKET_DIR[0] ? DEFAULT_PGSOCKET_DIR : "localhost"; }

// The entries libpq goes through, as it pairs them, each with the host and
// port it takes (an empty item of a list is its compiled socket folder or
// port); none when it would refuse the lists.
std::vector<Server> Servers(const Settings& settings)
{
    const std::string host = Setting(settings, "host"), hostaddr = Setting(settings, "hostaddr");
    const std::vector<std::string> hosts = host.empty() ? std::vector<std::string>() : SplitList(host);
    const std::vector<std::string> addrs = hostaddr.empty() ? std::vector<std::string>() : SplitList(hostaddr);
    const std::vector<std::string> ports = SplitList(Setting(settings, "port"));
    const size_t n = std::max<size_t>({hosts.size(), addrs.size(), 1});
    if ((!hosts.empty() && hosts.size() != n) || (!addrs.empty() && addrs.size() != n) ||
        (ports.size() != 1 && ports.size() != n))
        return {};
    std::vector<Server> servers(n);
    for (size_t i = 0; i < n; ++i) {
        servers[i].host = hosts.empty() ? std::string() : hosts[i];
        servers[i].hostaddr = addrs.empty() ? std::string() : addrs[i];
        if (servers[i].host.empty() && servers[i].hostaddr.empty())
            servers[i].host = DefaultHost();
        servers[i].port = ports.size() == 1 ? ports[0] : ports[i];
        if (servers[i].port.empty())
            servers[i].port = DEF_PGPORT_STR;
    }
    return servers;
}

// The addresses of a host name, in the order libpq tries them.
std::vector<std::string> Addresses(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
            addresses.push_back(text);
    }
    freeaddrinfo(found);
    return addresses;
}

std::string Text(const char* text) { return text ? text : ""; }

// Which entry of the lists an attempt is at, followed as libpq moves on.
class Place {
public:
    explicit Place(const Settings& settings) : m_Servers(Servers(settings)) {}

    // Notes where the attempt is; true when it moved to another address.
    bool Follow(const PGconn* pConnection)
    {
        const std::string host = Text(PQhost(pConnection)), port = Text(PQport(pConnection));
        const std::string address = Text(PQhostaddr(pConnection));
        if (host == m_szHost && port == m_szPort && address == m_szAddress)
            return false;
        if (host != m_szHost || port != m_szPort) {
            // libpq goes through the entries in order.
            size_t next = m_nIndex == std::string::npos ? 0 : m_nIndex + 1;
            while (next < m_Servers.size() && !IsAt(m_Servers[next], host))
                ++next;
            m_nIndex = next < m_Servers.size() ? next : std::string::npos;
        }
        m_szHost = host;
        m_szPort = port;
        m_szAddress = address;
        return true;
    }

    // Points the settings at the addresses after the attempt's; false when
    // there are none.
    bool Rest(Settings& settings) const
    {
        if (m_nIndex == std::string::npos)
            return false;
        const Server& current = m_Servers[m_nIndex];
        std::vector<Server> rest;
        if (current.hostaddr.empty() && !current.host.empty() && current.host[0] != '/' && current.host[0] != '@') {
            const std::vector<std::string> addresses = Addresses(current.host);
            const auto at = std::find(addresses.begin(), addresses.end(), m_szAddress);
            if (at != addresses.end())
                for (auto it = at + 1; it != addresses.end(); ++it)
                    rest.push_back({current.host, *it, current.port});
        }
        rest.insert(rest.end(), m_Servers.begin() + static_cast<long>(m_nIndex) + 1, m_Servers.end());
        if (rest.empty())
            return false;
        settings.Set("host", JoinList(rest, &Server::host));
        const std::string addresses = JoinList(rest, &Server::hostaddr);
        settings.Set("hostaddr", addresses.find_first_not_of(',') == std::string::npos ? std::string() : addresses);
        settings.Set("port", JoinList(rest, &Server::port));
        return true;
    }

private:
    // What libpq shows as the host of the entry (PQhost).
    static bool IsAt(const Server& server, const std::string& host)
    {
        return host == (server.host.empty() ? server.hostaddr : server.host);
    }

    std::vector<Server> m_Servers;
    size_t m_nIndex = std::string::npos;
    std::string m_szHost, m_szPort, m_szAddress;
};

// The start of libpq's line about a failed attempt: the server it tried.
std::string AttemptLine(const PGconn* pConnection)
{
    const std::string host = Text(PQhost(pConnection)), address = Text(PQhostaddr(pConnection));
    const std::string port = Text(PQport(pConnection));
    if (!host.empty() && (host[0] == '/' || host[0] == '@'))
        return "connection to server on socket \"" + host + "/.s.PGSQL." + port + "\" failed: ";
    if (!address.empty() && address != host)
        return "connection to server at \"" + host + "\" (" + address + "), port " + port + " failed: ";
    return "connection to server at \"" + host + "\", port " + port + " failed: ";
}

// libpq's text for an attempt whose time ran out: what it said so far (it
// may have begun the attempt's line already) and the time-out.
std::string TimeoutMessage(const PGconn* pConnection)
{
    std::string text = PQerrorMessage(pConnection);
    if (text.empty() || text.back() == '\n')
        text += AttemptLine(pConnection);
    return text + "timeout expired\n";
}

}  // namespace

ConnectOutcome Connect(const char* const* keywords, const char* const* values, int timeoutSeconds,
                       const std::function<bool()>& stopped)
{
    ConnectOutcome outcome;
    Settings settings(keywords, values);
    const kxdriver::Clock::duration perAddress = std::chrono::seconds(std::max(timeoutSeconds, 2));
    for (;;) {
        if (stopped()) {
            outcome.end = kxdriver::WaitEnd::Stopped;
            return outcome;
        }
        Connection connection(settings.Start());
        Place place(settings);
        kxdriver::Clock::time_point deadline = kxdriver::Clock::time_point::max();
        auto follow = [&] {
            if (place.Follow(connection.get()) && timeoutSeconds > 0)
                deadline = kxdriver::Clock::now() + perAddress;
        };
        // Before the first poll, libpq waits to write.
        PostgresPollingStatusType state =
            connection && PQstatus(connection.get()) != CONNECTION_BAD ? PGRES_POLLING_WRITING : PGRES_POLLING_FAILED;
        if (state != PGRES_POLLING_FAILED)
            follow();
        bool next = false;
        while (!next && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
            short ready = 0;
            switch (WaitForConnection(connection.get(), state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline,
                                      stopped, ready)) {
            case kxdriver::WaitEnd::Stopped:
                outcome.end = kxdriver::WaitEnd::Stopped;
                return outcome;
            case kxdriver::WaitEnd::TimedOut:
                outcome.error += TimeoutMessage(connection.get());
                if (!place.Rest(settings)) {
                    outcome.end = kxdriver::WaitEnd::TimedOut;
                    return outcome;
                }
                next = true;
                break;
            case kxdriver::WaitEnd::Done:
                state = PQconnectPoll(connection.get());
                follow();
                break;
            }
        }
        if (!next) {
            outcome.connection = connection.release();
            return outcome;
        }
    }
}

}  // namespace kxpg
