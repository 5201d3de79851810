// The REMOTE transport on a slow link: requests and time of the bring-up,
// a 1 MiB firmware download and a 1 MiB flash programming, on SIM and over
// REMOTE with 0, 0.2, 1 and 2 ms added to every round trip (quellinkd
// --reply-delay-us), and once more over REMOTE in protocol version 2 (the
// chain of single accesses) without added delay, for comparison.  The
// bring-up is the example script's calls (examples/uwb_bringup.orv): as the
// script makes them, with its two pauses of half a second, and alone.  The
// best of three runs counts (one for the chain).
//
//   build-bench/bench/slow_link [--no-chain]
//
// Prints a table and checks the targets; exit 1 when one is missed:
//   - at most 0.1 requests per 64-octet flash piece over REMOTE;
//   - the 1 MiB flash over REMOTE at 1 ms in at most 10 s;
//   - over REMOTE without added delay, the bring-up script and the 1 MiB
//     flash in at most twice their time on SIM.
// Everything runs on loopback (127.0.0.1, free ports).
#include "quellink.h"
#include "quellink_testing.h"
#include "vdut/boot.h"
#include "vormak/download.h"
#include "vormak/flash.h"
#include "vormak/library.h"
#include "vormak/radio.h"
#include "vormak/vormak.h"
#include "vormak/zqcmd.h"
#include "wire_testing/daemon_process.h"
#include "xbvwriter/image_writer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMiBWords = 512 * 1024;
constexpr size_t kDownloadBlockWords = 256;  // a download block, as images cut their code
constexpr uint64_t kFlashPieces = (1u << 20) / 64;

// A bootable image laid out like the sample, whose two processors' code
// fills 1 MiB in blocks of kDownloadBlockWords.
std::string downloadImage(const std::filesystem::path& folder) {
    using namespace xbvwriter;
    std::vector<Chunk> firmware;
    for (uint16_t processor : {1, 2}) {
        std::vector<uint16_t> code(kMiBWords / 2);
        const auto descriptor = vdut::makeBootDescriptor(processor);
        for (size_t i = 0; i < code.size(); ++i)
            code[i] = i < descriptor.size() ? descriptor[i] : static_cast<uint16_t>(i * 2654435761u >> 7);
        for (size_t at = 0; at < code.size(); at += kDownloadBlockWords)
            firmware.push_back(fwdl(processor == 1 ? 17 : 33, static_cast<uint32_t>(36 + 2 * at),
                                    std::vector<uint16_t>(code.begin() + static_cast<long>(at),
                                                          code.begin() + static_cast<long>(at + kDownloadBlockWords))));
    }
    firmware.push_back(fwdl(16, 0x200, lookupTableWords({{1, 17, 36}, {2, 33, 36}, {9, 16, 0x400}})));
    firmware.push_back(sltp(16, 0x200));
    firmware.push_back(infoList({text("IBIS", "slow link bench, 1 MiB")}));
    const std::string path = (folder / "download_1mib.xbv").string();
    std::string error;
    return writeFile(path, serialize(image({verf(1), firmwareList(firmware)})), error) ? path : std::string();
}

// An image whose flash image is 1 MiB: one program block.
std::string flashImage(const std::filesystem::path& folder) {
    std::vector<uint16_t> words(((1u << 20) - 24) / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i * 2654435761u >> 9);
    const std::string path = (folder / "flash_1mib.xbv").string();
    std::string error;
    const auto image = xbvwriter::image({xbvwriter::verf(1), xbvwriter::firmwareList({xbvwriter::fwdl(17, 0, words)})});
    return xbvwriter::writeFile(path, xbvwriter::serialize(image), error) ? path : std::string();
}

struct Measure {
    uint64_t requests = 0;
    double seconds = 0;
    bool ok = false;
    std::string error;
};

// The fastest of `runs` runs of `work`.
template <class Work>
Measure measure(int runs, Work&& work) {
    Measure best;
    for (int run = 0; run < runs; ++run) {
        Measure m;
        const uint64_t before = quellink::testing::remoteRequests();
        const auto start = Clock::now();
        m.ok = work();
        m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        m.requests = quellink::testing::remoteRequests() - before;
        if (!m.ok) {
            m.error = vormak_get_last_error();
            return m;
        }
        if (run == 0 || m.seconds < best.seconds) best = m;
    }
    return best;
}

// The bring-up script's calls (examples/uwb_bringup.orv), with its two
// pauses of half a second before the counters are read, or without.
bool bringUp(const std::string& settings, const std::string& firmware, bool pauses) {
    if (vormak_connect(settings.c_str()) != 0 || vormak_load_firmware(firmware.c_str()) != 0) return false;
    char build[256] = "";
    vormak_get_firmware_build_id(nullptr, build);
    (void)vormak_get_version();
    (void)vormak_get_firmware_version();
    const vormak_tx_params tx{1000, 1, 1, 0, 0, 100, 65535, 1, 0, 0};
    const vormak_rx_params rx{1, 1, 0, 1, 65535};
    vormak_rx_counters counters{};
    bool done = vormak_init_radio() == 0 && vormak_tx_set_params(&tx) == 0 && vormak_rx_start(&rx) == 0;
    for (int read = 0; read < 2 && done; ++read) {
        if (pauses) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        done = vormak_rx_read(&counters) == 0;
    }
    done = done && vormak_rx_stop() == 0 && vormak_deinit_radio() == 0;
    vormak_disconnect();
    return done;
}

struct Row {
    std::string link;
    Measure script, calls, download, flash;
};

