// A server that asks for a file of the client's machine in answer to a
// statement (as the protocol lets any server do): the driver neither offers
// nor sends one, and the statement fails.
#include "MyTestSupport.h"

#include "LoopbackListener.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace {

using kxtest::LoopbackListener;

const unsigned kLocalFiles = 128;   // the protocol's capability of LOAD DATA LOCAL

// Reads one packet of the protocol within 10 s: its sequence number and payload.
bool ReadPacket(int fd, unsigned& sequence, std::string& payload)
{
    const auto readAll = [fd](unsigned char* data, size_t size) {
        while (size > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1)
                return false;
            const ssize_t n = ::read(fd, data, size);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    };
    unsigned char head[4];
    if (!readAll(head, 4))
        return false;
    const size_t length = head[0] | head[1] << 8 | head[2] << 16;
    sequence = head[3];
    payload.assign(length, '\0');
    return length == 0 || readAll(reinterpret_cast<unsigned char*>(&payload[0]), length);
}

bool WritePacket(int fd, unsigned sequence, const std::string& payload)
{
    std::string packet{static_cast<char>(payload.size() & 0xff), static_cast<char>(payload.size() >> 8 & 0xff),
                       static_cast<char>(payload.size() >> 16 & 0xff), static_cast<char>(sequence)};
    packet += payload;
    return ::write(fd, packet.data(), packet.size()) == static_cast<ssize_t>(packet.size());
}

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string text;
    for (int b : bytes)
        text += static_cast<char>(b);
    return text;
}

// Greets, takes any log-on, and answers every statement with a request for
// the file; counts what the client offered and sent of it.
struct FileAskingServer {
    explicit FileAskingServer(std::string file) : path(std::move(file)) {}

    void Serve(LoopbackListener::Socket& client)
    {
        const int fd = client.Fd();
        // Protocol 10, a version, connection 1, the scramble's first part,
        // the capabilities (local files among them), utf8mb4, autocommit,
        // the scramble's length, reserved bytes, its second part, its plug-in.
        const unsigned caps = 1 | 4 | 8 | kLocalFiles | 512 | 8192 | 32768 | 1u << 16 | 1u << 17 | 1u << 19;
        const std::string greeting = Bytes({10}) + "5.5.5-10.11.0-fake" + Bytes({0, 1, 0, 0, 0}) + "abcdefgh" +
                                     Bytes({0, static_cast<int>(caps & 0xff), static_cast<int>(caps >> 8 & 0xff),
                                            45, 2, 0, static_cast<int>(caps >> 16 & 0xff),
                                            static_cast<int>(caps >> 24 & 0xff), 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
                                     "ijklmnopqrst" + Bytes({0}) + "mysql_native_password" + Bytes({0});
        const std::string ok = Bytes({0, 0, 0, 2, 0, 0, 0});
        unsigned sequence = 0;
        std::string payload;
        if (!WritePacket(fd, 0, greeting) || !ReadPacket(fd, sequence, payload) || payload.size() < 4)
            return;
        const unsigned offered = static_cast<unsigned char>(payload[0]);
        clientOffered = (offered & kLocalFiles) != 0;
        if (!WritePacket(fd, sequence + 1, ok))
            return;
        while (ReadPacket(fd, sequence, payload)) {
            if (payload.empty() || payload[0] != 3) {   // COM_QUERY alone is answered
                WritePacket(fd, sequence + 1, ok);
                continue;
            }
            ++statements;
            if (!WritePacket(fd, sequence + 1, Bytes({0xfb}) + path))
                return;
            // The client sends the file's content, then an empty packet.
            while (ReadPacket(fd, sequence, payload) && !payload.empty())
                bytesSent += payload.size();
            if (!WritePacket(fd, sequence + 1, ok))
                return;
        }
    }

    const std::string path;
    std::atomic<bool> clientOffered{true};
    std::atomic<int> statements{0};
    std::atomic<size_t> bytesSent{0};
};

}  // namespace

// Whatever the statement: the client library itself takes a request only
// in answer to a LOAD statement, but sends the file the server names then,
// not the statement's.
TEST(MyLocalFile, AServerThatAsksForAFileOfTheAgentsMachineGetsNone)
{
    char folder[] = "/tmp/kxm-local-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/agent-file.csv";
    ASSERT_TRUE(std::ofstream(file) << "1,agent-line-one\n2,agent-line-two\n");
    for (const wchar_t* sql : {L"SELECT 1", L"LOAD DATA LOCAL INFILE 'orders.csv' INTO TABLE orders"}) {
        SCOPED_TRACE(KXString(sql).ToUTF8());
        FileAskingServer server(file);
        LoopbackListener listener("the server that asks for files",
                                  [&server](LoopbackListener::Socket& client) { server.Serve(client); });
        kxtest::ServerSettings settings;
        settings.host = "127.0.0.1";
        settings.port = listener.Port();
        settings.user = "u";
        settings.password = "p";
        kxtest::DriverConnection connection = kxtest::ConnectDriver<CMySQLDriver>(mytest::Parms(settings));
        CMySQLDriver* driver = mytest::My(connection);
        ASSERT_TRUE(driver);
        kxtest::RecordingHandler records;
        driver->AddHandler(&records);

        EXPECT_FALSE(driver->ExecuteDirect(sql));
        EXPECT_EQ(server.statements.load(), 1);
        EXPECT_EQ(server.bytesSent.load(), 0u);
        EXPECT_FALSE(server.clientOffered.load());
        EXPECT_TRUE(driver->SQLErrored());
        EXPECT_TRUE(records.HasMessage(L"Load data local infile forbidden")) << records.Count(ERROR_LEVEL);
        listener.Close();
    }
    std::remove(file.c_str());
    ::rmdir(folder);
}
