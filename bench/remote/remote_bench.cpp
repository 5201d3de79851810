// Round trips through the REMOTE transport against a bare TCP ping-pong of
// the same sizes in the same run, a 1 MiB block read against the same bytes
// moved by bare TCP, the sample image's download over REMOTE against SIM,
// and a soak of 100 000 mixed operations checked against a model of memory.
// Everything runs on loopback; the daemon listens on 127.0.0.40.
#include "quellink.h"
#include "vormak/download.h"
#include "vormak/vormak.h"
#include "wire_testing/stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

// Times register, block and firmware access through a daemon in its own process and sets it beside
// baselines that leave out the daemon or the library. One daemon child serves the whole run: the
// first benchmark that needs it starts it, and program exit stops it. The bare TCP peer is instead
// forked for each link object. The quell_ calls here take no handle, so the benchmarks that open a
// transport themselves first close what an earlier one may have left open. Mind the return values:
// quell_open gives 0 on failure, while the reads and writes give 0 on success.
extern char** environ;

namespace {

const char* kRemote = "SPITRANS=REMOTE SPIREMOTEIP=127.0.0.40";

// quellinkd on 127.0.0.40 for the whole run.
class Daemon {
public:
    // Spawns the daemon with its stderr on a pipe and blocks until the log says "serving", so no
    // benchmark connects too early. A failed start leaves ready_ false, which callers must check.
    Daemon() {
        int fds[2];
        // Close-on-exec keeps both pipe ends out of the daemon; the dup2 action below gives it
        // just the copy on descriptor 2. With the parent's write end closed too, the daemon's exit
        // ends the log stream.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::string program = QUELLINKD_PROGRAM, listen = "--listen", address = "127.0.0.40";
        char* argv[] = {program.data(), listen.data(), address.data(), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string seen;
        // The text is gathered and searched as a whole because one read may end in the middle of
        // the word. The 10 s limit applies to each wait, not to the whole start; end of file means
        // the daemon quit first.
        while (pid_ > 0 && seen.find("serving") == std::string::npos) {
            pollfd p{fds[0], POLLIN, 0};
            char buffer[512];
            if (::poll(&p, 1, 10000) <= 0) break;
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<size_t>(n));
        }
        ready_ = seen.find("serving") != std::string::npos;
        log_ = fds[0];
        // The daemon logs every connection; a full pipe would stall it.
        drain_ = std::thread([fd = log_] {
            char buffer[4096];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        });
    }
    ~Daemon() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        // The order matters: the daemon must be gone before the join, since its exit is what ends
        // the drain thread's read, and the descriptor may be closed only once that thread has
        // stopped using it.
        if (drain_.joinable()) drain_.join();
        ::close(log_);
    }
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    int log_ = -1;
    bool ready_ = false;
    std::thread drain_;
};

// A function-local static is built on the first call, so a run filtered to the bare TCP or SIM
// benchmarks starts no daemon.
Daemon& daemon() {
    static Daemon instance;
    return instance;
}

// On false the benchmark is already marked as skipped and the caller must return at once, because
// SkipWithError does not leave the function.
bool openRemote(benchmark::State& state) {
    if (!daemon().ready()) {
        state.SkipWithError("quellinkd did not start");
        return false;
    }
    quell_close();
    if (quell_open(kRemote, 1, -1) == 0) {
        state.SkipWithError("REMOTE open failed");
        return false;
    }
    return true;
}

