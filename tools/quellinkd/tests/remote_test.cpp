// The REMOTE transport of this test program's library against a quellinkd
// program.  Each test starts its own daemon on its own 127.0.0.x address
// (port 10122, which the plug-in always uses), so tests run side by side.
#include "quellink.h"
#include "quellink_testing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

std::string lastError() {
    const char* text = nullptr;
    quell_get_last_error(0, &text);
    return text ? text : "(null)";
}

// A child process whose stdout or stderr the test reads.
class Child {
public:
    Child(std::vector<std::string> args, bool readStderr) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], readStderr ? 2 : 1);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    // Reads output until `text` appears or the stream ends (bounded wait).
    bool readUntil(const std::string& text, int timeoutMs = 20000) {
        while (output_.find(text) == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return false;
            output_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // Sends `signal` (0: none), reads the rest and returns the exit status.
    int finish(int signal = 0) {
        if (signal) ::kill(pid_, signal);
        while (readUntil("\x01never", 20000)) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& output() const { return output_; }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

class Remote : public ::testing::Test {
protected:
    // Starts quellinkd on 127.0.0.<host> and opens the REMOTE transport on it.
    void startDaemon(int host) {
        address_ = "127.0.0." + std::to_string(host);
        daemon_ = std::make_unique<Child>(
            std::vector<std::string>{QUELLINKD_PROGRAM, "--listen", address_, "--idle-timeout", "20"}, true);
        ASSERT_TRUE(daemon_->started());
        ASSERT_TRUE(daemon_->readUntil("serving the virtual DUT on " + address_ + ":10122")) << daemon_->output();
    }
    std::string settings(const std::string& more = "") const {
        return "SPITRANS=REMOTE SPIREMOTEIP=" + address_ + (more.empty() ? "" : " " + more);
    }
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
        if (daemon_ && daemon_->started()) {
            EXPECT_EQ(daemon_->finish(SIGTERM), 0) << daemon_->output();
            EXPECT_NE(daemon_->output().find("quellinkd: stopped"), std::string::npos) << daemon_->output();
        }
    }
    std::unique_ptr<Child> daemon_;
    std::string address_;
};

TEST_F(Remote, EveryOperationReachesTheFarDut) {
    startDaemon(20);
    ASSERT_NE(quell_open(settings().c_str(), 1, -1), 0) << lastError();
    EXPECT_STREQ(quell_getvar("SPIREMOTEIP"), address_.c_str());
    // Sequences travel whole; more than fits one request is packed into
    // several, an item past the word map stops the run after the items before.
    {
        std::vector<uint16_t> pattern(12000), first(12000), second(12000), tail(1);
        for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint16_t>(0x5000 + i);
        quell_item steps[5];
        quell_makewrite(&steps[0], 0x6000, 12000, pattern.data());
        quell_makeread(&steps[1], 0x6000, 12000, first.data());
        quell_makeread(&steps[2], 0x6000, 12000, second.data());
        quell_makewrite(&steps[3], 0x5FFF, 1, pattern.data());
        quell_makeread(&steps[4], 0xFFFF, 2, tail.data());
        EXPECT_EQ(quell_sequence(steps, 5), 1);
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
    startDaemon(21);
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

TEST_F(Remote, OpenFailsClearlyWithoutADaemon) {
    EXPECT_EQ(quell_open("SPITRANS=REMOTE SPIREMOTEIP=127.0.0.22", 1, -1), 0);
    EXPECT_NE(lastError().find("no quellinkd reached at SPIREMOTEIP=127.0.0.22 port 10122 (netspan error 1284: Unable to connect)"),
              std::string::npos)
        << lastError();
    EXPECT_EQ(quell_open("SPITRANS=REMOTE SPIREMOTEIP=127.0.0", 1, -1), 0);
    EXPECT_NE(lastError().find("Couldn't parse IP address (127.0.0)"), std::string::npos) << lastError();
}

TEST_F(Remote, DaemonGoneFailsTheNextAccessAndTheConnectionIsDropped) {
    startDaemon(23);
    ASSERT_NE(quell_open(settings().c_str(), 1, -1), 0) << lastError();
    EXPECT_EQ(daemon_->finish(SIGTERM), 0) << daemon_->output();
    daemon_.reset();
    uint16_t word = 0;
    EXPECT_EQ(quell_read(0, &word), 1);
    EXPECT_NE(lastError().find("netspan error 128"), std::string::npos) << lastError();
    EXPECT_EQ(quell_read(0, &word), 1);
    EXPECT_NE(lastError().find("connection to quellinkd was lost; open the transport again"), std::string::npos)
        << lastError();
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
    startDaemon(24);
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

} // namespace

namespace {

// orxbrisel's connect opens REMOTE like any transport: the Wi-Fi firmware
// loads into the far DUT and its radio answers from there.
TEST_F(Remote, WifiScriptRunsThroughRemote) {
    std::vector<std::string> run = exampleRun("wifi_rx.orv", "wifi-sim.fw");
    if (run.empty()) GTEST_SKIP() << "orvana or the sample firmware not built";
    startDaemon(26);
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
    startDaemon(25);
    Child remote({orvana, script, settings()}, false);
    ASSERT_EQ(remote.finish(), 0) << remote.output();
    EXPECT_NE(remote.output().find("Chip id: 0x0020"), std::string::npos) << remote.output();
    EXPECT_NE(remote.output().find("Read back: 1234 ABCD FFFF"), std::string::npos) << remote.output();
}

} // namespace
