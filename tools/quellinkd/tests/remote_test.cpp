// The REMOTE transport of this test program's library against quellinkd
// programs.  Each daemon listens on a free port (--port 0; the test reads
// which from its log) of 127.0.0.1, reached with SPIREMOTEPORT, so tests run
// side by side.
#include "quellink.h"
#include "quellink_client/transport_batches.h"
#include "quellink_testing.h"

#include "bytes_testing/scratch_dir.h"
#include "wire_testing/daemon_process.h"
#include "wire_testing/stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Turns a null text into a printable one, since building a std::string from a null pointer is
// undefined.
std::string lastError() {
    const char* text = nullptr;
    quell_get_last_error(0, &text);
    return text ? text : "(null)";
}

// quellinkd on 127.0.0.1 and a free port.
class Daemon : public wire_testing::DaemonProcess {
public:
    explicit Daemon(std::vector<std::string> options = {})
        : DaemonProcess({QUELLINKD_PROGRAM}, std::move(options)) {}
};

using wire_testing::Child;

class Remote : public ::testing::Test {
protected:
    // Starts quellinkd (with `options`) and gives it to the test's checks at the end.
    Daemon& startDaemon(std::vector<std::string> options = {}) {
        daemons_.push_back(std::make_unique<Daemon>(std::move(options)));
        EXPECT_TRUE(daemons_.back()->ready()) << daemons_.back()->child().output();
        return *daemons_.back();
    }
    std::string settings(const std::string& more = "") const { return daemons_.front()->settings(more); }
    // orvana running examples/`script` on build/firmware/`firmware`; empty
    // when orvana or the sample firmware is not built.
    static std::vector<std::string> exampleRun(const std::string& script, const std::string& firmware) {
        const std::string orvana = std::string(BENCHKIT_BUILD_DIR) + "/bin/orvana";
        const std::string image = std::string(BENCHKIT_BUILD_DIR) + "/firmware/" + firmware;
        if (::access(orvana.c_str(), X_OK) != 0 || ::access(image.c_str(), R_OK) != 0) return {};
        return {orvana, std::string(BENCHKIT_SOURCE_DIR) + "/examples/" + script, image};
    }
    void SetUp() override { quellink::testing::resetForTest(); }
    void TearDown() override {
        quell_close();
        quellink::testing::resetForTest();
        for (auto& daemon : daemons_) {
            if (daemon->stopped() || !daemon->ready()) continue;
            EXPECT_EQ(daemon->stop(), 0) << daemon->child().output();
            EXPECT_NE(daemon->child().output().find("quellinkd: stopped"), std::string::npos)
                << daemon->child().output();
        }
    }
    std::vector<std::unique_ptr<Daemon>> daemons_;
};

