/*
 * Runs an image on a device, writes that image to its serial flash and, on a simulated link,
 * checks the result. The library calls depend on one another in order: connect, load, flash,
 * disconnect. A failing step goes through fail, which reports the library's message and ends the
 * connection. Progress returns through a callback whose context points at a local of flashDevice.
 */
#include "flash_device.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vdut/dut.h"
#include "vdut/serial_flash.h"
#include "vormak/download.h"
#include "vormak/flash.h"
#include "vormak/vormak.h"

namespace xbvtool {

namespace {

struct ProgressOut {
    std::ostream& out;
    bool terminal;
};

void showProgress(int phase, uint32_t done, uint32_t total, void* context) {
    ProgressOut& progress = *static_cast<ProgressOut*>(context);
    const char* name = phase == VORMAK_FLASH_ERASE ? "erase  " : "program";
    if (!progress.terminal) {
        progress.out << name << ' ' << done << '/' << total << '\n';
        return;
    }
    constexpr uint32_t kWidth = 40;
    // The product needs 64 bits: done * 40 passes 32 bits from about 107 million on. 1 of 3 gives
    // 13 marks, and a total of 0 a full bar. done must not exceed total, or kWidth - filled wraps.
    const uint32_t filled = total == 0 ? kWidth : static_cast<uint32_t>(uint64_t{done} * kWidth / total);
    progress.out << '\r' << name << " [" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
                 << done << '/' << total;
    if (done == total) progress.out << '\n';
    progress.out.flush();
}

int fail(std::ostream& err, const char* step) {
    // The message is fetched before the disconnect, which might replace it.
    err << "xbvtool: " << step << ": " << vormak_get_last_error() << '\n';
    vormak_disconnect();
    return 1;
}

// On the virtual DUT: the flash must hold the file from address 0.
int compareWithVirtualFlash(std::ostream& out, std::ostream& err) {
    std::ifstream in("flashImage.bin", std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<uint8_t> flash = vdut::dut().serialFlash()->contents();
    // The iterators work on the stream buffer and set no stream flags, so a failure seen here
    // comes from opening the file.
    if (!in.eof() && in.fail()) {
        err << "xbvtool: cannot read flashImage.bin back to compare it with the flash\n";
        return 1;
    }
    const auto mismatch = std::mismatch(file.begin(), file.end(), flash.begin());
    if (file.size() > flash.size() || mismatch.first != file.end()) {
        err << "xbvtool: the virtual DUT's flash differs from flashImage.bin at octet "
            << (mismatch.first - file.begin()) << '\n';
        return 1;
    }
    out << "flash holds flashImage.bin (" << file.size() << " octets)\n";
    return 0;
}

}  // namespace

int flashDevice(const char* image, const char* settings, bool terminal, std::ostream& out, std::ostream& err) {
    const std::string link = settings != nullptr && *settings != '\0' ? settings : "SPITRANS=SIM";
    if (vormak_connect(link.c_str()) != VORMAK_OK) return fail(err, "connect");
    if (vormak_load_firmware(image) != VORMAK_OK) return fail(err, "download");
    ProgressOut progress{out, terminal};
    vormak_set_flash_progress(showProgress, &progress);
    const int status = vormak_flash_firmware(image);
    // Done before the status is looked at, so that the library drops its pointer to the local
    // progress on failure too.
    vormak_set_flash_progress(nullptr, nullptr);
    if (status != VORMAK_OK) return fail(err, "flash");
    vormak_disconnect();
    const bool simulated = strcasestr(link.c_str(), "SPITRANS=SIM") != nullptr;
    return simulated ? compareWithVirtualFlash(out, err) : 0;
}

}  // namespace xbvtool
