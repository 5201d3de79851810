// The daemon against hostile and well-behaved loopback clients.
#include "daemon_fixture.h"

#include "quellink.h"

#include <string>

namespace quellinkd::testing {
namespace {

using quellink::remote::Op;
using quellink::remote::request;

struct HostileCase {
    const char* name;
    Bytes bytes;
    bool thenStopSending; // the client half-closes after its bytes
    const char* logged;   // the reason the daemon logs
};

class HostileRequest : public Daemon, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileRequest, ClosesThatConnectionAndServesTheNextClient) {
    ServerConfig config;
    config.idleTimeoutMs = 50;
    start(config);
    {
        Client client(port());
        ASSERT_TRUE(client.connected());
        if (!GetParam().bytes.empty()) {
            ASSERT_TRUE(client.send(GetParam().bytes));
        }
        if (GetParam().thenStopSending) client.shutdownSending();
        EXPECT_TRUE(client.closedByDaemon());
    }
    expectServing();
    EXPECT_NE(log().find(GetParam().logged), std::string::npos) << log();
}

Bytes withHeader(std::initializer_list<uint8_t> header, Bytes payload) {
    Bytes out(header);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileRequest,
    ::testing::Values(
        HostileCase{"truncated_header", {0, 0}, true, "truncated request (2 of 4 bytes"},
        HostileCase{"length_beyond_limit", {0, 0, 0x80, 0x01}, false, "request of 32769 bytes (accepted 2 to 32768)"},
        HostileCase{"length_too_short", frame({1}), false, "request of 1 bytes (accepted 2 to 32768)"},
        HostileCase{"truncated_payload", withHeader({0, 0, 0, 10}, {1, 2, 0}), true, "truncated request (3 of 10 bytes"},
        HostileCase{"unknown_operation", frame({1, 99}), false, "unknown operation 99"},
        HostileCase{"wrong_version", frame({2, 1}), false, "protocol version 2 is not served"},
        HostileCase{"garbage_bytes", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'}, false, "request of 1195725856 bytes"},
        HostileCase{"fields_missing", frame({1, 2, 0}), false, "read block request of 3 bytes does not decode"},
        HostileCase{"bytes_left_over", frame({1, 1, 0}), false, "hello request of 3 bytes does not decode"},
        HostileCase{"verify_flag_beyond_one", frame({1, 2, 0, 0, 1, 0, 7}), false,
                    "read block request of 7 bytes does not decode"},
        HostileCase{"write_shorter_than_its_count", frame({1, 3, 0, 0, 5, 0, 0, 1, 0}), false,
                    "write block request of 9 bytes does not decode"},
        HostileCase{"read_beyond_block_limit", frame({1, 2, 0, 0, 0xFF, 0xFF, 0}), false, "read of 65535 words"},
        HostileCase{"sequence_count_beyond_its_bytes", frame({1, 13, 0xFF, 0xFF, 1, 0, 0, 1, 0}), false,
                    "sequence request of 9 bytes does not decode"},
        HostileCase{"sequence_reading_too_much", frame({1, 13, 2, 0, 1, 0, 0, 0xFF, 0xFF, 1, 0, 0, 0xFF, 0xFF}), false,
                    "sequence reading more than 16000 words"},
        // The NUL would cut the name to SIMFLASH after the check saw
        // "SIMFLASH\0", which names no setting.
        HostileCase{"variable_name_with_nul",
                    frame({1, 12, 9, 'S', 'I', 'M', 'F', 'L', 'A', 'S', 'H', 0, 4, 0, '/', 't', 'm', 'p'}), false,
                    "set variable with a NUL byte in its name or value"},
        HostileCase{"silent_client", {}, false, "idle for more than 50 ms"}),
    [](const ::testing::TestParamInfo<HostileCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(Daemon, ClientKilledMidExchangeLeavesTheDaemonServing) {
    start();
    {
        Client client(port());
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send(withHeader({0, 0, 0, 40}, {1, 3, 0, 0})));
        client.kill();
    }
    {
        // A read whose reply finds the client gone.
        Client client(port());
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send(frame(request(Op::ReadBlock).u16(0).u16(8000).u8(0).bytes())));
        client.kill();
    }
    expectServing();
    EXPECT_NE(log().find("truncated request (4 of 40 bytes"), std::string::npos) << log();
}

TEST_F(Daemon, ClientThatStopsReadingRepliesIsDroppedAfterTheIdleTime) {
    ServerConfig config;
    config.idleTimeoutMs = 50;
    start(config);
    Client flooder(port());
    ASSERT_TRUE(flooder.connected());
    // 64 MB of replies asked for, none read: far more than the socket
    // buffers hold, so the daemon's send stalls.
    const Bytes one = frame(request(Op::ReadBlock).u16(0).u16(16000).u8(0).bytes());
    Bytes many;
    for (int i = 0; i < 2000; ++i) many.insert(many.end(), one.begin(), one.end());
    ASSERT_TRUE(flooder.send(many));
    expectServing();
    EXPECT_NE(log().find("not reading its replies"), std::string::npos) << log();
}

TEST_F(Daemon, AllowListRefusesOtherAddresses) {
    ServerConfig config;
    config.allow = {Network{0x7F000002u, 32}, Network{0x7F000100u, 24}};
    start(config);
    {
        Client stranger(port(), 1);
        ASSERT_TRUE(stranger.connected());
        EXPECT_TRUE(stranger.closedByDaemon());
    }
    EXPECT_NE(log().find("refused client 127.0.0.1:"), std::string::npos) << log();
    for (int from : {2, 0x105}) {
        Client friendly(port(), from);
        ASSERT_TRUE(friendly.connected());
        ASSERT_TRUE(friendly.send(frame(request(Op::Hello).bytes())));
        Bytes reply;
        EXPECT_TRUE(friendly.receive(reply)) << "client 127.0.x." << from << "\n" << log();
    }
}

TEST_F(Daemon, RequestsReachTheDutAndFailuresComeBackWithTheirText) {
    start();
    Client client(port());
    ASSERT_TRUE(client.connected());
    Bytes reply;
    const uint16_t words[3] = {0x1111, 0x2222, 0x3333};
    ASSERT_TRUE(client.send(frame(request(Op::WriteBlock).u16(0x2000).u16(3).u8(1).words(words, 3).bytes())));
    ASSERT_TRUE(client.receive(reply));
    EXPECT_EQ(reply, (Bytes{1, 0}));
    // The served DUT, read through this program's own library.
    uint16_t word = 0;
    ASSERT_EQ(quell_read(0x2001, &word), 0) << quell_get_last_error(0, nullptr);
    EXPECT_EQ(word, 0x2222);

    ASSERT_TRUE(client.send(frame(request(Op::ReadBlock).u16(0x2000).u16(2).u8(1).bytes())));
    ASSERT_TRUE(client.receive(reply));
    EXPECT_EQ(reply, (Bytes{1, 0, 0x11, 0x11, 0x22, 0x22}));

    // A refused setting fails that request only; the connection goes on.
    Bytes setFlash = request(Op::SetVariable).u8(8).bytes();
    for (char c : std::string("SIMFLASH")) setFlash.push_back(static_cast<uint8_t>(c));
    setFlash.insert(setFlash.end(), {4, 0, '/', 't', 'm', 'p'});
    ASSERT_TRUE(client.send(frame(setFlash)));
    ASSERT_TRUE(client.receive(reply));
    ASSERT_GE(reply.size(), 2u);
    EXPECT_EQ(reply[1], 1) << "status Failed";
    EXPECT_NE(std::string(reply.begin(), reply.end()).find("does not let clients set SIMFLASH"), std::string::npos);

    ASSERT_TRUE(client.send(frame(request(Op::ReadBlock).u16(0xFFFF).u16(2).u8(0).bytes())));
    ASSERT_TRUE(client.receive(reply));
    ASSERT_GE(reply.size(), 2u);
    EXPECT_EQ(reply[1], 1) << "status Failed";
    EXPECT_NE(std::string(reply.begin(), reply.end()).find("run past the end of the word map"), std::string::npos);
}

} // namespace
} // namespace quellinkd::testing