TEST_F(Remote, EveryOperationReachesTheFarDut) {
    startDaemon();
    ASSERT_NE(quell_open(settings().c_str(), 1, -1), 0) << lastError();
    EXPECT_STREQ(quell_getvar("SPIREMOTEIP"), "127.0.0.1");
    // Sequences travel whole; more than fits one request is packed into
    // several, an item past the word map stops the run after the items before.
    {
        std::vector<uint16_t> pattern(12000), first(12000), second(12000), tail(1);
        for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint16_t>(0x5000 + i);
        quell_item steps[6];
        quell_makewrite(&steps[0], 0x6000, 12000, pattern.data());
        quell_makewrite(&steps[1], 0x6000, 12000, pattern.data());  // two writes: more than one request writes
        quell_makeread(&steps[2], 0x6000, 12000, first.data());
        quell_makeread(&steps[3], 0x6000, 12000, second.data());
        quell_makewrite(&steps[4], 0x5FFF, 1, pattern.data());
        quell_makeread(&steps[5], 0xFFFF, 2, tail.data());
        EXPECT_EQ(quell_sequence(steps, 6), 1);
        EXPECT_NE(lastError().find("run past the end of the word map"), std::string::npos) << lastError();
        EXPECT_EQ(first, pattern);
        EXPECT_EQ(second, pattern);
        uint16_t before = 0;
        ASSERT_EQ(quell_read(0x5FFF, &before), 0);
        EXPECT_EQ(before, 0x5000) << "the items before the bad one ran";
    }

    const uint16_t program[2] = {0xA1, 0xA2};
    ASSERT_EQ(quell_writegp_block_verify(GenericPointer{1, 0x10}, 2, program), 0) << lastError();
    uint16_t aliased = 0;
    ASSERT_EQ(quell_read(0x4009, &aliased), 0) << lastError();
    EXPECT_EQ(aliased, 0xA2) << "space 1 reaches the word map at 0x4000 + byte address / 2";

    ASSERT_EQ(quell_write(0x1000, 0xBEEF), 0) << lastError();
    uint16_t word = 0;
    ASSERT_EQ(quell_read(0x1000, &word), 0) << lastError();
    EXPECT_EQ(word, 0xBEEF);
    ASSERT_EQ(quell_write_verify(0x1001, 0x1234), 0) << lastError();
    ASSERT_EQ(quell_read_verify(0x1001, &word), 0) << lastError();
    EXPECT_EQ(word, 0x1234);

    // Longer than one request carries: split, and put back together in order.
    std::vector<uint16_t> block(40000), back(40000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint16_t>(i * 7 + 3);
    ASSERT_EQ(quell_write_block_verify(0x2000, 40000, block.data()), 0) << lastError();
    ASSERT_EQ(quell_read_block(0x2000, 40000, back.data()), 0) << lastError();
    EXPECT_EQ(back, block);
    ASSERT_EQ(quell_read_block_verify(0x2000, 40000, back.data()), 0) << lastError();
    EXPECT_EQ(back, block);

    uint16_t one = 0x55, two = 0;
    quell_item items[2];
    quell_makewrite(&items[0], 0x3000, 1, &one);
    quell_makeread(&items[1], 0x3000, 1, &two);
    ASSERT_EQ(quell_sequence(items, 2), 0) << lastError();
    EXPECT_EQ(two, 0x55);


    EXPECT_EQ(quell_set_core_type(4), 0) << lastError();
    EXPECT_EQ(quell_get_core_type(), 4);
    EXPECT_NE(quell_set_core_type(77), 0);
    EXPECT_NE(lastError().find("quellinkd: quell_set_core_type: unknown core type 77"), std::string::npos) << lastError();
    EXPECT_EQ(quell_set_proc_type(9), 0) << lastError();
    EXPECT_EQ(quell_xap_reset_and_stop(), 0) << lastError();
    EXPECT_EQ(quell_xap_stopped(), 1);
    EXPECT_EQ(quell_zqcmd_init(0x10, 0x20), 0) << lastError();
    EXPECT_EQ(quell_subsystem_select_type(2), 0) << lastError();
    EXPECT_NE(quell_subsystem_select_type(9), 0);
}

TEST_F(Remote, FaultSettingsReachTheFarDutAndErrorsComeBackWithTheirText) {
    startDaemon();
    ASSERT_NE(quell_open(settings("SIMFAILREAD=0x100").c_str(), 1, -1), 0) << lastError();
    uint16_t word = 0;
    EXPECT_EQ(quell_read(0x100, &word), 1);
    EXPECT_NE(lastError().find("quell_read: read of 1 words at 0x0100 failed: quellinkd: quell_read_block: read of 1 words at 0x0100 failed"),
              std::string::npos)
        << lastError();
    EXPECT_EQ(quell_read(0x101, &word), 0) << "the connection goes on: " << lastError();

    // Verified accesses run on the far side; its text follows the near one.
    EXPECT_EQ(quell_read_verify(0x100, &word), 1);
    EXPECT_EQ(lastError(), "quell_read_verify: verified read of 1 words at 0x0100 failed: quellinkd: "
                           "quell_read_block_verify: read of 1 words at 0x0100 failed");
    ASSERT_EQ(quell_write(0x200, 0x10), 0);
    ASSERT_EQ(quell_setvar("SIMCORRUPTREAD", "0x200"), 0) << lastError();
    EXPECT_NE(quell_write_verify(0x200, 0x10), 0);
    EXPECT_EQ(quell_get_last_error(0, nullptr), 5) << "the far side's verify failure code: " << lastError();
    EXPECT_EQ(lastError(), "quell_write_verify: verified write of 1 words at 0x0200 failed: quellinkd: "
                           "quell_write_block_verify: word 0x0200 read back 0x0011 after writing 0x0010");
    ASSERT_EQ(quell_setvar("SIMFAILWRITE", "0x4009"), 0) << lastError();
    const uint16_t program[2] = {0xA1, 0xA2};
    EXPECT_EQ(quell_writegp_block_verify(GenericPointer{1, 0x10}, 2, program), 1);
    EXPECT_EQ(lastError(), "quell_writegp_block_verify: verified write of 2 words at space 1, byte address 0x10 failed: "
                           "quellinkd: quell_writegp_block_verify: write of 2 words at space 1, byte address 0x10 failed");

    // Settings that name a file on the daemon's machine: the DUT would write
    // its flash or EEPROM there.
    for (const auto& [given, named] : {std::pair{"SIMFLASH", "SIMFLASH"}, {"SIMEEPROM", "SIMEEPROM"},
                                        {"simeeprom", "SIMEEPROM"}}) {
        EXPECT_NE(quell_setvar(given, "/tmp/x"), 0) << given;
        EXPECT_NE(lastError().find(std::string("does not let clients set ") + named), std::string::npos)
            << lastError();
    }
    EXPECT_NE(quell_setvar("SIMPER", "200"), 0) << "the far side checks values";
    EXPECT_NE(lastError().find("SIMPER=200"), std::string::npos) << lastError();

    // A new connection starts from the default link conditions.
    quell_close();
    ASSERT_NE(quell_open(settings().c_str(), 1, -1), 0) << lastError();
    EXPECT_EQ(quell_read(0x100, &word), 0) << lastError();
}

TEST_F(Remote, SpaceWritesGoManyPerRequestAndStopAtTheFailingBlock) {
    startDaemon();
    ASSERT_NE(quell_open(settings().c_str(), 1, -1), 0) << lastError();
    // Space 1 reaches the word map at 0x4000 + byte address / 2.
    const uint16_t words[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    const quellink::SpaceWrite blocks[3] = {{1, 0x00, 2, words[0]}, {1, 0x20, 2, words[1]}, {1, 0x40, 2, words[2]}};
    uint64_t before = quellink::testing::remoteRequests();
    EXPECT_EQ(quellink_client::writeSpacesVerified(blocks), 3u) << lastError();
    EXPECT_EQ(quellink::testing::remoteRequests() - before, 1u) << "three blocks, one request";
    uint16_t word = 0;
    ASSERT_EQ(quell_read(0x4021, &word), 0);
    EXPECT_EQ(word, 6);

    ASSERT_EQ(quell_setvar("SIMFAILWRITE", "0x4010"), 0) << lastError();
    const uint16_t other[3][2] = {{7, 7}, {8, 8}, {9, 9}};
    const quellink::SpaceWrite again[3] = {{1, 0x00, 2, other[0]}, {1, 0x20, 2, other[1]}, {1, 0x40, 2, other[2]}};
    EXPECT_EQ(quellink_client::writeSpacesVerified(again), 1u);
    EXPECT_EQ(lastError(), "quell_writegp_block_verify: verified write of 2 words at space 1, byte address 0x20 failed: "
                           "quellinkd: quell_writegp_block_verify: write of 2 words at space 1, byte address 0x20 failed");
    ASSERT_EQ(quell_read(0x4000, &word), 0);
    EXPECT_EQ(word, 7) << "the block before was written";
    ASSERT_EQ(quell_read(0x4020, &word), 0);
    EXPECT_EQ(word, 5) << "the block after was not";

    // A block larger than one request goes alone, split; a bad space stops
    // the batch before it with the text of a single write.
    ASSERT_EQ(quell_setvar("SIMFAILWRITE", ""), 0) << lastError();
    const std::vector<uint16_t> large(20000, 0x7777);
    const quellink::SpaceWrite mixed[3] = {
        {1, 0x40, 2, other[2]}, {16, 0x1000, 20000, large.data()}, {2, 0, 2, other[0]}};
    before = quellink::testing::remoteRequests();
    EXPECT_EQ(quellink_client::writeSpacesVerified(mixed), 2u);
    EXPECT_EQ(quellink::testing::remoteRequests() - before, 3u) << "one request, then the large block in two";
    EXPECT_NE(lastError().find("quell_writegp_block_verify: memory space 2 cannot be reached"), std::string::npos)
        << lastError();
    ASSERT_EQ(quell_read(0x8000 + 0x800 + 19999, &word), 0);  // space 16 is the word map from 0x8000
    EXPECT_EQ(word, 0x7777) << "the large block's last word";
}

// A bad REMOTE setting fails the open with its name and the accepted values.
struct SettingCase {
    const char* name;
    const char* settings;
    const char* error;
};

class RemoteSetting : public Remote, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(RemoteSetting, FailsTheOpenWithWhatIsAccepted) {
    EXPECT_EQ(quell_open(GetParam().settings, 1, -1), 0);
    EXPECT_NE(lastError().find(GetParam().error), std::string::npos) << lastError();
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoteSetting,
    ::testing::Values(
        SettingCase{"port_zero", "SPITRANS=REMOTE SPIREMOTEPORT=0", "SPIREMOTEPORT='0' is not a port from 1 to 65535"},
        SettingCase{"port_name", "SPITRANS=REMOTE SPIREMOTEPORT=quell", "SPIREMOTEPORT='quell' is not a port"},
        SettingCase{"timeout_zero", "SPITRANS=REMOTE SPIREMOTETIMEOUT=0",
                    "SPIREMOTETIMEOUT='0' is not seconds from 0.001 to 600, fractions allowed"},
        SettingCase{"wait_too_long", "SPITRANS=REMOTE SPIREMOTEWAIT=3601",
                    "SPIREMOTEWAIT='3601' is not seconds from 0 to 3600, fractions allowed"},
        SettingCase{"address_empty",
                    "SPITRANS=REMOTE SPIREMOTEIP=", "SPIREMOTEIP='' is not an IPv4 address, or a host name"},
        SettingCase{"misspelt_name", "SPITRANS=REMOTE SPIREMOTEPROT=10122",
                    "unknown setting 'SPIREMOTEPROT' (REMOTE knows SPIREMOTEIP, SPIREMOTEPORT, SPIREMOTETIMEOUT"},
        SettingCase{"token_file_missing", "SPITRANS=REMOTE SPIREMOTETOKENFILE=/nonexistent/Token",
                    "SPIREMOTETOKENFILE: cannot open access token file '/nonexistent/Token'"},
        SettingCase{"token_file_a_folder", "SPITRANS=REMOTE SPIREMOTETOKENFILE=/", "it is a folder, not a file"}),
    [](const ::testing::TestParamInfo<SettingCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(Remote, OpenFailsClearlyWithoutADaemon) {
    EXPECT_EQ(quell_open("SPITRANS=REMOTE SPIREMOTEIP=127.0.0.22", 1, -1), 0);
    EXPECT_NE(lastError().find("no quellinkd reached at SPIREMOTEIP=127.0.0.22 port 10122 (netspan error 1284: Unable to connect)"),
              std::string::npos)
        << lastError();
    EXPECT_EQ(quell_open("SPITRANS=REMOTE SPIREMOTEIP=127.0.0", 1, -1), 0);
    EXPECT_NE(lastError().find("Couldn't parse IP address (127.0.0)"), std::string::npos) << lastError();
}

TEST_F(Remote, ListenerThatNeverAcceptsFailsTheOpenAtTheConnectTimeOut) {
    // A queue of length 0 holds one connection; the next is never answered.
    uint16_t bound = 0;
    const int listener = wire_testing::listenOnLoopback(0x7F00001Eu, 0, 0, bound);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(bound);
    address.sin_addr.s_addr = htonl(0x7F00001Eu);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string port = std::to_string(bound);
    EXPECT_EQ(quell_open(("SPITRANS=REMOTE SPIREMOTEIP=127.0.0.30 SPIREMOTETIMEOUT=0.05 SPIREMOTEPORT=" + port).c_str(),
                         1, -1),
              0);
    EXPECT_NE(lastError().find("no quellinkd reached at SPIREMOTEIP=127.0.0.30 port " + port +
                               " (netspan error 1284: Unable to connect (no answer from 127.0.0.30 port " + port +
                               " within 0.05 s; SPIREMOTETIMEOUT sets the wait))"),
              std::string::npos)
        << lastError();
    ::close(filler);
    ::close(listener);
}

TEST_F(Remote, HostNamesReachTheDaemon) {
    const Daemon& daemon = startDaemon();
    ASSERT_NE(quell_open(("SPITRANS=REMOTE SPIREMOTEIP=localhost SPIREMOTEPORT=" + daemon.port()).c_str(), 1, -1), 0)
        << lastError();
    EXPECT_STREQ(quell_getvar("SPIREMOTEIP"), "localhost");
    uint16_t word = 0;
    EXPECT_EQ(quell_read(0xFE81, &word), 0) << lastError();
}

TEST_F(Remote, DaemonStoppedFailsTheNextAccessWithWhyAndTheConnectionIsDropped) {
    Daemon& daemon = startDaemon();
    ASSERT_NE(quell_open(settings().c_str(), 1, -1), 0) << lastError();
    EXPECT_EQ(daemon.stop(), 0) << daemon.child().output();
    uint16_t word = 0;
    EXPECT_EQ(quell_read(0, &word), 1);
    EXPECT_NE(lastError().find("quellinkd at SPIREMOTEIP=127.0.0.1 port " + daemon.port() +
                               " closed the connection (quellinkd is stopping); no quellinkd answers there now "
                               "(netspan error 1284"),
              std::string::npos)
        << lastError();
    EXPECT_EQ(quell_read(0, &word), 1);
    EXPECT_NE(lastError().find("connection to quellinkd was lost; open the transport again"), std::string::npos)
        << lastError();
}

TEST_F(Remote, IdleDropIsMendedByOneReconnectWithTheSettingsAgain) {
    Daemon& daemon = startDaemon({"--idle-timeout", "0.05"});
    ASSERT_NE(quell_open(settings("SIMFAILREAD=0x100").c_str(), 1, -1), 0) << lastError();
    ASSERT_EQ(quell_setvar("SIMFAILWRITE", "0x101"), 0) << lastError();
    ASSERT_EQ(quell_write(0x3000, 0xFACE), 0) << lastError();
    ASSERT_TRUE(daemon.child().readUntil("disconnected: idle for more than 50 ms")) << daemon.child().output();
    uint16_t word = 0;
    ASSERT_EQ(quell_read(0x3000, &word), 0) << lastError();
    EXPECT_EQ(word, 0xFACE) << "the same DUT";
    EXPECT_EQ(quell_read(0x100, &word), 1) << "the open's setting holds again";
    EXPECT_EQ(quell_write(0x101, 1), 1) << "and so does the one set later";
    EXPECT_NE(lastError().find("quellinkd: quell_write_block: write of 1 words at 0x0101 failed"), std::string::npos)
        << lastError();
}

TEST_F(Remote, RestartedDaemonIsAnErrorNeverASilentCarryOn) {
    auto daemon = std::make_unique<Daemon>();
    ASSERT_TRUE(daemon->ready()) << daemon->child().output();
    const std::string port = daemon->port();
    ASSERT_NE(quell_open(daemon->settings().c_str(), 1, -1), 0) << lastError();
    ASSERT_EQ(daemon->stop(), 0);
    // Another daemon on the same port: its DUT starts afresh.
    Daemon& restarted = startDaemon({"--port", port});
    ASSERT_TRUE(restarted.ready()) << restarted.child().output();
    uint16_t word = 0;
    EXPECT_EQ(quell_read(0, &word), 1);
    EXPECT_NE(
        lastError().find("closed the connection (quellinkd is stopping); quellinkd was restarted since, so its DUT "
                         "started afresh: open the transport again"),
        std::string::npos)
        << lastError();
}

TEST_F(Remote, BusyDaemonSaysWhoHasItOrLetsTheClientWait) {
    Daemon& daemon = startDaemon();
    // Another client holds the DUT: a bare connection that sent nothing.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(daemon.port())));
    address.sin_addr.s_addr = htonl(0x7F000005u);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    address.sin_addr.s_addr = htonl(0x7F000001u);
    ASSERT_EQ(::connect(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(daemon.child().readUntil("client 127.0.0.5:")) << daemon.child().output();

    EXPECT_EQ(quell_open(settings().c_str(), 1, -1), 0);
    EXPECT_TRUE(std::regex_search(lastError(), std::regex("refused the connection: busy: serving 127\\.0\\.0\\.5 since "
                                                          "[0-9:]{8} \\(SPIREMOTEWAIT=SECONDS waits for it\\)")))
        << lastError();

    auto waited =
        std::async(std::launch::async, [&] { return quell_open(settings("SPIREMOTEWAIT=20").c_str(), 1, -1); });
    ASSERT_TRUE(daemon.child().readUntil("waits up to 20 s for the DUT")) << daemon.child().output();
    ::close(holder);
    ASSERT_NE(waited.get(), 0) << lastError();
    uint16_t word = 0;
    EXPECT_EQ(quell_read(0xFE81, &word), 0) << lastError();
}

TEST_F(Remote, AccessTokenIsAcceptedRefusedOrMissedAndNeverShown) {
    bytes_testing::ScratchDir scratch;
    const std::string secret = "Bench-Token-7f3a";
    const std::string daemonToken = scratch.write("daemon.token", secret + "\n");
    const std::string sameToken = scratch.write("Same.Token", secret);
    const std::string otherToken = scratch.write("other.token", secret + "X");
    ::chmod(daemonToken.c_str(), 0600);
    Daemon& daemon = startDaemon({"--token-file", daemonToken});
    EXPECT_NE(daemon.child().output().find("(clients must prove the access token)"), std::string::npos);

    // Absent, wrong, right.
    EXPECT_EQ(quell_open(settings().c_str(), 1, -1), 0);
    EXPECT_NE(lastError().find("requires an access token: set SPIREMOTETOKENFILE to a file that holds it"),
              std::string::npos)
        << lastError();
    EXPECT_EQ(quell_open(settings("SPIREMOTETOKENFILE=" + otherToken).c_str(), 1, -1), 0);
    EXPECT_NE(lastError().find("refused the connection: access token proof does not match"), std::string::npos)
        << lastError();
    EXPECT_EQ(lastError().find(secret), std::string::npos) << lastError();
    ASSERT_NE(quell_open(settings("SPIREMOTETOKENFILE=" + sameToken).c_str(), 1, -1), 0) << lastError();
    EXPECT_EQ(quell_getvar("SPIREMOTETOKENFILE"), sameToken) << "the file's name, in its case";
    uint16_t word = 0;
    EXPECT_EQ(quell_read(0xFE81, &word), 0) << lastError();
    quell_close();

    EXPECT_EQ(daemon.stop(), 0);
    EXPECT_NE(daemon.child().output().find("access token proof does not match"), std::string::npos)
        << daemon.child().output();
    EXPECT_EQ(daemon.child().output().find(secret), std::string::npos) << daemon.child().output();
}

TEST_F(Remote, EnumerateListsTheDaemonOnThePortOfTheLatestSettings) {
    Daemon& daemon = startDaemon();
    ASSERT_NE(quell_open(settings().c_str(), 1, -1), 0) << lastError();
    quell_close();
    quell_device_entry* list = nullptr;
    int count = -1;
    ASSERT_EQ(quell_enumerate("REMOTE", &list, &count), 0) << lastError();
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].port, 0u);
    EXPECT_STREQ(list[0].name, "remote");
    quell_enumerate_free(list, count);

    ASSERT_EQ(daemon.stop(), 0);
    ASSERT_EQ(quell_enumerate("REMOTE", &list, &count), 0) << lastError();
    EXPECT_EQ(count, 0) << "no daemon there, nothing listed";
    quell_enumerate_free(list, count);
}

TEST_F(Remote, LogReaderGoneLeavesTheDaemonServing) {
    // As `quellinkd 2>&1 | head -n 1`: the reader leaves after one line.
    Daemon& daemon = startDaemon();
    daemon.child().closeOutput();
    for (int round = 0; round < 3; ++round) {
        ASSERT_NE(quell_open(settings().c_str(), 1, -1), 0) << round << ": " << lastError();
        uint16_t word = 0;
        EXPECT_EQ(quell_read(0xFE81, &word), 0) << lastError();
        quell_close();
    }
    EXPECT_EQ(daemon.stop(), 0) << "ended by SIGTERM as asked, not by SIGPIPE";
}

TEST_F(Remote, TwoDaemonsOnTwoPortsServeOneScript) {
    const std::string orvana = std::string(BENCHKIT_BUILD_DIR) + "/bin/orvana";
    if (::access(orvana.c_str(), X_OK) != 0) GTEST_SKIP() << "orvana not built";
    const Daemon& first = startDaemon();
    const Daemon& second = startDaemon();
    ASSERT_NE(first.port(), second.port());
    // Each DUT keeps its own word: written on both, read back on both.
    const std::string script =
        "a = argv(1); b = argv(2); at = hex2dec('7100');"
        "orxbuslink('OPEN', a); orxbuslink(at, 4369); orxbuslink('CLOSE');"
        "orxbuslink('OPEN', b); orxbuslink(at, 8738); orxbuslink('CLOSE');"
        "orxbuslink('OPEN', a); x = orxbuslink(at); orxbuslink('CLOSE');"
        "orxbuslink('OPEN', b); y = orxbuslink(at); orxbuslink('CLOSE');"
        "fprintf('first %d second %d\\n', x, y);";
    Child run({orvana, "-e", script, first.settings(), second.settings()}, false);
    ASSERT_EQ(run.finish(), 0) << run.output();
    EXPECT_NE(run.output().find("first 4369 second 8738"), std::string::npos) << run.output();
}

// A daemon that keeps its stores in files: what one client wrote into the
// EEPROM is there for the next client, in the file, and after a restart.
TEST_F(Remote, StoreFilesKeepWhatOneClientWroteForTheNextAndAcrossARestart) {
    const std::string eepromtool = std::string(BENCHKIT_BUILD_DIR) + "/bin/eepromtool";
    if (::access(eepromtool.c_str(), X_OK) != 0) GTEST_SKIP() << "eepromtool not built";
    bytes_testing::ScratchDir scratch;
    std::string words;
    for (const uint16_t word : {0xBE11, 0x0002, 0xFACE, 0x1234}) words += {char(word & 0xFF), char(word >> 8)};
    const std::string wordsFile = scratch.write("words.bin", words);
    const std::vector<std::string> stores{"--flash-file", scratch.file_path("flash.bin"), "--eeprom-file",
                                          scratch.file_path("eeprom.bin")};
    const auto eepromtoolOn = [&](const Daemon& daemon, const char* command) {
        Child run({eepromtool, "--transport", daemon.settings(), command, wordsFile}, false);
        const int status = run.finish();
        return status == 0 ? std::string() : std::to_string(status) + ": " + run.output();
    };

    Daemon& first = startDaemon(stores);
    EXPECT_NE(first.child().output().find("the EEPROM is kept in " + scratch.file_path("eeprom.bin")),
              std::string::npos)
        << first.child().output();
    EXPECT_EQ(eepromtoolOn(first, "write"), "");
    EXPECT_EQ(eepromtoolOn(first, "verify"), "") << "the next client";
    ASSERT_EQ(first.stop(), 0) << first.child().output();
    const std::string kept = scratch.read("eeprom.bin");
    EXPECT_EQ(kept.size(), 8192u * 2);
    EXPECT_EQ(kept.substr(0, words.size()), words);

    Daemon& restarted = startDaemon(stores);
    EXPECT_EQ(eepromtoolOn(restarted, "verify"), "") << "after the restart";
}

// A store file the daemon cannot take stops it before any client, naming
// the option and the file.
TEST_F(Remote, StoreFileThatCannotBeTakenStopsTheDaemon) {
    bytes_testing::ScratchDir scratch;
    const std::string held = scratch.file_path("eeprom.bin");
    const std::string noFolder = scratch.file_path("no-such-folder/flash.bin");
    startDaemon({"--eeprom-file", held});
    ASSERT_NE(quell_open(settings().c_str(), 1, -1), 0) << lastError();  // served: the file is held
    for (const auto& [options, says] :
         {std::pair{std::vector<std::string>{"--eeprom-file", held},
                    "--eeprom-file: quell_setvar: SIMEEPROM=" + held + ": '" + held + "' is held by process"},
          std::pair{std::vector<std::string>{"--flash-file", noFolder},
                    "--flash-file: quell_setvar: SIMFLASH=" + noFolder + ": cannot keep the store in '" + noFolder +
                        "': its folder '" + scratch.file_path("no-such-folder") + "' does not exist"}}) {
        Daemon refused(options);
        EXPECT_FALSE(refused.ready());
        EXPECT_EQ(refused.child().finish(), 2) << refused.child().output();
        EXPECT_NE(refused.child().output().find(says), std::string::npos) << refused.child().output();
    }
}

// The bring-up script's output with the numbers of its counter rows ("1  503
// 50 35 9.94") taken out; they follow the wall clock.  `frames` gets each
// row's frame count.
std::string withoutCounts(const std::string& output, std::vector<unsigned long>& frames) {
    std::string kept;
    size_t begin = 0;
    while (begin < output.size()) {
        size_t end = output.find('\n', begin);
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string line = output.substr(begin, end - begin);
        unsigned read = 0;
        unsigned long total = 0, errors = 0, fcs = 0;
        double per = 0;
        if (std::sscanf(line.c_str(), "%u %lu %lu %lu %lf", &read, &total, &errors, &fcs, &per) == 5) {
            frames.push_back(total);
            kept += std::to_string(read) + " (counts)\n";
        } else {
            kept += line;
        }
        begin = end;
    }
    return kept;
}

TEST_F(Remote, BringupScriptPrintsTheSameOverRemoteAsOnSim) {
    std::vector<std::string> run = exampleRun("uwb_bringup.orv", "uwb-sim.xbv");
    if (run.empty()) GTEST_SKIP() << "orvana or the sample firmware not built";
    startDaemon();
    run.push_back("SPITRANS=SIM SIMPER=10");
    Child sim(run, false);
    ASSERT_EQ(sim.finish(), 0) << sim.output();
    run.back() = settings("SIMPER=10");
    Child remote(run, false);
    ASSERT_EQ(remote.finish(), 0) << remote.output();
    EXPECT_NE(sim.output().find("Firmware build:   uwb-sim"), std::string::npos) << sim.output();
    std::vector<unsigned long> simFrames, remoteFrames;
    EXPECT_EQ(withoutCounts(remote.output(), remoteFrames), withoutCounts(sim.output(), simFrames));
    // One frame a millisecond, read after half a second and after a second
    // (less a little: the clock of the script's pause and the DUT's may differ
    // in rate by a few hundred ppm).
    for (const auto& frames : {simFrames, remoteFrames}) {
        ASSERT_EQ(frames.size(), 2u) << sim.output() << remote.output();
        EXPECT_GE(frames[0], 490u);
        EXPECT_GE(frames[1], 990u);
    }
}

// orxbrisel's connect opens REMOTE like any transport: the Wi-Fi firmware
// loads into the far DUT and its radio answers from there.
TEST_F(Remote, WifiScriptRunsThroughRemote) {
    std::vector<std::string> run = exampleRun("wifi_rx.orv", "wifi-sim.fw");
    if (run.empty()) GTEST_SKIP() << "orvana or the sample firmware not built";
    startDaemon();
    run.push_back(settings("SIMPER=10 SIMSEED=3"));
    Child remote(run, false);
    ASSERT_EQ(remote.finish(), 0) << remote.output();
    EXPECT_NE(remote.output().find("Firmware version: 5.2.0.7\n"), std::string::npos) << remote.output();
    EXPECT_NE(remote.output().find("\n3 "), std::string::npos) << "three reads of the counters: " << remote.output();
    EXPECT_NE(remote.output().find("Disconnected."), std::string::npos) << remote.output();
}

TEST_F(Remote, OrxbuslinkReadsAndWritesThroughRemote) {
    const std::string orvana = std::string(BENCHKIT_BUILD_DIR) + "/bin/orvana";
    const std::string script = std::string(BENCHKIT_SOURCE_DIR) + "/examples/spi_peek.orv";
    if (::access(orvana.c_str(), X_OK) != 0) GTEST_SKIP() << "orvana not built";
    startDaemon();
    Child remote({orvana, script, settings()}, false);
    ASSERT_EQ(remote.finish(), 0) << remote.output();
    EXPECT_NE(remote.output().find("Chip id: 0x0020"), std::string::npos) << remote.output();
    EXPECT_NE(remote.output().find("Read back: 1234 ABCD FFFF"), std::string::npos) << remote.output();
}

} // namespace
