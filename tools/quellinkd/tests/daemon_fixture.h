// A quellinkd server on a thread of the test program, on 127.0.0.1 and a
// free port, and raw loopback clients that can misbehave on purpose.
#ifndef QUELLINKD_TESTS_DAEMON_FIXTURE_H
#define QUELLINKD_TESTS_DAEMON_FIXTURE_H

#include "server.h"

#include "wire/remote_protocol.h"
#include "wire_testing/stream.h"

#include "quellink_testing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quellinkd::testing {

using wire_testing::Bytes;

inline Bytes frame(const Bytes& payload) { return wire_testing::framed(payload); }

// One TCP client from 127.0.0.<from> (source address bound, so --allow can
// be tried on loopback alone).
class Client {
public:
    Client(uint16_t port, int from = 1) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(from));
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(0x7F000001u);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
        // A daemon that never answers fails the test instead of hanging it.
        const timeval limit{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return connected_; }
    bool send(const Bytes& bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }
    // Ends the connection at once with a reset, like a killed process.
    void kill() {
        const linger hard{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd_);
        fd_ = -1;
    }
    void shutdownSending() { ::shutdown(fd_, SHUT_WR); }
    bool request(const quellink::remote::Writer& w) { return send(frame(w.bytes())); }
    // One reply payload, or nothing when the daemon closed the connection.
    bool receive(Bytes& payload) { return wire_testing::readFrame(fd_, payload, quellink::remote::kMaxMessage); }
    // True when the daemon closes the connection; `messages` gets the
    // payloads it sent before.
    bool closedByDaemon(std::vector<Bytes>* messages = nullptr) {
        Bytes payload;
        while (receive(payload))
            if (messages) messages->push_back(payload);
        uint8_t byte;
        const ssize_t n = ::recv(fd_, &byte, 1, 0);
        return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));  // else still open
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

class Daemon : public ::testing::Test {
protected:
    void start(ServerConfig config = {}, quellink::remote::AccessToken token = {}) {
        quellink::testing::resetForTest();
        quellink::testing::resetDeviceForTest();
        config.port = 0;
        server_ = std::make_unique<Server>(
            config,
            [this](const std::string& line) {
                std::lock_guard<std::mutex> guard(mutex_);
                log_ += line + "\n";
                logged_.notify_all();
            },
            std::move(token));
        std::string error;
        ASSERT_TRUE(server_->listen(error)) << error;
        thread_ = std::thread([this] { server_->run(); });
    }
    void TearDown() override {
        if (server_ && thread_.joinable()) server_->stop();
        if (thread_.joinable()) thread_.join();
        quellink::testing::resetForTest();
        quellink::testing::resetDeviceForTest();
    }
    std::string log() {
        std::lock_guard<std::mutex> guard(mutex_);
        return log_;
    }
    // Until the daemon has logged `text` (at most 20 s).
    bool waitForLog(const std::string& text) {
        std::unique_lock<std::mutex> guard(mutex_);
        return logged_.wait_for(guard, std::chrono::seconds(20), [&] { return log_.find(text) != std::string::npos; });
    }
    uint16_t port() const { return server_->port(); }

    // A well-behaved client: it waits for its turn, writes two words and
    // reads them back.
    void expectServing(int from = 1) {
        using namespace quellink::remote;
        Client client(port(), from);
        ASSERT_TRUE(client.connected());
        HelloRequest hello;
        hello.waitMs = 20000;
        ASSERT_TRUE(client.request(helloRequest(hello)));
        Bytes reply;
        ASSERT_TRUE(client.receive(reply)) << log();
        ASSERT_GE(reply.size(), 2u);
        ASSERT_EQ(reply[1], 0) << "status Ok\n" << log();
        const uint16_t words[2] = {0xC0DE, static_cast<uint16_t>(++served_)};
        ASSERT_TRUE(client.request(request(Op::WriteBlock).u16(0x7000).u16(2).u8(1).words(words, 2)));
        ASSERT_TRUE(client.receive(reply));
        EXPECT_EQ(reply, (Bytes{kProtocolVersion, 0}));
        ASSERT_TRUE(client.request(request(Op::ReadBlock).u16(0x7000).u16(2).u8(0)));
        ASSERT_TRUE(client.receive(reply));
        EXPECT_EQ(reply, (Bytes{kProtocolVersion, 0, 0xDE, 0xC0, static_cast<uint8_t>(served_),
                                static_cast<uint8_t>(served_ >> 8)}));
    }

    // Stops the server and waits for it (the log is then complete).
    void stopServer() {
        server_->stop();
        thread_.join();
    }

    std::unique_ptr<Server> server_;
    std::thread thread_;
    int served_ = 0;
    std::mutex mutex_;
    std::condition_variable logged_;
    std::string log_;
};

} // namespace quellinkd::testing

#endif
