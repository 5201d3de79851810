// The daemon against hostile and well-behaved loopback clients.
#include "daemon_fixture.h"

#include "quellink.h"

#include "bytes_testing/scratch_dir.h"
#include "wire/access_token.h"

#include <regex>
#include <string>

namespace quellinkd::testing {
namespace {

using namespace quellink::remote;

// The text of a refusal or closing notice (status 2 or 3), "" for others.
std::string textOf(const Bytes& message) {
    // Byte 0 is the version and byte 1 the status; the text starts at offset 4, after two bytes
    // that are not looked at here. The size test has to come first, because message[1] is read
    // right behind it.
    if (message.size() < 4 || (message[1] != 2 && message[1] != 3)) return "";
    return std::string(message.begin() + 4, message.end());
}

// The hello reply the client receives next; false when there is none to read.
::testing::AssertionResult receiveHello(Client& client, HelloReply& hello, uint8_t version = kProtocolVersion) {
    Bytes bytes;
    Reply reply;
    std::string problem;
    if (!client.receive(bytes)) return ::testing::AssertionFailure() << "no reply";
    // The order matters: reply.body is filled by decodeReply, so the hello is decoded only after
    // that succeeds, and problem then holds the text of whichever step failed.
    if (!decodeReply(bytes.data(), bytes.size(), version, reply, problem) || !decodeHelloReply(reply.body, hello, problem))
        return ::testing::AssertionFailure() << problem;
    return ::testing::AssertionSuccess();
}

// One row of the table: what the client sends, and what the test then looks for in the log and in
// the last message.
struct HostileCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Sent exactly as given, so the four length bytes in front belong to it; empty means that
    // nothing is sent.
    Bytes bytes;
    bool thenStopSending; // the client half-closes after its bytes
    // Searched for as a substring, in the log and, with toldWhy, in the refusal, so a row may give
    // just the start of the reason.
    const char* logged;   // the reason the daemon logs
    // False only skips the check of the messages; it does not demand that the daemon stayed
    // silent.
    bool toldWhy;         // and sends it in a refusal before it closes
};

class HostileRequest : public Daemon, public ::testing::WithParamInterface<HostileCase> {};

// Each row gets its own daemon and must pass two checks: the bad connection is closed by the
// daemon, and a later client is still served. The log is searched last, whatever toldWhy says.
TEST_P(HostileRequest, ClosesThatConnectionAndServesTheNextClient) {
    ServerConfig config;
    // The silent_client row expects "idle for more than 50 ms", so this value and that text must
    // change together.
    config.idleTimeoutMs = 50;
    start(config);
    {
        Client client(port());
        ASSERT_TRUE(client.connected());
        if (!GetParam().bytes.empty()) {
            ASSERT_TRUE(client.send(GetParam().bytes));
        }
        // Without the half-close the daemon would go on waiting for the missing bytes and end the
        // connection as idle, not as a truncated request.
        if (GetParam().thenStopSending) client.shutdownSending();
        std::vector<Bytes> messages;
        EXPECT_TRUE(client.closedByDaemon(&messages));
        if (GetParam().toldWhy) {
            // Must stop the test here, since back() on an empty vector is undefined.
            ASSERT_FALSE(messages.empty());
            // The last message is the one to check, because answers to good requests may come
            // before it: version_changed_mid_connection opens with a valid hello.
            EXPECT_EQ(messages.back()[1], 2) << "a refusal";
            EXPECT_NE(textOf(messages.back()).find(GetParam().logged), std::string::npos) << textOf(messages.back());
        }
    }
    expectServing();
    EXPECT_NE(log().find(GetParam().logged), std::string::npos) << log();
}

// The header is taken as given and not checked against the payload, which lets a row promise more
// than it sends: {0, 0, 0, 10} with three bytes gives "3 of 10 bytes".
Bytes withHeader(std::initializer_list<uint8_t> header, Bytes payload) {
    Bytes out(header);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Joins two framed requests so that they leave in one send. The first is taken by value and
// extended, so the caller's bytes stay as they were.
Bytes then(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A v1 write of `count` words at 0.
Bytes writeOf(uint16_t count) {
    // With 16001 words the request has 7 + 32002 = 32009 bytes. That is under the 32768 accepted
    // for a request, so it is the limit of 16000 words that refuses it.
    const std::vector<uint16_t> words(count, 0x1234);
    return frame(request(Op::WriteBlock, 1).u16(0).u16(count).u8(0).words(words.data(), count).bytes());
}

// The length in front has its high byte first: 0x80, 0x01 is 32769, and the letters "GET " read as
// a length give 0x47455420, or 1195725856. Numbers inside a request have their low byte first: in
// write_shorter_than_its_count the bytes 5, 0 promise five words, but only one follows.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileRequest,
    ::testing::Values(
        HostileCase{"truncated_header", {0, 0}, true, "truncated request (2 of 4 bytes", false},
        HostileCase{"length_beyond_limit", {0, 0, 0x80, 0x01}, false, "request of 32769 bytes (accepted 2 to 32768)", true},
        HostileCase{"length_too_short", frame({1}), false, "request of 1 bytes (accepted 2 to 32768)", true},
        HostileCase{"truncated_payload", withHeader({0, 0, 0, 10}, {1, 2, 0}), true, "truncated request (3 of 10 bytes", false},
        HostileCase{"unknown_operation", frame({1, 99}), false, "unknown operation 99 in protocol version 1", true},
        HostileCase{"wrong_version", frame({4, 1}), false, "protocol version 4 is not served", true},
        HostileCase{"garbage_bytes", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'}, false, "request of 1195725856 bytes", true},
        HostileCase{"fields_missing", frame({1, 2, 0}), false, "read block request of 3 bytes does not decode", true},
        HostileCase{"bytes_left_over", frame({1, 1, 0}), false, "hello request of 3 bytes does not decode", true},
        HostileCase{"verify_flag_beyond_one", frame({1, 2, 0, 0, 1, 0, 7}), false,
                    "read block request of 7 bytes does not decode", true},
        HostileCase{"write_shorter_than_its_count", frame({1, 3, 0, 0, 5, 0, 0, 1, 0}), false,
                    "write block request of 9 bytes does not decode", true},
        HostileCase{"read_beyond_block_limit", frame({1, 2, 0, 0, 0xFF, 0xFF, 0}), false, "read of 65535 words", true},
        HostileCase{"write_beyond_block_limit", writeOf(16001), false, "write of 16001 words (at most 16000)", true},
        HostileCase{"write_space_beyond_block_limit", [] {
                        // One word over the limit, yet 2 + 12 + 32002 = 32016 bytes in all, so the
                        // request still passes the check on its length and reaches the one on its
                        // words.
                        const std::vector<uint16_t> words(16001, 0);
                        return frame(request(Op::WriteSpace).u32(17).u32(0).u32(16001).words(words.data(), 16001).bytes());
                    }(),
                    false, "write space of 16001 words (at most 16000)", true},
        HostileCase{"sequence_count_beyond_its_bytes", frame({1, 13, 0xFF, 0xFF, 1, 0, 0, 1, 0}), false,
                    "sequence request of 9 bytes does not decode", true},
        HostileCase{"sequence_reading_too_much", frame({1, 13, 2, 0, 1, 0, 0, 0xFF, 0xFF, 1, 0, 0, 0xFF, 0xFF}), false,
                    "sequence reading more than 16000 words", true},
        HostileCase{"sequence_writing_too_much", [] {
                        // Each step of 8001 words would be allowed alone; only their sum, 16002,
                        // is over 16000. This row therefore fails if the limit is applied to each
                        // step instead of the whole sequence.
                        const std::vector<uint16_t> words(8001, 0);
                        Writer w = request(Op::Sequence);
                        w.u16(2);
                        // A step takes 5 + 16002 bytes, so two of them and the 4 bytes in front
                        // make 32018, still below the request limit of 32768.
                        for (int i = 0; i < 2; ++i) w.u8(kSequenceWrite).u16(0).u16(8001).words(words.data(), 8001);
                        return frame(w.bytes());
                    }(),
                    false, "sequence writing more than 16000 words", true},
        // The NUL would cut the name to SIMFLASH after the check saw
        // "SIMFLASH\0", which names no setting.
        HostileCase{"variable_name_with_nul",
                    frame({1, 12, 9, 'S', 'I', 'M', 'F', 'L', 'A', 'S', 'H', 0, 4, 0, '/', 't', 'm', 'p'}), false,
                    "set variable with a NUL byte in its name or value", true},
        HostileCase{"hello_proof_of_another_size", frame({2, 1, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5}), false,
                    "hello request of 12 bytes does not decode", true},
        HostileCase{"version_changed_mid_connection", then(frame({1, 1}), frame(helloRequest({}, 2).bytes())), false,
                    "request of protocol version 2 on a connection of version 1", true},
        HostileCase{"silent_client", {}, false, "idle for more than 50 ms", false}),
    [](const ::testing::TestParamInfo<HostileCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Two clients vanish at different points, one inside its own request and one before it takes its
// reply. Each has its own scope, so the first is gone before the second connects.
TEST_F(Daemon, ClientKilledMidExchangeLeavesTheDaemonServing) {
    start();
    {
        Client client(port());
        ASSERT_TRUE(client.connected());
        // The header promises 40 bytes and four follow, which gives the "4 of 40 bytes" looked for
        // in the log at the end.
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
    // Only the first client leaves a log line that is checked; the second just has to leave the
    // daemon serving.
    EXPECT_NE(log().find("truncated request (4 of 40 bytes"), std::string::npos) << log();
}

TEST_F(Daemon, ClientThatStopsReadingRepliesIsDroppedAfterTheIdleTime) {
    ServerConfig config;
    // The same time-out that ends silent connections also bounds a send that makes no progress,
    // which is what this test relies on.
    config.idleTimeoutMs = 50;
    start(config);
    Client flooder(port());
    ASSERT_TRUE(flooder.connected());
    // 64 MB of replies asked for, none read: far more than the socket
    // buffers hold, so the daemon's send stalls.
    const Bytes one = frame(request(Op::ReadBlock).u16(0).u16(16000).u8(0).bytes());
    Bytes many;
    // The requests are tiny beside their replies: 2000 of 11 bytes each are 22000 bytes, while
    // each asks for 32000 bytes of words. The client can thus send them all although it reads
    // nothing.
    for (int i = 0; i < 2000; ++i) many.insert(many.end(), one.begin(), one.end());
    ASSERT_TRUE(flooder.send(many));
    // The flooder is still open at this point, so the next client can be served only if the daemon
    // itself ended that connection.
    expectServing();
    EXPECT_NE(log().find("not reading its replies"), std::string::npos) << log();
}

TEST_F(Daemon, IdleClientOfVersion2IsToldWhyBeforeTheClose) {
    ServerConfig config;
    config.idleTimeoutMs = 50;
    start(config);
    Client client(port());
    ASSERT_TRUE(client.request(helloRequest({})));
    Bytes reply;
    // The hello's reply has to be taken first, so that the closing notice is the single message
    // left for closedByDaemon to collect.
    ASSERT_TRUE(client.receive(reply));
    std::vector<Bytes> messages;
    EXPECT_TRUE(client.closedByDaemon(&messages));
    ASSERT_EQ(messages.size(), 1u);
    // Status 3 sets this apart from a refusal, which has status 2: the client did nothing wrong,
    // its time ran out.
    EXPECT_EQ(messages[0][1], 3) << "a closing notice";
    EXPECT_EQ(textOf(messages[0]), "idle for more than 50 ms (--idle-timeout)");
}

TEST_F(Daemon, AllowListRefusesOtherAddressesAndSaysWhich) {
    ServerConfig config;
    config.allow = {Network{0x7F000002u, 32}, Network{0x7F000100u, 24}};
    start(config);
    {
        Client stranger(port(), 1);
        ASSERT_TRUE(stranger.connected());
        ASSERT_TRUE(stranger.request(request(Op::Hello, 1)));
        std::vector<Bytes> messages;
        EXPECT_TRUE(stranger.closedByDaemon(&messages));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0][0], 1) << "a header every client version reads";
        EXPECT_EQ(textOf(messages[0]), "address 127.0.0.1 is not allowed");
    }
    EXPECT_NE(log().find("refused client 127.0.0.1:"), std::string::npos) << log();
    for (int from : {2, 0x105})
        expectServing(from);
}

TEST_F(Daemon, Version1ClientsAreServedAsBefore) {
    start();
    Client client(port());
    Bytes reply;
    ASSERT_TRUE(client.request(request(Op::Hello, 1)));
    ASSERT_TRUE(client.receive(reply));
    // The full name is needed because the local variable reply hides the function of that name.
    EXPECT_EQ(reply, quellink::remote::reply(Status::Ok, 1).text("quellinkd, one virtual DUT").bytes());
    ASSERT_TRUE(client.request(request(Op::WriteBlock, 1).u16(0x2100).u16(1).u8(0).u16(0xABCD)));
    ASSERT_TRUE(client.receive(reply));
    // A write is answered with the version and the status alone.
    EXPECT_EQ(reply, (Bytes{1, 0}));
    ASSERT_TRUE(client.request(request(Op::ReadBlock, 1).u16(0x2100).u16(1).u8(1)));
    ASSERT_TRUE(client.receive(reply));
    // The word 0xABCD comes back low byte first, after the version and the status.
    EXPECT_EQ(reply, (Bytes{1, 0, 0xCD, 0xAB}));
}

TEST_F(Daemon, HellosOfVersions2And3GiveTheInstanceAndAskNoToken) {
    start();
    for (const uint8_t version : {2, 3}) {
        SCOPED_TRACE(version);
        // Made anew in each round, so the connection of version 2 has ended before the one of
        // version 3 begins.
        Client client(port());
        ASSERT_TRUE(client.request(helloRequest({}, version)));
        HelloReply hello;
        ASSERT_TRUE(receiveHello(client, hello, version));
        EXPECT_EQ(hello.serverName, "quellinkd, one virtual DUT");
        EXPECT_FALSE(hello.tokenRequired);
        EXPECT_NE(hello.instanceId, 0u);
        // A client of version 2 is served its operations, and knows no others.
        ASSERT_TRUE(client.request(request(Op::ReadBlock, version).u16(0x7000).u16(1).u8(0)));
        Bytes reply;
        ASSERT_TRUE(client.receive(reply));
        // Version, status and one word of two bytes; the word's value is not checked.
        EXPECT_EQ(reply.size(), 4u);
        EXPECT_EQ(reply[0], version);
        if (version == 2) {
            // Has to come last in the round, because the refusal also closes the connection.
            ASSERT_TRUE(client.request(request(Op::CommandExchanges, 2)));
            std::vector<Bytes> messages;
            EXPECT_TRUE(client.closedByDaemon(&messages));
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(textOf(messages[0]), "unknown operation 14 in protocol version 2");
        }
    }
}

// A client that comes while another is served: its first request (or
// none) and what it hears.
struct LateCase {
    const char* name;
    Bytes first;      // sent at once ("" nothing)
    // A silent client has not told its version, so it is answered in version 1; the others are
    // answered in the version of their first request.
    uint8_t version;  // of the busy reply
};

class LateClient : public Daemon, public ::testing::WithParamInterface<LateCase> {};

// The first client holds the DUT throughout; the late one must get exactly one message, a refusal,
// and be closed without harm to the first.
TEST_P(LateClient, HearsWhoHasTheDutAndSince) {
    ServerConfig config;
    // The silent row sends nothing that could be answered, so its busy reply can only come after
    // some time; 20 ms keeps that short.
    config.busyReplyMs = 20;
    start(config);
    Client first(port(), 1);
    Bytes reply;
    ASSERT_TRUE(first.request(helloRequest({})));
    // Waiting for this reply makes sure that the first client is the one being served before the
    // late one connects.
    ASSERT_TRUE(first.receive(reply));
    Client late(port(), 2);
    if (!GetParam().first.empty()) {
        ASSERT_TRUE(late.send(GetParam().first));
    }
    std::vector<Bytes> messages;
    EXPECT_TRUE(late.closedByDaemon(&messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0][0], GetParam().version);
    EXPECT_EQ(messages[0][1], 2);
    // The address is that of the first client, not of the late one at 127.0.0.2. The time is
    // matched by its form, since it differs from run to run.
    EXPECT_TRUE(std::regex_match(textOf(messages[0]),
                                 std::regex("busy: serving 127\\.0\\.0\\.1 since [0-2][0-9]:[0-5][0-9]:[0-6][0-9] "
                                            "\\(SPIREMOTEWAIT=SECONDS waits for it\\)")))
        << textOf(messages[0]);
    // The first client goes on undisturbed.
    ASSERT_TRUE(first.request(request(Op::ReadBlock).u16(0).u16(1).u8(0)));
    ASSERT_TRUE(first.receive(reply));
    EXPECT_EQ(reply[1], 0);
}

// The read_at_once row shows that no hello is needed to learn the version: every request carries
// it in its first byte.
INSTANTIATE_TEST_SUITE_P(
    Table, LateClient,
    ::testing::Values(LateCase{"hello_of_version_3", frame(helloRequest({}).bytes()), 3},
                      LateCase{"hello_of_version_2", frame(helloRequest({}, 2).bytes()), 2},
                      LateCase{"hello_of_version_1", frame(request(Op::Hello, 1).bytes()), 1},
                      LateCase{"read_at_once", frame(request(Op::ReadBlock).u16(0).u16(1).u8(0).bytes()), 3},
                      LateCase{"silent", {}, 1}),
    [](const ::testing::TestParamInfo<LateCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(Daemon, ClientThatAsksToWaitIsServedWhenTheDutIsFree) {
    start();
    // Held by pointer so that the test can end this connection halfway through, while the patient
    // client lives on.
    auto first = std::make_unique<Client>(port(), 1);
    Bytes reply;
    ASSERT_TRUE(first->request(helloRequest({})));
    ASSERT_TRUE(first->receive(reply));
    Client patient(port(), 2);
    HelloRequest hello;
    hello.waitMs = 20000;
    ASSERT_TRUE(patient.request(helloRequest(hello)));
    // Makes sure that the patient client is already waiting when the first one leaves. Otherwise
    // it might find the DUT free, and the test would pass without any wait.
    ASSERT_TRUE(waitForLog("waits up to 20 s for the DUT")) << log();
    first.reset();  // the DUT is free
    // The first message the patient client gets is the hello's own answer; no busy reply comes
    // before it.
    ASSERT_TRUE(patient.receive(reply)) << log();
    EXPECT_EQ(reply[1], 0) << "the hello answered";
    ASSERT_TRUE(patient.request(request(Op::ReadBlock).u16(0x7000).u16(1).u8(0)));
    ASSERT_TRUE(patient.receive(reply));
    EXPECT_EQ(reply.size(), 4u);
}

TEST_F(Daemon, WaitThatRunsOutSaysHowLongItWaited) {
    start();
    Client first(port(), 1);
    Bytes reply;
    ASSERT_TRUE(first.request(helloRequest({})));
    ASSERT_TRUE(first.receive(reply));
    Client patient(port(), 2);
    HelloRequest hello;
    // Shows up as "waited 0.03 s" in the refusal. The first client stays connected, so the wait
    // can only run out.
    hello.waitMs = 30;
    ASSERT_TRUE(patient.request(helloRequest(hello)));
    std::vector<Bytes> messages;
    EXPECT_TRUE(patient.closedByDaemon(&messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(textOf(messages[0]), std::regex("busy: serving 127\\.0\\.0\\.1 since .*; waited 0\\.03 s")))
        << textOf(messages[0]);
}

TEST_F(Daemon, OneAddressHoldsAFewWaitingConnections) {
    start();
    Client first(port(), 1);
    Bytes reply;
    ASSERT_TRUE(first.request(helloRequest({})));
    ASSERT_TRUE(first.receive(reply));
    HelloRequest hello;
    hello.waitMs = 20000;
    std::vector<std::unique_ptr<Client>> waiting;
    // The refusal checked below spells this limit out as 4, so a change of the constant needs a
    // change of that text.
    for (size_t i = 0; i < kMaxWaitingPerAddress; ++i) {
        waiting.push_back(std::make_unique<Client>(port(), 3));
        // Only the sending is checked: while the first client is served, these hellos get no
        // answer to read.
        ASSERT_TRUE(waiting.back()->request(helloRequest(hello)));
    }
    // Sends nothing at all: the connection itself is one too many, and it is turned away without a
    // request.
    Client oneTooMany(port(), 3);
    std::vector<Bytes> messages;
    EXPECT_TRUE(oneTooMany.closedByDaemon(&messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(textOf(messages[0]), "too many connections waiting from 127.0.0.3 (at most 4)");
    // Another address may still wait; it comes after those before it.
    Client other(port(), 4);
    ASSERT_TRUE(other.request(helloRequest(hello)));
    // Closes all the waiting connections at once, while the first client is still being served.
    waiting.clear();
    ASSERT_TRUE(first.request(request(Op::ReadBlock).u16(0).u16(1).u8(0)));
    ASSERT_TRUE(first.receive(reply));
    EXPECT_EQ(reply[1], 0) << "the first client was served all along";
}

TEST_F(Daemon, RequestsReachTheDutAndFailuresComeBackWithTheirText) {
    start();
    Client client(port());
    ASSERT_TRUE(client.connected());
    Bytes reply;
    const uint16_t words[3] = {0x1111, 0x2222, 0x3333};
    ASSERT_TRUE(client.send(frame(request(Op::WriteBlock).u16(0x2000).u16(3).u8(1).words(words, 3).bytes())));
    ASSERT_TRUE(client.receive(reply));
    EXPECT_EQ(reply, (Bytes{kProtocolVersion, 0}));
    // The served DUT, read through this program's own library.
    uint16_t word = 0;
    // The write began at 0x2000, so 0x2001 holds its second word. Reading it outside the
    // connection shows that the words reached the DUT.
    ASSERT_EQ(quell_read(0x2001, &word), 0) << quell_get_last_error(0, nullptr);
    EXPECT_EQ(word, 0x2222);

    ASSERT_TRUE(client.send(frame(request(Op::ReadBlock).u16(0x2000).u16(2).u8(1).bytes())));
    ASSERT_TRUE(client.receive(reply));
    EXPECT_EQ(reply, (Bytes{kProtocolVersion, 0, 0x11, 0x11, 0x22, 0x22}));

    // A refused setting fails that request only; the connection goes on.
    Bytes setFlash = request(Op::SetVariable).u8(8).bytes();
    for (char c : std::string("SIMFLASH")) setFlash.push_back(static_cast<uint8_t>(c));
    // The value's length comes as two bytes, low byte first: 4, 0 for the four letters of "/tmp".
    // The name before it has a length of one byte.
    setFlash.insert(setFlash.end(), {4, 0, '/', 't', 'm', 'p'});
    ASSERT_TRUE(client.send(frame(setFlash)));
    ASSERT_TRUE(client.receive(reply));
    ASSERT_GE(reply.size(), 2u);
    EXPECT_EQ(reply[1], 1) << "status Failed";
    // The whole reply is searched, because textOf returns "" for status 1.
    EXPECT_NE(std::string(reply.begin(), reply.end()).find("does not let clients set SIMFLASH"), std::string::npos);

    // The request is well formed, but its second word would lie at 0x10000, past the last 16-bit
    // address. It therefore fails with status 1, and the connection is not closed.
    ASSERT_TRUE(client.send(frame(request(Op::ReadBlock).u16(0xFFFF).u16(2).u8(0).bytes())));
    ASSERT_TRUE(client.receive(reply));
    ASSERT_GE(reply.size(), 2u);
    EXPECT_EQ(reply[1], 1) << "status Failed";
    EXPECT_NE(std::string(reply.begin(), reply.end()).find("run past the end of the word map"), std::string::npos);
}

TEST_F(Daemon, LogFloodBecomesACountingLine) {
    ServerConfig config;
    config.allow = {Network{0x7F000002u, 32}};
    start(config);
    for (int i = 0; i < 60; ++i) {
        Client stranger(port(), 1);
        // Waiting for the close means that each client has been dealt with before the next one
        // connects.
        ASSERT_TRUE(stranger.closedByDaemon());
    }
    // The log is read only once the daemon has stopped, so nothing is added while the lines are
    // counted.
    stopServer();
    const std::string all = log();
    size_t lines = 0;
    for (size_t at = all.find("refused client"); at != std::string::npos; at = all.find("refused client", at + 1))
        ++lines;
    // The 60 refusals may fall on both sides of a change of second, so two lots of 20 lines are
    // allowed.
    EXPECT_LE(lines, 40u) << "at most 20 a second";
    EXPECT_NE(all.find("log lines left out (more than 20 lines a second)"), std::string::npos) << all;
}

// The access token: what each client gives, and what it gets.
struct TokenCase {
    const char* name;
    uint8_t version;      // of the hello
    int proof;            // 0 none, 1 right, 2 wrong
    bool served;          // a read then succeeds
    const char* refusal;  // part of the refusal ("" none)
};

// Starts the daemon with a token and keeps two for the client's side: token_ matches the daemon's,
// other_ comes from a text that differs in its last digit.
class Token : public Daemon, public ::testing::WithParamInterface<TokenCase> {
protected:
    void SetUp() override {
        AccessToken token;
        std::string error, warning;
        ASSERT_TRUE(AccessToken::load(scratch_.write("token", "Open Sesame 42\n"), token, error, warning)) << error;
        ASSERT_TRUE(AccessToken::load(scratch_.write("other", "Open Sesame 43\n"), other_, error, warning)) << error;
        // The same file is loaded a second time because the first token is moved into the daemon
        // below; it must already have been written above.
        ASSERT_TRUE(AccessToken::load(scratch_.file_path("token"), token_, error, warning)) << error;
        start({}, std::move(token));
    }
    bytes_testing::ScratchDir scratch_;
    AccessToken token_, other_;
};

TEST_P(Token, IsProvedWithoutTravellingAndNeverLogged) {
    Client client(port());
    Bytes reply;
    std::vector<Bytes> messages;
    if (GetParam().version == 1) {
        ASSERT_TRUE(client.request(request(Op::Hello, 1)));
    } else {
        const uint8_t version = GetParam().version;
        // The first hello carries no proof; its reply brings the challenge from which the proof is
        // worked out.
        ASSERT_TRUE(client.request(helloRequest({}, version)));
        HelloReply hello;
        ASSERT_TRUE(receiveHello(client, hello, version));
        EXPECT_TRUE(hello.tokenRequired);
        if (GetParam().proof != 0) {
            HelloRequest proved;
            // The proof is made from the challenge just received on this connection, so it must be
            // worked out before the next receiveHello overwrites hello.
            proved.proof = (GetParam().proof == 1 ? token_ : other_).proofFor(hello.challenge);
            ASSERT_TRUE(client.request(helloRequest(proved, version)));
            if (GetParam().served) {
                ASSERT_TRUE(receiveHello(client, hello, version));
                EXPECT_FALSE(hello.tokenRequired);
            }
        }
        // After a wrong proof no read is sent, as the daemon may have closed the connection by
        // then. Without a proof the read is sent on purpose, since it is what brings the refusal.
        if (GetParam().served || GetParam().proof == 0) {
            ASSERT_TRUE(client.request(request(Op::ReadBlock, version).u16(0x7000).u16(1).u8(0)));
        }
    }
    if (GetParam().served) {
        ASSERT_TRUE(client.receive(reply));
        EXPECT_EQ(reply.size(), 4u);
        EXPECT_EQ(reply[1], 0);
    } else {
        EXPECT_TRUE(client.closedByDaemon(&messages));
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(textOf(messages.back()).find(GetParam().refusal), std::string::npos) << textOf(messages.back());
    }
    stopServer();
    // The word is in both token files, so this one search would find either text in the log.
    EXPECT_EQ(log().find("Sesame"), std::string::npos) << log();
}

// The empty refusal of the served rows is not searched for, since those rows read a reply instead
// of waiting for the close.
INSTANTIATE_TEST_SUITE_P(
    Table, Token,
    ::testing::Values(TokenCase{"right_proof", 3, 1, true, ""},
                      TokenCase{"right_proof_of_version_2", 2, 1, true, ""},
                      TokenCase{"wrong_proof", 2, 2, false, "access token proof does not match"},
                      TokenCase{"no_proof_then_a_read", 2, 0, false,
                                "the hello must carry its proof before any other request"},
                      TokenCase{"version_1_client", 1, 0, false, "clients of protocol version 1 cannot give"}),
    [](const ::testing::TestParamInfo<TokenCase>& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
} // namespace quellinkd::testing
