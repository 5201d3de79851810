// The plug-in against in-test TCP peers on loopback.  Each peer listens on a
// free port of its own 127.0.0.x address (SPIREMOTEPORT reaches it), so the
// cases can run side by side; one case checks the default port 10122.
#include "netspan.h"
#include "netspan_internal.h"
#include "wire_testing/stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns a copy, because the plug-in formats the next failure into the same buffer. A success
// changes neither text nor code, so the result belongs to the latest failure, which may be older
// than the latest call.
std::string lastError(int* code = nullptr) {
    const char* text = nullptr;
    const int c = spifns_get_last_error(0, &text);
    if (code) *code = c;
    return text ? text : "(null)";
}

// Blocks without a time limit until the bytes are there, and returns fewer when the other side
// hangs up or the socket fails. The cases rely on that: an empty result tells them that the
// plug-in closed the connection without sending.
Bytes readExactly(int fd, size_t size) {
    Bytes bytes(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, bytes.data() + got, size - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// MSG_NOSIGNAL turns a send to a closed connection into a failed assertion instead of a SIGPIPE
// that ends the whole test process. The assertion leaves this helper alone, so the calling handler
// carries on.
void sendBytes(int fd, const Bytes& bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }

// The announced length is separate from the payload so that a peer can promise more than it sends:
// payload {1, 2} announced as 10 becomes 0, 0, 0, 10, 1, 2. The shifts 24, 16, 8 and 0 put the
// high byte first.
Bytes frame(const Bytes& payload, uint32_t announced) {
    Bytes out(4 + payload.size());
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(announced >> (24 - 8 * i));
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

Bytes frame(const Bytes& payload) {
    return frame(payload, static_cast<uint32_t>(payload.size()));
}

// Until the plug-in has sent the next request (or hung up): the peer's
// extra bytes are then certainly there before the plug-in's next check.
void waitForHangUp(int fd) {
    readExactly(fd, 1);
}

// Answers one 1-byte request with the 1-byte reply `byte`.
auto answering(uint8_t byte) {
    // The byte is captured by value because the handler runs after this function has returned. It
    // reads 5 bytes, the 4-byte length and one payload byte, and when it returns the peer closes
    // the connection behind the reply.
    return [byte](int fd) {
        readExactly(fd, 5);
        sendBytes(fd, frame({byte}));
    };
}

// A TCP peer on 127.0.0.<host> (a free port, or `port`) that accepts
// connections and runs `serve` on each, in order, on its own thread.
class Peer {
public:
    Peer(int host, std::vector<std::function<void(int)>> serve, uint16_t port = 0, int backlog = 4)
        : serve_(std::move(serve)) {
        // Listening begins here, before the thread exists, so a test may connect as soon as the
        // constructor returns; the kernel queues the connection until accept takes it. Host 13
        // gives 0x7F00000D, which is 127.0.0.13.
        listener_ = wire_testing::listenOnLoopback(0x7F000000u | static_cast<uint32_t>(host), port, backlog, port_);
        bound_ = listener_ >= 0;
        if (bound_ && !serve_.empty())
            thread_ = std::thread([this] {
                // One connection is served at a time: the next is accepted after the handler
                // before it has returned. A handler that waits for the hang-up therefore keeps a
                // later connection in the queue until the plug-in closes the earlier one.
                for (auto& handler : serve_) {
                    const int fd = ::accept(listener_, nullptr, nullptr);
                    if (fd < 0) return;
                    handler(fd);
                    ::close(fd);
                }
            });
    }
    // The join waits until every handler has run, so a test has to make one connection per handler
    // and let each handler end. A peer local to a test body is destroyed before TearDown resets
    // the plug-in, so a handler waiting for a hang-up needs the connection closed within the body.
    ~Peer() {
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    bool bound() const { return bound_; }
    uint16_t port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }
    // For tests that read what a handler stored: after the join the peer's thread can no longer
    // write it. The destructor then finds nothing left to join.
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    // The thread walks this list and uses the listener through the captured this, so both have to
    // outlive it; the destructor joins before it closes or destroys them.
    std::vector<std::function<void(int)>> serve_;
    int listener_ = -1;
    bool bound_ = false;
    uint16_t port_ = 0;
    std::thread thread_;
};

// The plug-in keeps its connection, settings and last error once per process. Resetting on both
// sides of a case keeps a port, a short time-out or an open socket from reaching the next one.
class Netspan : public ::testing::Test {
protected:
    void SetUp() override { netspan::resetForTest(); }
    void TearDown() override { netspan::resetForTest(); }

    // Connects to the port that is set at the moment, the default one after a reset. The
    // lower-case name also exercises the matching of variable names in any case.
    static int connect(const char* address) {
        const spifns_sequence_item item{SPIFNS_SET_VARIABLE, "spiremoteip", address};
        return spifns_sequence(&item, 1);
    }
    static int connect(const char* address, const Peer& peer) {
        const std::string port = peer.portText();
        // The port has to come first: the address item connects at once with the port known by
        // then and ends the walk, so a port item after it would not be applied.
        const spifns_sequence_item items[2] = {{SPIFNS_SET_VARIABLE, "SpiRemotePort", port.c_str()},
                                               {SPIFNS_SET_VARIABLE, "SPIREMOTEIP", address}};
        return spifns_sequence(items, 2);
    }
    // A command that fails for want of a connection leaves reply and replyLength as they were, so
    // after such a failure they still describe an earlier reply. One that fails on waiting bytes
    // does set both.
    int command(const Bytes& request) {
        return spifns_remote_cmd(request.data(), static_cast<uint32_t>(request.size()), &reply, &replyLength);
    }
    // Copies the bytes out of the plug-in's own buffer, which the next command may overwrite.
    // Before the first reply the null pointer and length 0 give an empty vector.
    Bytes replyBytes() const { return Bytes(reply, reply + replyLength); }
    const uint8_t* reply = nullptr;
    uint32_t replyLength = 0;
};

struct AddressCase {
    const char* name;
    const char* text;
    bool parses;
    // Compared when the text parses; rows that fail leave it empty.
    std::array<uint8_t, 4> bytes;
};

class AddressParsing : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressParsing, ReadsFourNumbersWithAnySeparator) {
    // Starting from nines shows that an expected 0 was really written by the parser and was not
    // there beforehand.
    std::array<uint8_t, 4> bytes{9, 9, 9, 9};
    ASSERT_EQ(netspan::parseAddress(GetParam().text, bytes), GetParam().parses) << GetParam().text;
    if (GetParam().parses) {
        EXPECT_EQ(bytes, GetParam().bytes);
    }
}

// 383 is 256 + 127, so its low 8 bits are 127. 4294967423 is 2^32 + 127 and wraps to 127 while the
// digits are added up. In "a.b.c.d" each character that is no digit counts as an empty number's
// separator, so the four zeros come from "a.b." alone.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressParsing,
    ::testing::Values(AddressCase{"dotted", "127.0.0.1", true, {127, 0, 0, 1}},
                      AddressCase{"three_numbers", "10.0.0", false, {}},
                      AddressCase{"trailing_dot_reads_zero", "127.0.0.", true, {127, 0, 0, 0}},
                      AddressCase{"low_eight_bits", "383.0.0.7", true, {127, 0, 0, 7}},
                      AddressCase{"commas", "127,0,0,8", true, {127, 0, 0, 8}},
                      AddressCase{"number_past_32_bits", "4294967423.0.0.9", true, {127, 0, 0, 9}},
                      AddressCase{"non_numeric_parts_read_zero", "a.b.c.d", true, {0, 0, 0, 0}},
                      AddressCase{"extra_numbers_ignored", "127.0.0.10.5", true, {127, 0, 0, 10}},
                      AddressCase{"empty", "", false, {}}, AddressCase{"null", nullptr, false, {}}),
    [](const ::testing::TestParamInfo<AddressCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(HostNames, AreTextsWithALetter) {
    // "a.b.c.d" would also parse as four zeros, but connecting asks namesHost first, so such a
    // text goes to the look-up. One letter anywhere is enough, as in "10.0.0.x".
    for (const char* name : {"localhost", "bench-3.lab", "a.b.c.d", "10.0.0.x"})
        EXPECT_TRUE(netspan::namesHost(name)) << name;
    for (const char* numbers : {"127.0.0.1", "10,1,2,3", "10.0.0.", "", "1-2-3-4"})
        EXPECT_FALSE(netspan::namesHost(numbers)) << numbers;
    EXPECT_FALSE(netspan::namesHost(nullptr));
}

TEST_F(Netspan, UnparsableAddressNamesTheTextAndLeavesNoConnection) {
    EXPECT_EQ(connect("10.0.0"), 1);
    int code = 0;
    EXPECT_EQ(lastError(&code), "Couldn't parse IP address (10.0.0)");
    EXPECT_EQ(code, NETSPAN_BAD_ADDRESS);
    // The command shows that the refused address opened nothing. Its failure also replaces the
    // address error, which is why that one is checked before.
    EXPECT_EQ(command({1}), 1);
    lastError(&code);
    EXPECT_EQ(code, NETSPAN_NOT_CONNECTED);
    // A name with characters no host name has is refused before any look-up.
    EXPECT_EQ(connect("bench_3!"), 1);
    EXPECT_EQ(lastError(&code),
              "Couldn't resolve host name (bench_3!): not a host name (letters, digits, '-' and '.')");
    EXPECT_EQ(code, NETSPAN_BAD_ADDRESS);
}

TEST_F(Netspan, CommandBeforeConnectFails) {
    int code = 0;
    EXPECT_EQ(lastError(&code), "No error");
    EXPECT_EQ(code, NETSPAN_NO_ERROR);
    EXPECT_EQ(command({1, 2}), 1);
    EXPECT_EQ(lastError(&code), "No connection to remote machine made yet");
    EXPECT_EQ(code, NETSPAN_NOT_CONNECTED);
    // Reconnecting depends on a remembered address, which the reset in SetUp forgets, so
    // connections made by earlier cases do not matter here.
    EXPECT_EQ(spifns_reconnect(), 1) << "no connection to make again";
    EXPECT_EQ(lastError(&code), "No connection to remote machine made yet");
}

TEST_F(Netspan, DefaultPortIs10122AndTheRequestIsFramedAndTheReplyHandedBackUnchanged) {
    Bytes seen;
    Peer peer(2, {[&](int fd) {
                  // Nine bytes are the 4-byte length and the five payload bytes. The handler
                  // stores them before it replies, so they are in place once the command has
                  // returned.
                  seen = readExactly(fd, 9);
                  sendBytes(fd, frame({0xAA, 0xBB, 0xCC}));
                  // An empty request is its length field alone, four zero bytes; waiting for a
                  // fifth would block both sides until the reply time-out.
                  const Bytes second = readExactly(fd, 4);
                  sendBytes(fd, frame({}));  // a zero-length reply
              }},
              NETSPAN_PORT);
    // The default port is fixed, so another process may hold it; that says nothing about the
    // plug-in, and the case is skipped instead of failed.
    if (!peer.bound()) GTEST_SKIP() << "127.0.0.2:10122 is taken on this machine";
    ASSERT_EQ(connect("127.0.0.2"), 0) << lastError();
    ASSERT_EQ(command({1, 2, 3, 4, 5}), 0) << lastError();
    EXPECT_EQ(seen, (Bytes{0, 0, 0, 5, 1, 2, 3, 4, 5}));
    EXPECT_EQ(replyBytes(), (Bytes{0xAA, 0xBB, 0xCC}));
    // A null request is accepted because its length is 0; with a greater length it would be
    // refused before anything is sent.
    ASSERT_EQ(spifns_remote_cmd(nullptr, 0, &reply, &replyLength), 0) << lastError();
    EXPECT_EQ(replyLength, 0u);
}

TEST_F(Netspan, HostNamesAreLookedUpOnce) {
    // Host 1 and not an address of its own, because "localhost" normally resolves to 127.0.0.1.
    Peer peer(1, {answering(4)});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("localhost", peer), 0) << lastError();
    ASSERT_EQ(command({7}), 0) << lastError();
    EXPECT_EQ(replyBytes(), (Bytes{4}));
}

TEST_F(Netspan, PeerClosingMidReplyFails) {
    Peer peer(3, {[](int fd) {
        readExactly(fd, 5);
        // Ten bytes are announced and two sent, then the handler returns and the peer closes. The
        // plug-in meets the end of the stream with eight bytes outstanding and reports a broken
        // connection at once, without waiting for the time-out.
        sendBytes(fd, frame({1, 2}, 10));
    }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.3", peer), 0) << lastError();
    EXPECT_EQ(command({7}), 1);
    int code = 0;
    EXPECT_EQ(lastError(&code), "Unable to receive data");
    EXPECT_EQ(code, NETSPAN_RECEIVE_FAILED);
}

TEST_F(Netspan, OverlongReplyIsRefusedAndTheConnectionClosed) {
    Peer peer(4, {[](int fd) {
        readExactly(fd, 5);
        // The length field alone, one past the buffer, causes the refusal. The three payload bytes
        // stay unread, so the stream could not be used for another reply, and the second command
        // below checks that the connection is gone.
        sendBytes(fd, frame({1, 2, 3}, NETSPAN_REPLY_CAPACITY + 1));
        waitForHangUp(fd);
    }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.4", peer), 0) << lastError();
    EXPECT_EQ(command({7}), 1);
    int code = 0;
    EXPECT_NE(lastError(&code).find("exceeds the 32768-byte buffer"), std::string::npos) << lastError();
    EXPECT_EQ(code, NETSPAN_RECEIVE_FAILED);
    EXPECT_EQ(command({7}), 1);
    lastError(&code);
    EXPECT_EQ(code, NETSPAN_NOT_CONNECTED);
}

TEST_F(Netspan, SilentPeerTimesOutAndTheConnectionIsClosed) {
    // Set before connecting, because the connection takes its limit for blocking sends from this
    // value as well.
    netspan::setReplyTimeoutMs(30);
    Peer peer(5, {[](int fd) {
        readExactly(fd, 7); // the request (6 bytes), then waits for the hang-up
    }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.5", peer), 0) << lastError();
    EXPECT_EQ(command({7, 8}), 1);
    int code = 0;
    EXPECT_NE(lastError(&code).find("no reply within 30 ms"), std::string::npos) << lastError();
    EXPECT_EQ(code, NETSPAN_RECEIVE_FAILED);
    EXPECT_EQ(command({7}), 1);
    lastError(&code);
    EXPECT_EQ(code, NETSPAN_NOT_CONNECTED);
}

TEST_F(Netspan, FirstReplyOfAConnectionMayTakeTheWaitLonger) {
    // No time at all for a reply, but the wait for the first one.
    netspan::setReplyTimeoutMs(0);
    Peer peer(5, {[](int fd) {
                  readExactly(fd, 5);
                  sendBytes(fd, frame({1}));
                  readExactly(fd, 5);
                  sendBytes(fd, frame({2}));
                  waitForHangUp(fd);
              }});
    ASSERT_TRUE(peer.bound());
    const std::string port = peer.portText();
    // The wait is in seconds, so the first reply may take 0 + 20000 ms. Both other settings have
    // to precede the address, which connects and ends the walk.
    const spifns_sequence_item items[3] = {{SPIFNS_SET_VARIABLE, "SPIREMOTEWAIT", "20"},
                                           {SPIFNS_SET_VARIABLE, "SPIREMOTEPORT", port.c_str()},
                                           {SPIFNS_SET_VARIABLE, "SPIREMOTEIP", "127.0.0.5"}};
    ASSERT_EQ(spifns_sequence(items, 3), 0) << lastError();
    ASSERT_EQ(command({7}), 0) << lastError();
    // With 0 ms allowed, the deadline has passed before the first poll, so the command fails even
    // if the reply has already arrived. The outcome does not depend on how fast the peer is.
    EXPECT_EQ(command({7}), 1) << "later replies have the reply time-out alone";
    EXPECT_NE(lastError().find("no reply within 0 ms"), std::string::npos) << lastError();
}

TEST_F(Netspan, ARequestMayAskForALongerReplyWait) {
    netspan::setReplyTimeoutMs(0);
    Peer peer(5, {[](int fd) {
                  readExactly(fd, 5);
                  sendBytes(fd, frame({1}));
                  waitForHangUp(fd);
              }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.5", peer), 0) << lastError();
    const uint8_t request[1] = {7};
    // 0 and 3600001 lie just outside the accepted range. They are refused before anything is sent,
    // so the peer still sees the next request as its first.
    for (const uint32_t outOfRange : {0u, NETSPAN_MAX_REPLY_MS + 1}) {
        EXPECT_EQ(spifns_remote_cmd_within(request, 1, outOfRange, &reply, &replyLength), 1);
        EXPECT_NE(lastError().find("1 to 3600000 accepted"), std::string::npos) << lastError();
    }
    ASSERT_EQ(spifns_remote_cmd_within(request, 1, 20000, &reply, &replyLength), 0) << lastError();
    EXPECT_EQ(replyBytes(), Bytes{1});
    // The 20000 ms belonged to that one call; this command goes back to the 0 ms set above and
    // fails without waiting.
    EXPECT_EQ(command({7}), 1) << "the next request has the usual wait";
    EXPECT_NE(lastError().find("no reply within 0 ms"), std::string::npos) << lastError();
}

TEST_F(Netspan, CloseThenCommandFailsAndLastErrorPersistsAfterSuccess) {
    Peer peer(6, {[](int fd) {
                      readExactly(fd, 5);
                      sendBytes(fd, frame({1}));
                      waitForHangUp(fd);
                  },
                  answering(2)});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.6", peer), 0) << lastError();
    ASSERT_EQ(command({7}), 0) << lastError();
    EXPECT_EQ(spifns_close(), 0);
    EXPECT_EQ(command({7}), 1);
    int code = 0;
    EXPECT_EQ(lastError(&code), "No connection to remote machine made yet");
    ASSERT_EQ(spifns_remote_ip(127, 0, 0, 0x106), 0) << lastError();
    ASSERT_EQ(command({7}), 0) << lastError();
    EXPECT_EQ(reply[0], 2);
    EXPECT_EQ(lastError(&code), "No connection to remote machine made yet") << "a success leaves the error alone";
    EXPECT_EQ(code, NETSPAN_NOT_CONNECTED);
}

TEST_F(Netspan, ConnectingAgainClosesTheEarlierSocket) {
    // The marker is replaced when the handler's read ends. An empty result can then mean just one
    // thing here, that the stream ended without a byte, while an untouched marker would show that
    // the handler had not run.
    Bytes afterSecondConnect = {0xFF};
    Peer peer(7, {[&](int fd) { afterSecondConnect = readExactly(fd, 1); }, [](int fd) { readExactly(fd, 1); }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.7", peer), 0) << lastError();
    ASSERT_EQ(connect("127.0.0.7", peer), 0) << lastError();
    // Ends the second handler's read; without it the join below would wait forever.
    spifns_close();
    peer.join();
    EXPECT_TRUE(afterSecondConnect.empty()) << "the first connection was hung up";
}

TEST_F(Netspan, ReconnectReachesTheSameAddressAndPortAgain) {
    Peer peer(7, {answering(1), answering(2)});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.7", peer), 0) << lastError();
    ASSERT_EQ(command({7}), 0) << lastError();
    // Another port set since applies to new addresses, not to the latest one.
    const spifns_sequence_item other{SPIFNS_SET_VARIABLE, "SPIREMOTEPORT", "1"};
    // A port item on its own changes the setting and leaves the open connection alone.
    ASSERT_EQ(spifns_sequence(&other, 1), 0);
    ASSERT_EQ(spifns_reconnect(), 0) << lastError();
    ASSERT_EQ(command({7}), 0) << lastError();
    // The 2 comes from the second handler, so a new connection was made, and it went to the peer's
    // port and not to port 1.
    EXPECT_EQ(replyBytes(), (Bytes{2}));
}

TEST_F(Netspan, RefusedConnectionAndPortsAndVariables) {
    // After the reset this uses the default port. A refusal has the short text without address or
    // reason; other connect failures name the peer.
    EXPECT_EQ(spifns_remote_ip(127, 0, 0, 11), 1) << "nothing listens on 127.0.0.11";
    int code = 0;
    EXPECT_EQ(lastError(&code), "Unable to connect");
    EXPECT_EQ(code, NETSPAN_CONNECT_FAILED);

    const spifns_variable* list = nullptr;
    uint32_t count = 0;
    spifns_getvarlist(&list, &count);
    ASSERT_EQ(count, 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"SPIREMOTEIP", "127.0.0.1"}, {"SPIREMOTEPORT", "10122"}, {"SPIREMOTETIMEOUT", "5"}, {"SPIREMOTEWAIT", "0"}};
    for (uint32_t i = 0; i < count; ++i) {
        // The expected side is a std::string, so the characters are compared and not the pointers.
        EXPECT_EQ(list[i].name, expected[i].first);
        EXPECT_EQ(list[i].default_value, expected[i].second);
        EXPECT_EQ(list[i].flags, 1u);
    }

    // The first item holds an address that does not parse, so acting on it despite its kind would
    // make the call fail. The second has the right kind but a name that matches no variable, which
    // counts as done.
    const spifns_sequence_item others[2] = {{1, "SPIREMOTEIP", "10.0.0"}, {SPIFNS_SET_VARIABLE, "SPIPORT", "3"}};
    EXPECT_EQ(spifns_sequence(others, 2), 0) << "items of other kinds or names are ignored";
}

struct BadSettingCase {
    const char* name;
    const char* variable;
    const char* value;
    const char* text;
};

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class BadSetting : public Netspan, public ::testing::WithParamInterface<BadSettingCase> {};

TEST_P(BadSetting, FailsWithTheAcceptedRangeAndConnectsNowhere) {
    // The bad value comes first and stops the walk, so the address behind it is not reached. An
    // attempt to connect would have left either success or a connect failure instead of the
    // setting error.
    const spifns_sequence_item items[2] = {{SPIFNS_SET_VARIABLE, GetParam().variable, GetParam().value},
                                           {SPIFNS_SET_VARIABLE, "SPIREMOTEIP", "127.0.0.1"}};
    EXPECT_EQ(spifns_sequence(items, 2), 1);
    int code = 0;
    EXPECT_EQ(lastError(&code), GetParam().text);
    EXPECT_EQ(code, NETSPAN_BAD_SETTING);
}

// A time-out of 0 is refused but a wait of 0 is the default, so the wait needs a negative value to
// fail. The lower-case port row shows that the message uses the variable's fixed spelling,
// whatever the caller wrote.
INSTANTIATE_TEST_SUITE_P(Table, BadSetting,
                         ::testing::Values(BadSettingCase{"port_zero", "SPIREMOTEPORT", "0",
                                                          "Bad setting SPIREMOTEPORT=0 (a port from 1 to 65535)"},
                                           BadSettingCase{"port_text", "spiremoteport", "http",
                                                          "Bad setting SPIREMOTEPORT=http (a port from 1 to 65535)"},
                                           BadSettingCase{"timeout_zero", "SPIREMOTETIMEOUT", "0",
                                                          "Bad setting SPIREMOTETIMEOUT=0 (seconds from 0.001 to 600)"},
                                           BadSettingCase{"wait_negative", "SPIREMOTEWAIT", "-1",
                                                          "Bad setting SPIREMOTEWAIT=-1 (seconds from 0 to 3600)"}),
                         [](const ::testing::TestParamInfo<BadSettingCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST_F(Netspan, ListenerThatNeverAcceptsTimesOutAtTheConnectTimeOut) {
    // A queue of length 0 holds one connection; the next is never answered.
    Peer peer(12, {}, 0, 0);
    ASSERT_TRUE(peer.bound());
    // Takes the one place in the queue. The peer has no handlers and so no thread that would
    // accept it, and the socket stays open to the end of the case to keep the place occupied.
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(peer.port());
    address.sin_addr.s_addr = htonl(0x7F00000Cu);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string port = peer.portText();
    // 0.05 s is 50 ms, which keeps the case short. It has to be set before the address item,
    // because the deadline is worked out when the connect starts.
    const spifns_sequence_item items[3] = {{SPIFNS_SET_VARIABLE, "SPIREMOTETIMEOUT", "0.05"},
                                           {SPIFNS_SET_VARIABLE, "SPIREMOTEPORT", port.c_str()},
                                           {SPIFNS_SET_VARIABLE, "SPIREMOTEIP", "127.0.0.12"}};
    EXPECT_EQ(spifns_sequence(items, 3), 1);
    int code = 0;
    EXPECT_EQ(lastError(&code), "Unable to connect (no answer from 127.0.0.12 port " + port +
                                    " within 0.05 s; SPIREMOTETIMEOUT sets the wait)");
    EXPECT_EQ(code, NETSPAN_CONNECT_FAILED);
    // A socket is recorded once its connect has succeeded, so after the time-out the plug-in
    // counts as not connected.
    EXPECT_EQ(command({7}), 1);
    lastError(&code);
    EXPECT_EQ(code, NETSPAN_NOT_CONNECTED);
    ::close(filler);
}

// Bytes waiting before a request answer no request: the request is not
// sent, the connection ends, and the caller gets the first whole message.
struct WaitingCase {
    const char* name;
    Bytes extra;     // sent after the first reply
    bool thenClose;  // and then the peer hangs up
    int code;
    // Handed over although the command fails, so a caller can still read a parting notice; empty
    // when no whole message was there.
    Bytes handed;  // the message handed to the caller
};

class BytesWaiting : public Netspan, public ::testing::WithParamInterface<WaitingCase> {};

TEST_P(BytesWaiting, BeforeARequestEndTheConnectionWithoutSendingIt) {
    Bytes secondRequest = {0xFF};
    // Orders the two threads: the second command may start once the extra bytes, and the end of
    // the stream where there is one, have been sent. Without it the check could run too early,
    // find nothing and send the request.
    std::promise<void> extraSent;
    Peer peer(13, {[&](int fd) {
                  readExactly(fd, 5);
                  // The first reply and the extra bytes go out in one send. The first command
                  // takes exactly its 4 + 1 bytes and leaves the rest in the socket for the next
                  // check to find.
                  Bytes both = frame({1});
                  both.insert(both.end(), GetParam().extra.begin(), GetParam().extra.end());
                  sendBytes(fd, both);
                  // Ends the sending direction alone. The peer can still receive afterwards, which
                  // it needs to do to tell whether the second request was sent.
                  if (GetParam().thenClose) {
                      ::shutdown(fd, SHUT_WR);
                  }
                  extraSent.set_value();
                  secondRequest = readExactly(fd, 1);
              }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.13", peer), 0) << lastError();
    ASSERT_EQ(command({7}), 0) << lastError();
    EXPECT_EQ(replyBytes(), (Bytes{1}));
    extraSent.get_future().wait();
    EXPECT_EQ(command({7}), 1) << "the request after the extra bytes fails";
    int code = 0;
    const std::string text = lastError(&code);
    EXPECT_EQ(code, GetParam().code) << text;
    EXPECT_EQ(replyBytes(), GetParam().handed);
    // The handler's last read ends when the plug-in closes the connection; after the join its
    // result can be compared.
    peer.join();
    EXPECT_TRUE(secondRequest.empty()) << "the request was not sent";
    EXPECT_EQ(command({7}), 1);
    lastError(&code);
    EXPECT_EQ(code, NETSPAN_NOT_CONNECTED);
}

// The code depends on whether the stream ended and whether the first whole message is all there
// was. A stale reply has 6 bytes, all one message, but no end. The part announces 8 bytes and has
// 1, so nothing is handed over. Two replies make 10 bytes, of which the first message covers 5, so
// even with the end they are out of step. The notice covers all 8 bytes and the silent close 0 of
// 0, so both count as closed by the peer.
INSTANTIATE_TEST_SUITE_P(
    Table, BytesWaiting,
    ::testing::Values(WaitingCase{"stale_reply", frame({9, 9}), false, NETSPAN_OUT_OF_STEP, {9, 9}},
                      WaitingCase{"part_of_a_reply", {0, 0, 0, 8, 1}, false, NETSPAN_OUT_OF_STEP, {}},
                      WaitingCase{"two_replies_then_close",
                                  [] {
                                      Bytes two = frame({5});
                                      const Bytes second = frame({6});
                                      two.insert(two.end(), second.begin(), second.end());
                                      return two;
                                  }(),
                                  true,
                                  NETSPAN_OUT_OF_STEP,
                                  {5}},
                      WaitingCase{
                          "parting_notice_then_close", frame({2, 3, 0, 0}), true, NETSPAN_CLOSED_BY_PEER, {2, 3, 0, 0}},
                      WaitingCase{"closed_without_a_word", {}, true, NETSPAN_CLOSED_BY_PEER, {}}),
    [](const ::testing::TestParamInfo<WaitingCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(Netspan, EnumerateWhileConnectedReportsTheOnePort) {
    Peer peer(8, {[](int fd) { readExactly(fd, 1); }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.8", peer), 0) << lastError();
    std::string seen;
    // A lambda without captures converts to the plain function pointer the interface takes, so
    // what it saw has to travel through the context pointer.
    auto callback = [](uint32_t port, const char* name, void* context) {
        *static_cast<std::string*>(context) = std::to_string(port) + ":" + name;
        return 42;
    };
    // While connected, the callback's own result is passed on, which the unusual 42 makes visible.
    // No trial connection is made, so the peer's single handler is enough.
    EXPECT_EQ(spifns_enumerate_ports(callback, &seen), 42);
    EXPECT_EQ(seen, "0:remote");
    // The peer's handler is still waiting for a byte. TearDown would close the connection too
    // late, after the peer's destructor has already begun to wait for that handler.
    spifns_close();
}

} // namespace
