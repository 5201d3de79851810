#include "flash_device.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bytes/file_bytes.h"
#include "vormak/download.h"
#include "vormak/flash.h"
#include "vormak/flash_read.h"
#include "vormak/vormak.h"

namespace xbvtool {

namespace {

constexpr const char* kFlashImageName = "flashImage.bin";  // where vormak_flash_firmware writes it

struct ProgressOut {
    std::ostream& out;
    bool terminal;
};

void drawProgress(ProgressOut& progress, const char* name, uint64_t done, uint64_t total) {
    if (!progress.terminal) {
        progress.out << name << ' ' << done << '/' << total << '\n';
        return;
    }
    constexpr uint64_t kWidth = 40;
    const uint64_t filled = total == 0 ? kWidth : done * kWidth / total;
    progress.out << '\r' << name << " [" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
                 << done << '/' << total;
    if (done == total) progress.out << '\n';
    progress.out.flush();
}

void showFlashProgress(int phase, uint32_t done, uint32_t total, void* context) {
    drawProgress(*static_cast<ProgressOut*>(context), phase == VORMAK_FLASH_ERASE ? "erase  " : "program", done, total);
}

int fail(std::ostream& err, const char* step) {
    err << "xbvtool: " << step << ": " << vormak_get_last_error() << '\n';
    vormak_disconnect();
    return kFlashFailed;
}

std::string hex2(uint8_t octet) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", octet);
    return text;
}

// Reads the flash back through the firmware and compares it with the
// flash image file that was programmed from address 0.
int verify(ProgressOut& progress, std::ostream& err) {
    std::vector<uint8_t> file;
    std::string error;
    if (!benchkit::readFileBytes(kFlashImageName, file, error)) {
        err << "xbvtool: not verified: cannot read the flash image back: " << error << '\n';
        return kFlashFailed;
    }
    if (file.empty()) {
        progress.out << "nothing to verify: " << kFlashImageName
                     << " is empty (the image has no download blocks), so nothing was programmed\n";
        return kFlashDone;
    }
    std::vector<uint8_t> flash(file.size());
    const vormak::FlashReadResult read = vormak::readFlash(
        0, flash, [&](uint64_t done, uint64_t total) { drawProgress(progress, "verify ", done, total); });
    switch (read.status) {
        case vormak::FlashReadStatus::Read: break;
        case vormak::FlashReadStatus::NoReadCommand:
            err << "xbvtool: not verified: the firmware has no flash read command (" << read.error
                << "); the flash was programmed but not read back\n";
            return kFlashNotVerified;
        case vormak::FlashReadStatus::NoConnection:
        case vormak::FlashReadStatus::Failed:
            err << "xbvtool: not verified: " << read.error << '\n';
            return kFlashFailed;
    }
    const auto differs = std::mismatch(file.begin(), file.end(), flash.begin());
    if (differs.first != file.end()) {
        err << "xbvtool: not verified: the flash differs from " << kFlashImageName << " at octet "
            << (differs.first - file.begin()) << " (file " << hex2(*differs.first) << ", flash "
            << hex2(*differs.second) << ")\n";
        return kFlashFailed;
    }
    progress.out << "verified: flash holds " << kFlashImageName << " (" << file.size() << " octets)\n";
    return kFlashDone;
}

}  // namespace

int flashDevice(const char* image, const char* settings, bool terminal, std::ostream& out, std::ostream& err) {
    const std::string link = settings != nullptr && *settings != '\0' ? settings : "SPITRANS=SIM";
    if (vormak_connect(link.c_str()) != VORMAK_OK) return fail(err, "connect");
    if (vormak_load_firmware(image) != VORMAK_OK) return fail(err, "download");
    ProgressOut progress{out, terminal};
    vormak_set_flash_progress(showFlashProgress, &progress);
    const int status = vormak_flash_firmware(image);
    vormak_set_flash_progress(nullptr, nullptr);
    if (status != VORMAK_OK) return fail(err, "flash");
    const int verified = verify(progress, err);
    vormak_disconnect();
    return verified;
}

}  // namespace xbvtool
