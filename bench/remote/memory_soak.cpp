// Memory soak of quellinkd: rounds in which a client writes every word of
// every memory the chip has (spaces 17, 32 and 33), floods addresses outside
// them with 1000 blocks, and reconnects, until SECONDS have passed; the
// daemon's resident memory (VmRSS, and its peak VmHWM, from /proc/PID/status)
// must stay under 64 MiB throughout.
//
//   build-bench/bench/memory_soak [SECONDS [QUELLINKD]]   (SECONDS 1 to 300, default 30)
//
// Starts its own quellinkd on 127.0.0.42 (loopback only).  Exit 0: every
// write inside landed verified, every write outside was refused with the
// space's ranges in the text, and the daemon stayed under the limit.
#include "quellink.h"
#include "vdut/boot.h"
#include "vdut/dut.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kAddress = "127.0.0.42";
constexpr const char* kSettings = "SPITRANS=REMOTE SPIREMOTEIP=127.0.0.42";
constexpr uint64_t kLimitKiB = 64 * 1024;
constexpr uint32_t kBlockWords = 16000; // the largest block one request carries
constexpr int kRefusedWrites = 1000; // a round: every word once, these refused, a reconnect
constexpr int kMaxRounds = 10000;

using Clock = std::chrono::steady_clock;

// A quellinkd child process, stopped with SIGTERM when this ends.
class DaemonProcess {
public:
    explicit DaemonProcess(const char* program) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(quiet, 2); // it logs every connection
        ::execl(program, program, "--listen", kAddress, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ~DaemonProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

    // One field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); 0 when unreadable.
    uint64_t statusKiB(const std::string& field) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field + ":", 0) == 0) return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10);
        return 0;
    }

private:
    pid_t pid_ = -1;
};

struct Soak {
    const DaemonProcess& daemon;
    Clock::time_point deadline;
    uint64_t wordsWritten = 0;
    uint64_t writesRefused = 0;
    uint64_t peakRssKiB = 0;
    bool failed = false;

    void fail(const std::string& what) {
        if (!failed) std::printf("memory_soak: %s\n", what.c_str());
        failed = true;
    }
    // The transport's text of its latest failure.
    static std::string transportError() {
        const char* text = "";
        quell_get_last_error(0, &text);
        return text;
    }
    // A round that outlasts the time limit by more than a minute fails.
    bool inTime() {
        if (Clock::now() > deadline + std::chrono::minutes(1)) fail("a round ran a minute past the time limit");
        return !failed;
    }
    void measure(const std::string& when, bool show) {
        const uint64_t rss = daemon.statusKiB("VmRSS");
        peakRssKiB = std::max(peakRssKiB, rss);
        if (show) std::printf("  %-20s daemon VmRSS %6.1f MiB\n", when.c_str(), static_cast<double>(rss) / 1024);
        if (rss == 0) fail("cannot read /proc/" + std::to_string(daemon.pid()) + "/status");
        if (rss >= kLimitKiB) fail("daemon VmRSS over 64 MiB " + when);
    }

    // Program memory takes writes once the chip's key words reached setupRegC.
    void unlockProgramMemory() {
        const uint16_t setupRegC = vdut::setupRegCForChip(vdut::kDefaultChipId);
        for (const uint16_t key : vdut::kSetupKeyWords)
            if (quell_write(setupRegC, key) != 0) fail("key word write: " + transportError());
    }

