#include "flash_device.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bytes/file_bytes.h"
#include "console/progress_line.h"
#include "vormak/download.h"
#include "vormak/flash.h"
#include "vormak/flash_program.h"
#include "vormak/flash_read.h"
#include "vormak/vormak.h"

namespace xbvtool {

namespace {

constexpr const char* kFlashImageName = "flashImage.bin";  // where vormak_flash_firmware writes it

// The progress of the phase under way, one line (or bar) per phase.
class PhaseProgress {
public:
    PhaseProgress(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
    void show(const char* label, uint64_t done, uint64_t total) {
        if (!line_ || label != label_ || done == 0) {
            line_.reset();
            line_.emplace(out_, terminal_, label, total);
            label_ = label;
        }
        line_->update(done);
    }
    // Ends a bar left open, before a message on another stream.
    void end() { line_.reset(); }
    std::ostream& out() { return out_; }

private:
    std::ostream& out_;
    bool terminal_;
    const char* label_ = nullptr;
    std::optional<console::ProgressLine> line_;
};

// Disconnects however the run ends.  The transport stays open until the
// process ends, which saves the DUT's store files as the flash then is.
struct Disconnect {
    ~Disconnect() { vormak_disconnect(); }
};

int fail(std::ostream& err, const char* step) {
    err << "xbvtool: " << step << ": " << vormak_get_last_error() << '\n';
    return kFlashFailed;
}

// The run stopped on request: what the flash holds and what to run next.
int stopped(const console::StopRequest& stop, const std::string& state, std::ostream& err) {
    return console::reportStop(err, "xbvtool", stop, state);
}

std::string counted(uint64_t done, uint64_t total, const char* what) {
    return std::to_string(done) + " of " + std::to_string(total) + " " + what;
}

std::string stateAfter(const vormak::FlashProgramResult& run) {
    if (run.phase == VORMAK_FLASH_PROGRAM)
        return "flash partly programmed (" + counted(run.done, run.total, "pieces") + "); run xbvtool flash again";
    if (run.done == 0) return "the flash is as it was (nothing erased); run xbvtool flash again";
    return "flash partly erased (" + counted(run.done, run.total, "sectors") +
           "), nothing programmed; run xbvtool flash again";
}

std::string hex2(uint8_t octet) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", octet);
    return text;
}

// Reads the flash back through the firmware and compares it with the
// flash image file that was programmed from address 0.
int verify(PhaseProgress& progress, const console::StopRequest& stop, std::ostream& err) {
    std::vector<uint8_t> file;
    std::string error;
    if (!benchkit::readFileBytes(kFlashImageName, file, error)) {
        err << "xbvtool: not verified: cannot read the flash image back: " << error << '\n';
        return kFlashFailed;
    }
    if (file.empty()) {
        progress.out() << "nothing to verify: " << kFlashImageName
                       << " is empty (the image has no download blocks), so nothing was programmed\n";
        return kFlashDone;
    }
    std::vector<uint8_t> flash(file.size());
    const vormak::FlashReadResult read = vormak::readFlash(
        0, flash, [&](uint64_t done, uint64_t total) { progress.show("verify ", done, total); },
        [&] { return stop.requested(); });
    progress.end();
    switch (read.status) {
        case vormak::FlashReadStatus::Read: break;
        case vormak::FlashReadStatus::Stopped:
            return stopped(stop,
                           "flash programmed but not verified (read back " +
                               counted(read.done, flash.size(), "octets") +
                               "); run xbvtool flash again to program and verify it",
                           err);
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
    progress.out() << "verified: flash holds " << kFlashImageName << " (" << file.size() << " octets)\n";
    return kFlashDone;
}

}  // namespace

int flashDevice(const char* image, const char* settings, bool terminal, const console::StopRequest& stop,
                std::ostream& out, std::ostream& err) {
    const std::string link = settings != nullptr && *settings != '\0' ? settings : "SPITRANS=SIM";
    const Disconnect disconnect;
    if (vormak_connect(link.c_str()) != VORMAK_OK) return fail(err, "connect");
    if (vormak_load_firmware(image) != VORMAK_OK) return fail(err, "download");
    if (stop.requested()) return stopped(stop, "the flash is as it was (nothing erased); run xbvtool flash again", err);
    PhaseProgress progress(out, terminal);
    const vormak::FlashProgramResult run = vormak::programFlash(
        image,
        [&](int phase, uint64_t done, uint64_t total) {
            progress.show(phase == VORMAK_FLASH_ERASE ? "erase  " : "program", done, total);
        },
        [&] { return stop.requested(); });
    progress.end();
    if (run.stopped) return stopped(stop, stateAfter(run), err);
    if (run.status != VORMAK_OK) return fail(err, "flash");
    return verify(progress, stop, err);
}

}  // namespace xbvtool