// A bare TCP echo of the REMOTE framing on 127.0.0.41: reads a request of
// `requestBytes`, answers `replyBytes`.
class PingPong {
public:
    PingPong(size_t requestBytes, size_t replyBytes) : request_(requestBytes, 1), reply_(replyBytes, 2) {
        uint16_t port = 0;
        // Listening starts before the fork, so the connect below can succeed from the backlog even
        // if the child has not reached accept yet.
        listener_ = wire_testing::listenOnLoopback(0x7F000029u, 0, 1, port);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(0x7F000029u);
        // The peer is a process of its own, as quellinkd is.
        server_ = ::fork();
        if (server_ == 0) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            // Without TCP_NODELAY, Nagle's algorithm may hold back small messages until earlier
            // data is acknowledged, which would distort the round-trip time. Both ends set it.
            const int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            std::vector<uint8_t> in(request_.size());
            while (readAll(fd, in.data(), in.size())) ::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            ::_exit(0);
        }
        // Created after the fork, so the child holds no copy of it; closing it in the destructor
        // then ends the child's read loop, and the waitpid there can return.
        client_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~PingPong() {
        ::close(client_);
        if (server_ > 0) ::waitpid(server_, nullptr, 0);
        ::close(listener_);
    }
    bool roundTrip() {
        if (::send(client_, request_.data(), request_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request_.size()))
            return false;
        // The buffer is a member so that its storage is reused; after the first trip the resize
        // allocates nothing inside the timed loop.
        std::vector<uint8_t>& in = scratch_;
        in.resize(reply_.size());
        return readAll(client_, in.data(), in.size());
    }

private:
    static bool readAll(int fd, uint8_t* data, size_t size) { return wire_testing::readExactly(fd, data, size); }
    std::vector<uint8_t> request_, reply_, scratch_;
    int listener_ = -1, client_ = -1;
    pid_t server_ = -1;
};

// One-word read: request 4 + 7 bytes, reply 4 + 4 bytes.
void BM_BareTcpRoundTrip_OneWordSizes(benchmark::State& state) {
    PingPong link(11, 8);
    for (auto _ : state)
        if (!link.roundTrip()) state.SkipWithError("bare round trip failed");
    state.SetItemsProcessed(state.iterations());
}
// Real time is used because the work is shared with another process; this thread's CPU time would
// leave out the waiting.
BENCHMARK(BM_BareTcpRoundTrip_OneWordSizes)->UseRealTime();

void BM_RemoteReadWord(benchmark::State& state) {
    if (!openRemote(state)) return;
    uint16_t word = 0;
    for (auto _ : state)
        if (quell_read(0x1000, &word) != 0) state.SkipWithError("read failed");
    state.SetItemsProcessed(state.iterations());
    quell_close();
}
BENCHMARK(BM_RemoteReadWord)->UseRealTime();

constexpr uint32_t kMiB = 1u << 20;