    void writeEveryWord(uint16_t seed) {
        std::vector<uint16_t> words(kBlockWords);
        for (const vdut::SpaceRange& range : vdut::spaceRanges()) {
            if (range.wordMapBase) continue; // the word map has its fixed size
            for (uint64_t at = range.first; at <= range.last && inTime(); at += 2ull * kBlockWords) {
                const auto count = static_cast<uint32_t>(std::min<uint64_t>(kBlockWords, (range.last + 1 - at) / 2));
                for (uint32_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(seed + (at / 2 + i) * 40503u);
                const GenericPointer where{range.space, static_cast<uint32_t>(at)};
                if (quell_writegp_block_verify(where, count, words.data()) != 0)
                    return fail("write inside space " + std::to_string(range.space) + ": " + transportError());
                wordsWritten += count;
            }
        }
    }

    // One block past the end of each memory, then blocks spread over the
    // 2^31 byte addresses above the Wi-Fi code memory: all refused.
    void floodOutside() {
        std::vector<uint16_t> words(kBlockWords, 0xDEAD);
        const uint32_t spaces[] = {vdut::kSpaceProgram1, vdut::kSpaceDataMem2, vdut::kSpaceProgram2};
        for (int i = 0; i < kRefusedWrites && inTime(); ++i) {
            const uint32_t space = spaces[i % 3];
            const uint32_t onePast = space == vdut::kSpaceDataMem2 ? vdut::kDataMemory2Bytes : vdut::kProgramMemoryBytes;
            const uint32_t pastWifiCode = vdut::kWifiCodeMemoryFirstByte + vdut::kWifiCodeMemoryBytes;
            const uint32_t byteAddress = i < 3 ? onePast : pastWifiCode + static_cast<uint32_t>(i - 3) * 0x200000u;
            if (quell_writegp_block_verify(GenericPointer{space, byteAddress}, kBlockWords, words.data()) == 0)
                return fail("write outside at space " + std::to_string(space) + " was taken");
            if (transportError().find("holds byte addresses") == std::string::npos)
                return fail("refusal without the space's ranges: " + transportError());
            ++writesRefused;
        }
    }
};

// Opens the REMOTE transport; the daemon may still be starting, so a
// refused connection is tried again, 250 times at most, 20 ms apart.
bool connect() {
    for (int attempt = 0; attempt < 250; ++attempt) {
        if (quell_open(kSettings, 1, -1) != 0) return true;
        const timespec pause{0, 20'000'000};
        ::nanosleep(&pause, nullptr);
    }
    std::fprintf(stderr, "memory_soak: no quellinkd at %s: %s\n", kAddress, Soak::transportError().c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const double seconds = argc > 1 ? std::strtod(argv[1], &end) : 30;
    if (argc > 1 && (end == argv[1] || *end != '\0' || !(seconds >= 1 && seconds <= 300))) {
        std::fprintf(stderr, "memory_soak: SECONDS '%s' is not a number from 1 to 300\n", argv[1]);
        return 2;
    }
    DaemonProcess daemon(argc > 2 ? argv[2] : QUELLINKD_PROGRAM);
    if (daemon.pid() <= 0 || !connect()) return 1;
    const auto start = Clock::now();
    Soak soak{daemon, start + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000))};
    std::printf("memory_soak: quellinkd pid %d on %s, %.0f s\n", static_cast<int>(daemon.pid()), kAddress, seconds);
    soak.measure("after connecting", true);
    int rounds = 0;
    for (; rounds < kMaxRounds && Clock::now() < soak.deadline && !soak.failed; ++rounds) {
        soak.unlockProgramMemory();
        soak.writeEveryWord(static_cast<uint16_t>(rounds * 0x5151));
        soak.floodOutside();
        soak.measure("after round " + std::to_string(rounds + 1), rounds == 0 || (rounds + 1) % 25 == 0);
        quell_close();
        if (!connect()) soak.fail("reconnect failed");
    }
    soak.measure("after reconnecting", true);
    quell_close();
    const uint64_t hwm = daemon.statusKiB("VmHWM");
    soak.peakRssKiB = std::max(soak.peakRssKiB, hwm);
    if (hwm >= kLimitKiB) soak.fail("daemon peak VmHWM over 64 MiB");
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("memory_soak: %d rounds, %llu words written verified, %llu writes refused, in %.1f s; "
                "daemon peak %.1f MiB (VmHWM), limit 64 MiB: %s\n",
                rounds, static_cast<unsigned long long>(soak.wordsWritten),
                static_cast<unsigned long long>(soak.writesRefused), elapsed,
                static_cast<double>(soak.peakRssKiB) / 1024, soak.failed ? "FAILED" : "ok");
    return soak.failed ? 1 : 0;
}
