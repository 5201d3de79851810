// The plug-in against an in-test TCP peer on loopback.  Each test listens on
// its own 127.0.0.x address (port 10122 is fixed), so the test cases can run
// side by side.
#include "netspan.h"
#include "netspan_internal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reading the error does not reset it, so a test may call this several times for one failure, for
// the code as well as for a message.
std::string lastError(int* code = nullptr) {
    const char* text = nullptr;
    const int c = spifns_get_last_error(0, &text);
    if (code) *code = c;
    return text ? text : "(null)";
}

// Returns fewer bytes than asked for when the other side hangs up or recv fails. Handlers use this
// by asking for one byte more than will come, which blocks them until the plug-in closes its
// socket.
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
// that would end the test process.
void sendBytes(int fd, const Bytes& bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }

// The announced length is separate from the payload so that a test can promise more than it sends.
// The high byte goes first: 32769 becomes 00 00 80 01.
Bytes frame(const Bytes& payload, uint32_t announced) {
    Bytes out(4 + payload.size());
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(announced >> (24 - 8 * i));
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

// A TCP peer on 127.0.0.<host>:10122 that accepts connections and runs
// `serve` on each, in order, on its own thread.
class Peer {
public:
    // The socket is already listening when the constructor returns, so a test can connect at once;
    // the kernel queues the connection until the thread accepts it.
    Peer(int host, std::vector<std::function<void(int)>> serve) : serve_(std::move(serve)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(NETSPAN_PORT);
        address.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(host));
        bound_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listener_, 4) == 0;
        if (bound_)
            thread_ = std::thread([this] {
                // A second connection waits in the listen queue until the first handler has
                // returned.
                for (auto& handler : serve_) {
                    const int fd = ::accept(listener_, nullptr, nullptr);
                    if (fd < 0) return;
                    handler(fd);
                    ::close(fd);
                }
            });
    }
    // Joining waits for every handler to end, so the plug-in must have made one connection per
    // handler. A handler that waits for the hang-up needs the plug-in to close within the test
    // body, because the peer is destroyed before TearDown runs.
    ~Peer() {
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    bool bound() const { return bound_; }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::vector<std::function<void(int)>> serve_;
    int listener_ = -1;
    bool bound_ = false;
    std::thread thread_;
};

class Netspan : public ::testing::Test {
protected:
    // The plug-in's connection, last error and time-out belong to the process, so they would
    // otherwise carry over from one test to the next.
    void SetUp() override { netspan::resetForTest(); }
    void TearDown() override { netspan::resetForTest(); }

    static int connect(const char* address) {
        // The lower-case name also exercises the case-insensitive match of SPIREMOTEIP.
        const spifns_sequence_item item{SPIFNS_SET_VARIABLE, "spiremoteip", address};
        return spifns_sequence(&item, 1);
    }
    int command(const Bytes& request) {
        return spifns_remote_cmd(request.data(), static_cast<uint32_t>(request.size()), &reply, &replyLength);
    }
    // Points into the plug-in's own buffer, so the bytes must be checked before the next command.
    const uint8_t* reply = nullptr;
    uint32_t replyLength = 0;
};

struct AddressCase {
    const char* name;
    const char* text;
    bool parses;
    std::array<uint8_t, 4> bytes;
};

class AddressParsing : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressParsing, ReadsFourNumbersWithAnySeparator) {
    // Starting from nines shows that a zero in the result was really written by the parser.
    std::array<uint8_t, 4> bytes{9, 9, 9, 9};
    ASSERT_EQ(netspan::parseAddress(GetParam().text, bytes), GetParam().parses) << GetParam().text;
    if (GetParam().parses) {
        EXPECT_EQ(bytes, GetParam().bytes);
    }
}

// Worked cases: 383 is 256 + 127 and keeps 127; 4294967423 is 2^32 + 127 and wraps to 127.
// "10.0.0" has length 6, and the third number leaves the position at 7, past the end, so it fails;
// "127.0.0." leaves it at 8, equal to its length, so the fourth number reads as 0. In "a.b.c.d"
// each letter and each dot is skipped as a separator, so four zeros are read before "c" is
// reached.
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

