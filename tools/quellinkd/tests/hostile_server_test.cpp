// The REMOTE transport against servers that misbehave on purpose, on
// loopback: each case says what the server does on each connection, the
// step at which the client fails and the text it gives.  A well-behaved
// server then serves the same client correct data.
#include "quellink.h"
#include "quellink_testing.h"

#include "wire/remote_protocol.h"
#include "wire_testing/stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quellink::remote;
using wire_testing::Bytes;

// The pointer starts as null and is tested before use, because building a std::string from a null
// pointer is undefined behaviour.
std::string lastError() {
    const char* text = nullptr;
    quell_get_last_error(0, &text);
    return text ? text : "(null)";
}

using wire_testing::framed;

// The next request, or nothing when the client left.
Bytes readFrame(int fd) {
    // An empty result stands for every failed read, the receive timeout included, and the loops
    // below end on it. A frame with an empty payload would look the same.
    Bytes payload;
    if (!wire_testing::readFrame(fd, payload, kMaxMessage)) return {};
    return payload;
}

// MSG_NOSIGNAL matters because the client may already have hung up: without it the write could
// raise SIGPIPE and end the whole test program.
void sendAll(int fd, const Bytes& bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// One accepted connection as a case's server sees it.
struct Peer {
    // Owned by the FakeServer thread, which closes it once the handler returns. A handler
    // therefore ends the connection by returning and must not close it itself.
    int fd;
    std::function<void()> acted;  // the misbehaviour is done: the client may go on
};
using Handler = void (*)(Peer&);

// Builds the payload only; callers add the frame. The instance number tells one daemon run from
// another: a client that reconnects and finds 8 where it had 7 reports a restart instead of
// carrying on.
Bytes hello(uint64_t instance, uint8_t version = kProtocolVersion) {
    HelloReply reply;
    reply.serverName = "fake";
    reply.instanceId = instance;
    return helloReply(reply, version).bytes();
}

// Four payload bytes: version, status and the two bytes of the word.
Bytes wordReply(uint16_t word, uint8_t version = kProtocolVersion) {
    return reply(Status::Ok, version).u16(word).bytes();
}

// Does not signal that the client may go on. A handler that uses it alone and returns gives that
// signal only through the close, so the first read of the test starts after the connection has
// ended.
void answerHello(Peer& peer, uint64_t instance = 7) {
    readFrame(peer.fd);
    sendAll(peer.fd, framed(hello(instance)));
}

// The hello answered, the client may go on: the misbehaviour answers a read.
void answerHelloAndGoOn(Peer& peer) {
    // The reply goes out before the signal, so the test's first read cannot start ahead of the
    // hello.
    answerHello(peer);
    peer.acted();
}

// Keeps the connection open until the client leaves or the receive timeout strikes. Returning at
// once would close it, and the client might then report the close instead of the bad reply under
// test.
void untilHangUp(Peer& peer) {
    while (!readFrame(peer.fd).empty()) {}
}

// Reads the hello and refuses it as a daemon of `kVersion` refuses a newer
// version's, in its own version, then closes.
template <uint8_t kVersion>
void refuseAsAnOlderDaemon(Peer& peer) {
    // The hello is read but not examined. With kVersion 2 the text says that version 3 is not
    // served and that versions 1 to 2 are.
    readFrame(peer.fd);
    sendAll(peer.fd, framed(reply(Status::Refused, kVersion)
                                .text("protocol version " + std::to_string(kVersion + 1) +
                                      " is not served (this quellinkd speaks versions 1 to " +
                                      std::to_string(kVersion) + ")")
                                .bytes()));
}

// Answers every request after the hello with the word 0x1111.
void wellBehaved(Peer& peer) {
    // Uses the default instance 7, the same as the first connection in the cases that reconnect,
    // so the client sees the same daemon again and can repeat its read.
    answerHelloAndGoOn(peer);
    for (Bytes request = readFrame(peer.fd); !request.empty(); request = readFrame(peer.fd))
        sendAll(peer.fd, framed(wordReply(0x1111)));
}

// A server on 127.0.0.1 and a free port that runs one handler per
// connection, in order, on its own thread.
class FakeServer {
public:
    // The socket listens and port_ is filled in before the thread starts, so settings() is valid
    // as soon as the object exists, and a client may connect before accept is reached. The thread
    // keeps a pointer to this object, which must stay in place until the join.
    explicit FakeServer(std::vector<Handler> handlers) : handlers_(std::move(handlers)) {
        listener_ = wire_testing::listenOnLoopback(0x7F000001u, 0, 4, port_);
        thread_ = std::thread([this] {
            for (Handler handler : handlers_) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                // Reached when the destructor shuts the listener down while handlers are still
                // waiting for a connection, for instance when the client never came back.
                if (fd < 0) return;
                // A client that never comes back fails the case, not hangs it.
                const timeval limit{20, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                Peer peer{fd, [this] { act(); }};
                handler(peer);
                ::close(fd);
                act();  // a connection closed is the misbehaviour of the rest
            }
        });
    }
    ~FakeServer() {
        ::shutdown(listener_, SHUT_RDWR);
        // The shutdown before wakes a blocked accept, and the descriptor is closed only after the
        // join, so the thread cannot use a number that has been reused. A handler still talking to
        // a client is not woken by this, which is why the tests call quell_close() before the
        // server goes out of scope.
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    std::string settings() const {
        return "SPITRANS=REMOTE SPIREMOTEIP=127.0.0.1 SPIREMOTEPORT=" + std::to_string(port_);
    }
    // Until the first connection's misbehaviour is under way (at most 20 s).
    bool waitForAct() { return acted_.wait_for(std::chrono::seconds(20)) == std::future_status::ready; }

private:
    // A promise can be fulfilled once and throws on a second attempt, yet this runs at least once
    // per connection served. The flag needs no lock because only the server thread calls this.
    void act() {
        if (!actedOnce_) acts_.set_value();
        actedOnce_ = true;
    }
    std::vector<Handler> handlers_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::promise<void> acts_;
    // Must stay declared after acts_, since members are initialized in order of declaration.
    std::shared_future<void> acted_ = acts_.get_future().share();
    bool actedOnce_ = false;
    std::thread thread_;
};

struct HostileServerCase {
    const char* name;
    std::vector<Handler> connections;  // what the server does on each connection
    // A step fails when the client call returns an error. The error text is checked for -1 as
    // well, where "No error" is expected.
    int failingStep;                   // 0 the open, 1 the first read, 2 the second; -1 none fails
    const char* error;                 // part of the last error
};

class HostileServer : public ::testing::TestWithParam<HostileServerCase> {
protected:
    // The client library keeps state for the whole process, so it is reset before and after each
    // case.
    void SetUp() override { quellink::testing::resetForTest(); }
    void TearDown() override {
        quell_close();
        quellink::testing::resetForTest();
    }
};

TEST_P(HostileServer, IsRefusedWithATextAndNeverTakenForData) {
    const HostileServerCase& c = GetParam();
    {
        // The inner block ends the misbehaving server before the good one starts; the library
        // stays as it is in between, which shows that the same client recovers without a reset.
        FakeServer server(c.connections);
        const bool opened = quell_open(server.settings().c_str(), 1, -1) != 0;
        // Starts at -1 after a good open, which also lets the loop below run; a failed open is
        // step 0 and skips the reads.
        int failedAt = opened ? -1 : 0;
        if (opened) {
            // Without this wait, timing would decide whether the first read met a notice or a
            // close that the server was still about to send.
            ASSERT_TRUE(server.waitForAct());
            // Two reads are needed because a surplus reply does no harm to the read it follows; it
            // shows only when the next one begins.
            for (int step = 1; step <= 2 && failedAt < 0; ++step) {
                uint16_t word = 0;
                if (quell_read(0x10, &word) != 0) {
                    failedAt = step;
                } else {
                    EXPECT_EQ(word, 0x1111) << "step " << step << ": only the answer to this read is taken";
                }
            }
        }
        EXPECT_EQ(failedAt, c.failingStep) << lastError();
        EXPECT_NE(lastError().find(c.error), std::string::npos) << lastError();
        // Ends the connection first: a handler in untilHangUp returns on this, and the server's
        // destructor waits for that handler.
        quell_close();
    }
    FakeServer good({wellBehaved});
    ASSERT_NE(quell_open(good.settings().c_str(), 1, -1), 0) << lastError();
    uint16_t word = 0;
    ASSERT_EQ(quell_read(0x10, &word), 0) << lastError();
    EXPECT_EQ(word, 0x1111);
    quell_close();  // the server's connection ends before the server
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileServer,
    ::testing::Values(
        HostileServerCase{"stale_extra_reply",
                          {[](Peer& p) {
                              answerHelloAndGoOn(p);
                              readFrame(p.fd);
                              // Both replies leave in one send, so the second is already waiting
                              // when the client makes its next request. It makes up the 8 bytes in
                              // the error: 4 of frame length and 4 of payload. Its word 0x2222
                              // must never be returned as data.
                              Bytes two = framed(wordReply(0x1111));
                              const Bytes extra = framed(wordReply(0x2222));
                              two.insert(two.end(), extra.begin(), extra.end());
                              sendAll(p.fd, two);
                              untilHangUp(p);
                          }},
                          2,
                          "reply stream out of step (netspan error 1289: Reply stream out of step: 8 unread bytes were "
                          "waiting before the request (connection closed))"},
        HostileServerCase{"hello_with_a_byte_after",
                          {[](Peer& p) {
                              readFrame(p.fd);
                              Bytes bytes = hello(7);
                              // The frame length counts the added byte, so the framing is correct
                              // and only the decoding of the hello can notice what is left over.
                              bytes.push_back(0);
                              sendAll(p.fd, framed(bytes));
                          }},
                          0,
                          "did not answer as quellinkd: hello reply of 16 bytes does not decode"},
        HostileServerCase{"hello_in_version_1",
                          {[](Peer& p) {
                              readFrame(p.fd);
                              // The status is Ok, so the version byte alone has to make the client
                              // refuse.
                              sendAll(p.fd, framed(reply(Status::Ok, 1).text("fake").bytes()));
                          }},
                          0,
                          "quellinkd answered in protocol version 1, this connection speaks version 3"},
        HostileServerCase{"version_1_daemon_refuses_the_hello",
                          {refuseAsAnOlderDaemon<1>},
                          0,
                          "(it speaks protocol version 1, this library versions 2 to 3: use a newer quellinkd)"},
        // A daemon of version 2 refuses the hello of version 3 and closes;
        // the client comes back in version 2 and is served in it.
        HostileServerCase{"version_2_daemon_is_spoken_to_in_its_version",
                          {refuseAsAnOlderDaemon<2>,
                           [](Peer& p) {
                               const Bytes first = readFrame(p.fd);
                               // The first payload byte is the version. A client that came back
                               // still speaking 3 would get no answer, and the open would fail.
                               if (first.empty() || first[0] != 2) return;
                               sendAll(p.fd, framed(hello(7, 2)));
                               p.acted();
                               // Each later request must carry version 2 as well; one in another
                               // version ends the loop and closes the connection.
                               for (Bytes request = readFrame(p.fd); !request.empty() && request[0] == 2;
                                    request = readFrame(p.fd))
                                   sendAll(p.fd, framed(wordReply(0x1111, 2)));
                           }},
                          -1,
                          "No error"},
        HostileServerCase{"read_reply_too_short",
                          {[](Peer& p) {
                              answerHelloAndGoOn(p);
                              readFrame(p.fd);
                              // One data byte where a word needs two. The count in the error
                              // leaves out the version and status bytes.
                              sendAll(p.fd, framed(reply(Status::Ok).u8(0x11).bytes()));
                              untilHangUp(p);
                          }},
                          1,
                          "read reply of 1 bytes for 1 words"},
        HostileServerCase{"unknown_status",
                          {[](Peer& p) {
                              answerHelloAndGoOn(p);
                              readFrame(p.fd);
                              // Written by hand because 9 is a status the client does not know.
                              sendAll(p.fd, framed({kProtocolVersion, 9}));
                              untilHangUp(p);
                          }},
                          1,
                          "reply status 9 unknown"},
        HostileServerCase{"reply_beyond_the_buffer",
                          {[](Peer& p) {
                              answerHelloAndGoOn(p);
                              readFrame(p.fd);
                              // Sent without framed(), which would write the true length. With the
                              // high byte first, the length bytes 00 00 80 01 say 32769, one more
                              // than the buffer holds. Only two payload bytes follow, so the
                              // client must refuse on the length alone and not wait for the rest.
                              sendAll(p.fd, {0, 0, 0x80, 0x01, 2, 0});
                              untilHangUp(p);
                          }},
                          1,
                          "exceeds the 32768-byte buffer"},
        HostileServerCase{"closed_without_a_word_then_the_same_instance",
                          {[](Peer& p) { answerHello(p); }, wellBehaved},
                          -1,
                          "No error"},
        HostileServerCase{"closing_notice_crossing_the_request",
                          {[](Peer& p) {
                               answerHelloAndGoOn(p);
                               // The request is taken in before the notice goes out, so the client
                               // finds a notice where it expects its answer. It has to connect
                               // again and repeat the read, which the second handler serves.
                               readFrame(p.fd);
                               sendAll(p.fd, framed(reply(Status::Closing).text("quellinkd is stopping").bytes()));
                           },
                           wellBehaved},
                          -1,
                          "No error"},
        HostileServerCase{"closed_then_restarted",
                          {[](Peer& p) { answerHello(p, 7); }, [](Peer& p) { answerHello(p, 8); }},
                          1,
                          "closed the connection (without saying why: killed, or the network broke); quellinkd was "
                          "restarted since, so its DUT started afresh"},
        HostileServerCase{
            "idle_notice_then_busy",
            {[](Peer& p) {
                 // Plain answerHello holds the signal back until the connection is closed, so both
                 // the notice and the close come before the first read.
                 answerHello(p);
                 sendAll(p.fd, framed(reply(Status::Closing).text("idle for more than 60000 ms").bytes()));
             },
             [](Peer& p) {
                 // The new hello is refused, so the read fails, and its error must give both the
                 // reason for the first close and the failure to connect again.
                 readFrame(p.fd);
                 sendAll(p.fd, framed(reply(Status::Refused).text("busy: serving 127.0.0.9 since 10:00:00").bytes()));
             }},
            1,
            "closed the connection (idle for more than 60000 ms); connecting again failed: quellinkd at "
            "SPIREMOTEIP=127.0.0.1 port"}),
    [](const ::testing::TestParamInfo<HostileServerCase>& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