Row run(const std::string& link, const std::string& settings, const std::string& sample, const std::string& download,
        const std::string& flash, int runs) {
    Row row{link, {}, {}, {}, {}};
    row.script = measure(1, [&] { return bringUp(settings, sample, true); });
    row.calls = measure(runs, [&] { return bringUp(settings, sample, false); });
    row.download = measure(runs, [&] {
        const bool done = vormak_connect(settings.c_str()) == 0 && vormak_load_firmware(download.c_str()) == 0;
        vormak_disconnect();
        return done;
    });
    // Flash programming needs the running firmware's flash commands.
    if (vormak_connect(settings.c_str()) == 0 && vormak_load_firmware(sample.c_str()) == 0)
        row.flash = measure(runs, [&] { return vormak_flash_firmware(flash.c_str()) == 0; });
    else
        row.flash.error = vormak_get_last_error();
    vormak_disconnect();
    quell_close();
    return row;
}

std::string cell(const Measure& m) {
    if (!m.ok) return "failed: " + m.error;
    char text[64];
    std::snprintf(text, sizeof text, "%8llu  %9.4f", static_cast<unsigned long long>(m.requests), m.seconds);
    return text;
}

// A target: its text, whether it held, the figure.
bool check(bool held, const char* target, const std::string& figure) {
    std::printf("  %-4s %s: %s\n", held ? "met" : "MISS", target, figure.c_str());
    return held;
}

std::string ratio(double a, double b) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f s / %.4f s = %.2f", a, b, b > 0 ? a / b : 0.0);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const bool withChain = !(argc > 1 && std::string(argv[1]) == "--no-chain");
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "benchkit_slow_link";
    std::filesystem::create_directories(folder);
    // The plug-in is found beside this program, which may have been named
    // by a relative path: load it before the current folder changes.
    (void)quellink::testing::remoteRequests();
    std::filesystem::current_path(folder);  // flashImage.bin goes here
    const std::string sample = std::string(BENCHKIT_BUILD_DIR) + "/firmware/uwb-sim.xbv";
    const std::string download = downloadImage(folder), flash = flashImage(folder);
    if (download.empty() || flash.empty() || !std::filesystem::exists(sample)) {
        std::fprintf(stderr, "slow_link: cannot make the images in %s, or %s is not built\n", folder.c_str(),
                     sample.c_str());
        return 2;
    }

    std::vector<Row> rows;
    rows.push_back(run("SIM", "SPITRANS=SIM", sample, download, flash, 3));
    Measure remoteFlashAt1ms;
    for (const char* delayUs : {"0", "200", "1000", "2000"}) {
        wire_testing::DaemonProcess daemon({QUELLINKD_PROGRAM}, {"--reply-delay-us", delayUs});
        if (!daemon.ready()) {
            std::fprintf(stderr, "slow_link: quellinkd did not start:\n%s\n", daemon.child().output().c_str());
            return 2;
        }
        rows.push_back(run(std::string("REMOTE +") + std::to_string(std::stod(delayUs) / 1000).substr(0, 3) + " ms",
                           daemon.settings(), sample, download, flash, 3));
    }
    if (withChain) {
        wire_testing::DaemonProcess daemon({QUELLINKD_TEST_DAEMON, "--serve-version", "2"});
        if (daemon.ready())
            rows.push_back(run("REMOTE v2 chain", daemon.settings(), sample, download, flash, 1));
    }

    std::printf("%-17s | %-19s | %-19s | %-19s | %-19s\n", "link", "bring-up script", "bring-up calls",
                "1 MiB download", "1 MiB flash");
    std::printf("%-17s | %-19s | %-19s | %-19s | %-19s\n", "", "requests   seconds", "requests   seconds",
                "requests   seconds", "requests   seconds");
    for (const Row& r : rows)
        std::printf("%-17s | %-19s | %-19s | %-19s | %-19s\n", r.link.c_str(), cell(r.script).c_str(),
                    cell(r.calls).c_str(), cell(r.download).c_str(), cell(r.flash).c_str());

    const Row& sim = rows[0];
    const Row& remote0 = rows[1];
    const Row& remote1 = rows[3];
    bool all = true;
    for (const Row& r : rows) all = all && r.script.ok && r.calls.ok && r.download.ok && r.flash.ok;
    std::printf("\ntargets:\n");
    char perPiece[64];
    std::snprintf(perPiece, sizeof perPiece, "%llu requests / %llu pieces = %.4f",
                  static_cast<unsigned long long>(remote0.flash.requests), static_cast<unsigned long long>(kFlashPieces),
                  static_cast<double>(remote0.flash.requests) / kFlashPieces);
    all &= check(remote0.flash.ok && static_cast<double>(remote0.flash.requests) / kFlashPieces <= 0.1,
                 "requests per 64-octet flash piece over REMOTE at most 0.1", perPiece);
    char flashTime[64];
    std::snprintf(flashTime, sizeof flashTime, "%.3f s", remote1.flash.seconds);
    all &= check(remote1.flash.ok && remote1.flash.seconds <= 10.0,
                 "1 MiB flash over REMOTE at +1 ms in at most 10 s", flashTime);
    all &= check(remote0.script.ok && remote0.script.seconds <= 2 * sim.script.seconds,
                 "bring-up script over REMOTE +0 ms within 2x of SIM", ratio(remote0.script.seconds, sim.script.seconds));
    // Not a target: without the script's pauses every request's round trip
    // shows against calls that take microseconds in the process.
    std::printf("  (the bring-up calls alone over REMOTE +0 ms: %s)\n",
                ratio(remote0.calls.seconds, sim.calls.seconds).c_str());
    all &= check(remote0.flash.ok && remote0.flash.seconds <= 2 * sim.flash.seconds, "1 MiB flash over REMOTE +0 ms within 2x of SIM",
                 ratio(remote0.flash.seconds, sim.flash.seconds));
    return all ? 0 : 1;
}