TEST_F(Netspan, UnparsableAddressNamesTheTextAndLeavesNoConnection) {
    EXPECT_EQ(connect("10.0.0"), 1);
    int code = 0;
    EXPECT_EQ(lastError(&code), "Couldn't parse IP address (10.0.0)");
    EXPECT_EQ(code, NETSPAN_BAD_ADDRESS);
    EXPECT_EQ(command({1}), 1);
    lastError(&code);
    EXPECT_EQ(code, NETSPAN_NOT_CONNECTED);
}

TEST_F(Netspan, CommandBeforeConnectFails) {
    int code = 0;
    EXPECT_EQ(lastError(&code), "No error");
    EXPECT_EQ(code, NETSPAN_NO_ERROR);
    EXPECT_EQ(command({1, 2}), 1);
    EXPECT_EQ(lastError(&code), "No connection to remote machine made yet");
    EXPECT_EQ(code, NETSPAN_NOT_CONNECTED);
}

TEST_F(Netspan, RequestIsFramedAndReplyHandedBackUnchanged) {
    Bytes seen;
    Peer peer(2, {[&](int fd) {
        // Nine bytes are the 4-byte length and the 5 request bytes.
        seen = readExactly(fd, 9);
        sendBytes(fd, frame({0xAA, 0xBB, 0xCC}, 3));
        const Bytes second = readExactly(fd, 4);
        sendBytes(fd, frame({}, 0)); // a zero-length reply
    }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.2"), 0) << lastError();
    ASSERT_EQ(command({1, 2, 3, 4, 5}), 0) << lastError();
    EXPECT_EQ(seen, (Bytes{0, 0, 0, 5, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Bytes(reply, reply + replyLength), (Bytes{0xAA, 0xBB, 0xCC}));
    // A null request is accepted when its length is 0; just the four length bytes travel, which is
    // what the handler's second read expects.
    ASSERT_EQ(spifns_remote_cmd(nullptr, 0, &reply, &replyLength), 0) << lastError();
    EXPECT_EQ(replyLength, 0u);
}

// The peer promises 10 bytes, sends 2 and closes. The plug-in then sees the end of the stream, not
// a time-out, so the error text carries no time-out detail.
TEST_F(Netspan, PeerClosingMidReplyFails) {
    Peer peer(3, {[](int fd) {
        readExactly(fd, 5);
        sendBytes(fd, frame({1, 2}, 10));
    }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.3"), 0) << lastError();
    EXPECT_EQ(command({7}), 1);
    int code = 0;
    EXPECT_EQ(lastError(&code), "Unable to receive data");
    EXPECT_EQ(code, NETSPAN_RECEIVE_FAILED);
}

TEST_F(Netspan, OverlongReplyIsRefusedAndTheConnectionClosed) {
    Peer peer(4, {[](int fd) {
        readExactly(fd, 5);
        // One byte over the capacity is refused from the length alone; the three payload bytes
        // stay unread.
        sendBytes(fd, frame({1, 2, 3}, NETSPAN_REPLY_CAPACITY + 1));
        readExactly(fd, 1); // until the plug-in hangs up
    }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.4"), 0) << lastError();
    EXPECT_EQ(command({7}), 1);
    int code = 0;
    EXPECT_NE(lastError(&code).find("exceeds the 32768-byte buffer"), std::string::npos) << lastError();
    EXPECT_EQ(code, NETSPAN_RECEIVE_FAILED);
    EXPECT_EQ(command({7}), 1);
    lastError(&code);
    EXPECT_EQ(code, NETSPAN_NOT_CONNECTED);
}

TEST_F(Netspan, SilentPeerTimesOutAndTheConnectionIsClosed) {
    netspan::setReplyTimeoutMs(30);
    Peer peer(5, {[](int fd) {
        readExactly(fd, 7); // the request (6 bytes), then waits for the hang-up
    }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.5"), 0) << lastError();
    EXPECT_EQ(command({7, 8}), 1);
    int code = 0;
    EXPECT_NE(lastError(&code).find("no reply within 30 ms"), std::string::npos) << lastError();
    EXPECT_EQ(code, NETSPAN_RECEIVE_FAILED);
    // Not connected, rather than another time-out, proves that the plug-in gave the connection up,
    // so a late reply cannot be taken for this command's.
    EXPECT_EQ(command({7}), 1);
    lastError(&code);
    EXPECT_EQ(code, NETSPAN_NOT_CONNECTED);
}

TEST_F(Netspan, CloseThenCommandFailsAndLastErrorPersistsAfterSuccess) {
    Peer peer(6, {[](int fd) {
                      readExactly(fd, 5);
                      sendBytes(fd, frame({1}, 1));
                      readExactly(fd, 1);
                  },
                  [](int fd) {
                      readExactly(fd, 5);
                      sendBytes(fd, frame({2}, 1));
                  }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.6"), 0) << lastError();
    ASSERT_EQ(command({7}), 0) << lastError();
    // Hanging up ends the first handler's last read, which lets the peer go on to accept the
    // second connection.
    EXPECT_EQ(spifns_close(), 0);
    EXPECT_EQ(command({7}), 1);
    int code = 0;
    EXPECT_EQ(lastError(&code), "No connection to remote machine made yet");
    // 0x106 keeps its low 8 bits, 6, so this reaches the same peer at 127.0.0.6.
    ASSERT_EQ(spifns_remote_ip(127, 0, 0, 0x106), 0) << lastError();
    ASSERT_EQ(command({7}), 0) << lastError();
    EXPECT_EQ(reply[0], 2);
    EXPECT_EQ(lastError(&code), "No connection to remote machine made yet") << "a success leaves the error alone";
    EXPECT_EQ(code, NETSPAN_NOT_CONNECTED);
}

TEST_F(Netspan, ConnectingAgainClosesTheEarlierSocket) {
    // Filled beforehand so that an empty result proves the handler ran and read nothing before the
    // hang-up.
    Bytes afterSecondConnect = {0xFF};
    Peer peer(7, {[&](int fd) { afterSecondConnect = readExactly(fd, 1); }, [](int fd) { readExactly(fd, 1); }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.7"), 0) << lastError();
    ASSERT_EQ(connect("127.0.0.7"), 0) << lastError();
    // Ends the second handler, without which the join below would wait forever.
    spifns_close();
    peer.join();
    EXPECT_TRUE(afterSecondConnect.empty()) << "the first connection was hung up";
}

TEST_F(Netspan, RefusedConnectionAndPortsAndVariables) {
    EXPECT_EQ(spifns_remote_ip(127, 0, 0, 11), 1) << "nothing listens on 127.0.0.11";
    int code = 0;
    EXPECT_EQ(lastError(&code), "Unable to connect");
    EXPECT_EQ(code, NETSPAN_CONNECT_FAILED);

    const spifns_variable* list = nullptr;
    uint32_t count = 0;
    spifns_getvarlist(&list, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(list[0].name, "SPIREMOTEIP");
    EXPECT_STREQ(list[0].default_value, "127.0.0.1");
    EXPECT_EQ(list[0].flags, 1u);

    // The first item has the right name but another kind, and its address cannot be parsed, so
    // acting on it would return 1. The second has the right kind but another name.
    const spifns_sequence_item others[2] = {{1, "SPIREMOTEIP", "10.0.0"}, {SPIFNS_SET_VARIABLE, "SPIPORT", "3"}};
    EXPECT_EQ(spifns_sequence(others, 2), 0) << "items of other kinds or names are ignored";
}

TEST_F(Netspan, EnumerateWhileConnectedReportsTheOnePort) {
    Peer peer(8, {[](int fd) { readExactly(fd, 1); }});
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(connect("127.0.0.8"), 0) << lastError();
    std::string seen;
    auto callback = [](uint32_t port, const char* name, void* context) {
        *static_cast<std::string*>(context) = std::to_string(port) + ":" + name;
        // While connected, the callback's result is passed through as the function's own, so an
        // unusual number makes that visible.
        return 42;
    };
    EXPECT_EQ(spifns_enumerate_ports(callback, &seen), 42);
    EXPECT_EQ(seen, "0:remote");
    // The handler is still waiting for a byte; closing here lets the peer's destructor join its
    // thread.
    spifns_close();
}

} // namespace