// 1 MiB in the REMOTE block sizes: 16000-word replies (32 000 + 6 bytes).
void BM_BareTcp1MiB_InBlockSizes(benchmark::State& state) {
    PingPong link(11, 4 + 2 + 32000);
    // Rounds up so that the replies cover the full 1 MiB: 1048576 / 32000 is about 32.8, so 33
    // trips are made; 32 would carry just 1024000 bytes.
    const uint32_t trips = (kMiB + 31999) / 32000;
    for (auto _ : state)
        for (uint32_t i = 0; i < trips; ++i)
            if (!link.roundTrip()) state.SkipWithError("bare round trip failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMiB);
}
BENCHMARK(BM_BareTcp1MiB_InBlockSizes)->UseRealTime();

void BM_RemoteBlockRead1MiB(benchmark::State& state) {
    if (!openRemote(state)) return;
    std::vector<uint16_t> words(32768);
    for (auto _ : state)
        for (int i = 0; i < 16; ++i) // 16 x 32768 words = 1 MiB
            if (quell_read_block(0, 32768, words.data()) != 0) state.SkipWithError("block read failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMiB);
    quell_close();
}
BENCHMARK(BM_RemoteBlockRead1MiB)->UseRealTime();

// The same reads on the in-process virtual DUT: the DUT's own share.
void BM_SimBlockRead1MiB(benchmark::State& state) {
    quell_close();
    if (quell_open("SPITRANS=SIM", 1, -1) == 0) {
        state.SkipWithError("SIM open failed");
        return;
    }
    std::vector<uint16_t> words(32768);
    for (auto _ : state)
        for (int i = 0; i < 16; ++i)
            if (quell_read_block(0, 32768, words.data()) != 0) state.SkipWithError("block read failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMiB);
    quell_close();
}
BENCHMARK(BM_SimBlockRead1MiB)->UseRealTime();

void download(benchmark::State& state, const char* settings) {
    // The settings are compared first, so the SIM variant never starts the daemon.
    if (std::string(settings) == kRemote && !daemon().ready()) {
        state.SkipWithError("quellinkd did not start");
        return;
    }
    const std::string image = std::string(BENCHKIT_BUILD_DIR) + "/firmware/uwb-sim.xbv";
    // Each iteration times the whole cycle of connect, firmware load, build id query and
    // disconnect, not the load alone.
    for (auto _ : state) {
        if (vormak_connect(settings) != 0 || vormak_load_firmware(image.c_str()) != 0) {
            state.SkipWithError(vormak_get_last_error());
            break;
        }
        char build[256] = "";
        vormak_get_firmware_build_id(nullptr, build);
        state.SetLabel(build);
        vormak_disconnect();
    }
}
void BM_DownloadSampleImage_Sim(benchmark::State& state) { download(state, "SPITRANS=SIM"); }
void BM_DownloadSampleImage_Remote(benchmark::State& state) { download(state, kRemote); }
BENCHMARK(BM_DownloadSampleImage_Sim)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadSampleImage_Remote)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 000 mixed reads, writes, verified and block accesses on one
// connection; every word read is checked against a model of the memory.
void BM_Soak100kMixedOperations(benchmark::State& state) {
    if (!openRemote(state)) return;
    constexpr uint16_t kBase = 0x2000, kSize = 0x1000;
    std::vector<uint16_t> model(kSize, 0);
    // Brings the device memory to the zeros the model starts with; otherwise reads of words not
    // yet written would count as mismatches.
    if (quell_write_block(kBase, kSize, model.data()) != 0) state.SkipWithError("clearing failed");
    // The fixed seed gives the same sequence of operations on every run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    uint64_t mismatches = 0, failures = 0;
    for (auto _ : state) {
        for (int op = 0; op < 100000; ++op) {
            // Keeps each block inside the window: the largest offset is 4031 and the largest count
            // 64, so the last word touched is 4094 of 0 to 4095.
            const auto offset = static_cast<uint16_t>(random() % (kSize - 64));
            const auto count = static_cast<uint16_t>(1 + random() % 64);
            std::vector<uint16_t> words(count);
            // Three of the five cases write and two read. The model is updated even when a write
            // reports failure, so such a write can also show up later as mismatches.
            switch (random() % 5) {
            case 0: {
                const auto value = static_cast<uint16_t>(random());
                failures += quell_write(kBase + offset, value) != 0;
                model[offset] = value;
                break;
            }
            case 1: {
                const auto value = static_cast<uint16_t>(random());
                failures += quell_write_verify(kBase + offset, value) != 0;
                model[offset] = value;
                break;
            }
            case 2:
                for (uint16_t& w : words) w = static_cast<uint16_t>(random());
                failures += quell_write_block(kBase + offset, count, words.data()) != 0;
                std::copy(words.begin(), words.end(), model.begin() + offset);
                break;
            case 3:
                failures += quell_read_block(kBase + offset, count, words.data()) != 0;
                for (uint16_t i = 0; i < count; ++i) mismatches += words[i] != model[offset + i];
                break;
            default:
                failures += quell_read_block_verify(kBase + offset, count, words.data()) != 0;
                for (uint16_t i = 0; i < count; ++i) mismatches += words[i] != model[offset + i];
                break;
            }
        }
    }
    state.counters["mismatches"] = static_cast<double>(mismatches);
    state.counters["failures"] = static_cast<double>(failures);
    if (mismatches || failures) state.SkipWithError("soak lost or reordered data");
    quell_close();
}
// Fixed at one iteration, since a single pass already holds the 100000 operations and the library
// would otherwise choose the count itself.
BENCHMARK(BM_Soak100kMixedOperations)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
