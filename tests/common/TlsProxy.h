// A loopback TLS front of the test's own for the PostgreSQL test server. It
// answers a client's SSLRequest with 'S', does the TLS handshake with a key
// and a self-signed certificate it makes itself, and relays in plain TCP to
// the server. What the client sends goes on as it comes; what the server
// sends goes back in answers (up to where the server waits for the client:
// ReadyForQuery, an authentication request, the start of COPY IN), each
// written with its last 16 KiB as one TLS record after a short pause: the
// largest record TLS allows, as a server that sends a large message in one
// write produces, and one that a client's buffer may have less room for.
// Cancel requests, which come in plain, are relayed as they are.
#pragma once

#include "LoopbackListener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace kxtest {

class TlsProxy {
public:
    // The largest content of one TLS record.
    static constexpr size_t kRecord = 16384;

    TlsProxy(const std::string& host, const std::string& port,
             std::chrono::milliseconds pause = std::chrono::milliseconds(50))
        : m_szHost(host), m_szPort(port), m_Pause(pause), m_pContext(ServerContext()),
          m_Listener("the TLS proxy", [this](LoopbackListener::Socket& client) { Serve(client); })
    {
        if (!m_pContext)
            ADD_FAILURE() << "the TLS proxy has no key";
    }
    ~TlsProxy() { Close(); }
    TlsProxy(const TlsProxy&) = delete;
    TlsProxy& operator=(const TlsProxy&) = delete;

    std::string Port() const { return m_Listener.Port(); }
    // Connections whose TLS handshake succeeded so far.
    int Handshakes() const { return m_nHandshakes.load(); }
    // Records of kRecord bytes written so far (counted as they are written).
    int FullRecords() const { return m_nFullRecords.load(); }

    // Ends every connection and stops listening: a client that still waits
    // sees its connection end.
    void Close() { m_Listener.Close(); }

private:
    // The codes of the requests a PostgreSQL client may open with.
    static constexpr uint32_t kSslRequest = 80877103, kGssRequest = 80877104, kCancelRequest = 80877102;
    // How long the server may pause within an answer; past it, what came
    // goes on as it is (an answer the proxy did not see end).
    static constexpr int kQuietMs = 1000;
    // The most of an answer held back.
    static constexpr size_t kMostHeld = 4u << 20;

    // Follows the server's messages (a type byte, then a length that counts
    // itself) across the bytes as they come.
    class Messages {
    public:
        // Takes the bytes that came next; true when they end with a message
        // after which the server waits for the client.
        bool EndsAnswer(const char* data, size_t size)
        {
            bool ends = false;
            for (size_t i = 0; i < size;) {
                if (m_nHead < sizeof m_Head) {
                    m_Head[m_nHead++] = static_cast<unsigned char>(data[i++]);
                    if (m_nHead == sizeof m_Head)
                        m_nLeft = std::max<uint32_t>(Word(m_Head + 1), 4) - 4;
                } else {
                    const size_t n = std::min<size_t>(m_nLeft, size - i);
                    m_nLeft -= static_cast<uint32_t>(n);
                    i += n;
                }
                ends = m_nHead == sizeof m_Head && m_nLeft == 0 && std::memchr("ZRGW", m_Head[0], 4);
                if (m_nHead == sizeof m_Head && m_nLeft == 0)
                    m_nHead = 0;
            }
            return ends;
        }

    private:
        unsigned char m_Head[5] = {};
        size_t m_nHead = 0;
        uint32_t m_nLeft = 0;
    };

    struct FreeContext {
        void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
    };
    struct FreeSsl {
        void operator()(SSL* p) const { SSL_free(p); }
    };
    struct FreeKey {
        void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    };
    struct FreeCertificate {
        void operator()(X509* p) const { X509_free(p); }
    };
    using Context = std::unique_ptr<SSL_CTX, FreeContext>;
    using Ssl = std::unique_ptr<SSL, FreeSsl>;

    // A server context with a new P-256 key and a certificate for
    // "localhost" that the key signs; null when OpenSSL refused.
    static Context ServerContext()
    {
        Context context(SSL_CTX_new(TLS_server_method()));
        std::unique_ptr<EVP_PKEY, FreeKey> key(EVP_EC_gen("P-256"));
        std::unique_ptr<X509, FreeCertificate> certificate(X509_new());
        if (!context || !key || !certificate)
            return nullptr;
        X509* c = certificate.get();
        X509_NAME* name = X509_get_subject_name(c);
        const bool made =
            X509_set_version(c, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(c), 1) == 1 &&
            X509_gmtime_adj(X509_getm_notBefore(c), -3600) && X509_gmtime_adj(X509_getm_notAfter(c), 86400) &&
            X509_set_pubkey(c, key.get()) == 1 &&
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                                       -1, -1, 0) == 1 &&
            X509_set_issuer_name(c, name) == 1 && X509_sign(c, key.get(), EVP_sha256()) > 0 &&
            SSL_CTX_use_certificate(context.get(), c) == 1 && SSL_CTX_use_PrivateKey(context.get(), key.get()) == 1;
        return made ? std::move(context) : nullptr;
    }

    void Serve(LoopbackListener::Socket& client)
    {
        unsigned char request[16];
        uint32_t code = 0;
        for (;;) {
            if (!ReadAll(client.Fd(), request, 8))
                return;
            code = Word(request + 4);
            if (code != kGssRequest)
                break;
            if (!WriteAll(client.Fd(), "N", 1))
                return;
        }
        if (code == kCancelRequest && Word(request) == 16 && ReadAll(client.Fd(), request + 8, 8)) {
            const LoopbackListener::Socket server(m_Listener, ConnectTcp(m_szHost, m_szPort));
            if (server.Fd() >= 0 && WriteAll(server.Fd(), request, 16))
                while (::read(server.Fd(), request, sizeof request) > 0) {
                }
            return;
        }
        if (code != kSslRequest || Word(request) != 8 || !WriteAll(client.Fd(), "S", 1))
            return;
        Ssl ssl(SSL_new(m_pContext.get()));
        if (!ssl || SSL_set_fd(ssl.get(), client.Fd()) != 1 || SSL_accept(ssl.get()) != 1)
            return;
        ++m_nHandshakes;
        const LoopbackListener::Socket server(m_Listener, ConnectTcp(m_szHost, m_szPort));
        if (server.Fd() < 0) {
            ADD_FAILURE() << "the TLS proxy could not reach " << m_szHost << ":" << m_szPort;
            return;
        }
        Messages messages;
        for (;;) {
            bool fromClient = SSL_pending(ssl.get()) > 0, fromServer = false;
            if (!fromClient) {
                pollfd fds[2] = {{client.Fd(), POLLIN, 0}, {server.Fd(), POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0)
                    continue;
                fromClient = fds[0].revents != 0;
                fromServer = fds[1].revents != 0;
            }
            if (fromClient && !FromClient(ssl.get(), server.Fd()))
                return;
            if (fromServer && !FromServer(server.Fd(), messages, ssl.get()))
                return;
        }
    }

    bool FromClient(SSL* ssl, int server)
    {
        char buffer[kRecord];
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        return n > 0 && WriteAll(server, buffer, static_cast<size_t>(n));
    }

    // One answer of the server: all but its last kRecord bytes at once, the
    // pause, then those in one record.
    bool FromServer(int server, Messages& messages, SSL* ssl)
    {
        const std::string answer = ReadAnswer(server, messages);
        if (answer.empty())
            return false;
        const size_t tail = std::min(answer.size(), kRecord);
        if (answer.size() > tail && !WriteTls(ssl, answer.data(), answer.size() - tail))
            return false;
        std::this_thread::sleep_for(m_Pause);
        // Counted first: the client may have it before the write returns.
        if (tail == kRecord)
            ++m_nFullRecords;
        return WriteTls(ssl, answer.data() + answer.size() - tail, tail);
    }

    // What the server sends until it waits for the client; empty once it
    // closed.
    static std::string ReadAnswer(int server, Messages& messages)
    {
        std::string answer;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(server, buffer, sizeof buffer);
            if (n <= 0)
                return answer;
            answer.append(buffer, static_cast<size_t>(n));
            pollfd more = {server, POLLIN, 0};
            if (messages.EndsAnswer(buffer, static_cast<size_t>(n)) || answer.size() >= kMostHeld ||
                ::poll(&more, 1, kQuietMs) <= 0)
                return answer;
        }
    }

    // Blocking SSL_write: records of at most kRecord bytes.
    static bool WriteTls(SSL* ssl, const char* data, size_t size)
    {
        return SSL_write(ssl, data, static_cast<int>(size)) == static_cast<int>(size);
    }

    static bool ReadAll(int fd, unsigned char* data, size_t size)
    {
        for (size_t got = 0; got < size;) {
            const ssize_t n = ::read(fd, data + got, size - got);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    static bool WriteAll(int fd, const void* data, size_t size)
    {
        const char* p = static_cast<const char*>(data);
        for (size_t sent = 0; sent < size;) {
            const ssize_t n = ::send(fd, p + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // A protocol word (network order).
    static uint32_t Word(const unsigned char* p)
    {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }

    std::string m_szHost, m_szPort;
    std::chrono::milliseconds m_Pause;
    Context m_pContext;
    std::atomic<int> m_nHandshakes{0}, m_nFullRecords{0};
    LoopbackListener m_Listener;    // last: its threads use the members above
};

}  // namespace kxtest
