#include "quadrom.h"

#include <array>

#include "boot_image.h"
#include "quellink.h"
#include "timing/stopwatch.h"

namespace {

namespace eeprom_boot = wifichip::eeprom_boot;

constexpr int kCoreTypeSelectWifi = 1; // what the host passes to select the Wi-Fi chip
// Selecting and reporting use different numbers for the same chip, so these two constants cannot
// be merged.
constexpr int kCoreTypeWifi = 3;       // what the Wi-Fi chip reports
constexpr int kProcTypeWifi = 0;

constexpr unsigned kBootTimeoutMs = 400;
// Equal to kProbeMs, so a transfer gets a probe before it can time out: the probe is due from 300
// ms, the timeout only above 300, and the probe comes first within a pass.
constexpr unsigned kTransferTimeoutMs = 300;
constexpr unsigned kSizeTimeoutMs = 4000;
constexpr uint32_t kPollMs = 10;
constexpr uint32_t kProbeMs = 300; // how often the command register is checked while waiting

// Indexed by the value of error, so the order must follow the enum. An entry left out at the end
// would be a null pointer, not a build error.
constexpr std::array<const char*, 11> kErrorTexts{
    "No error",
    "Chip not recognised",
    "Unable to read from Veltra",
    "Unable to write to Veltra",
    "Couldn't stop Veltra",
    "Couldn't start Veltra",
    "EEPROM boot program failed to initialise",
    "EEPROM boot program halted",
    "XAP error",
    "Timeout waiting on Veltra",
    "EEPROM not responding",
};

static_assert(quadrom::kMaxWords == eeprom_boot::kBufferWords, "one transfer fills the buffer at most");

// No buffer is needed for a count of 0. The upper limit also means that the later casts of count
// to uint16_t lose nothing.
bool validCount(const void* words, int count) {
    return count >= 0 && count <= quadrom::kMaxWords && (count == 0 || words != nullptr);
}

}  // namespace

quadrom::quadrom() : boot_(nullptr) {}

// Only the pointer to the constant image is copied; neither object owns it. Assigning from an
// object that has not booted makes this one boot again at its next use.
quadrom& quadrom::operator=(const quadrom& other) {
    boot_ = other.boot_;
    return *this;
}

const char* quadrom::GetErrorText(error value) {
    const int index = static_cast<int>(value);
    if (index < 0 || index >= static_cast<int>(kErrorTexts.size())) return "Unknown error";
    return kErrorTexts[static_cast<std::size_t>(index)];
}

quadrom::error quadrom::DownloadBoot() const {
    (void)quell_set_core_type(kCoreTypeSelectWifi);
    (void)quell_get_core_type();
    if (quell_get_core_type() != kCoreTypeWifi) return chip_not_recognised;
    (void)quell_set_proc_type(kProcTypeWifi);
    const BootImage& image = romlet::kBootImage;
    boot_ = &image;

    (void)write_verify(eeprom_boot::kResetControlRegister, 0);
    if (quell_xap_reset_and_stop() == 1) return stop_failed;

    if (!write_verify(eeprom_boot::kProgramWindowRegister, image.programWindow())) return write_failed;
    if (quell_write_block_verify(image.dataAddress, static_cast<uint16_t>(image.data.size()), image.data.data()) != 0)
        return write_failed;
    if (quell_write_block_verify(image.codeAddress(), static_cast<uint16_t>(image.code.size()), image.code.data()) != 0)
        return write_failed;

    if (!write_verify(eeprom_boot::kPcHighRegister, image.startHigh) ||
        !write_verify(eeprom_boot::kPcLowRegister, image.startLow) ||
        quell_xap_go() == 1)
        return start_failed;

    if (const error waited = wait_for_chip(kBootTimeoutMs); waited != no_error) return waited;
    return read_verify(image.resultRegister) == image.readyValue ? no_error : boot_init_failed;
}

quadrom::error quadrom::GetSize(uint16_t& size) {
    if (!boot_)
        if (const error booted = DownloadBoot(); booted != no_error) return booted;
    if (const error done = command(eeprom_boot::kCommandSize, kSizeTimeoutMs); done != no_error) return done;
    const long value = read_verify(boot_->resultRegister);
    if (value <= 0) return eeprom_not_responding;
    size = static_cast<uint16_t>(value);
    return no_error;
}

quadrom::error quadrom::Read(uint16_t address, uint16_t* words, int count) const {
    if (!validCount(words, count)) return read_failed;
    if (!boot_)
        if (const error booted = DownloadBoot(); booted != no_error) return booted;
    if (!write_verify(boot_->addressRegister, address) || !write_verify(boot_->lengthRegister, static_cast<unsigned long>(count)))
        return write_failed;
    if (const error done = command(eeprom_boot::kCommandRead, kTransferTimeoutMs); done != no_error) return done;
    // A result that cannot be read is no answer of success.
    const long result = read_verify(boot_->resultRegister);
    if (result < 0) return read_failed;
    if (result == 0) return eeprom_not_responding;
    if (quell_read_block(boot_->bufferAddress, static_cast<uint16_t>(count), words) == 1) return read_failed;
    return no_error;
}

quadrom::error quadrom::Write(uint16_t address, const uint16_t* words, int count) {
    if (!validCount(words, count)) return write_failed;
    if (!boot_)
        if (const error booted = DownloadBoot(); booted != no_error) return booted;
    if (!write_verify(boot_->addressRegister, address) || !write_verify(boot_->lengthRegister, static_cast<unsigned long>(count)) ||
        quell_write_block(boot_->bufferAddress, static_cast<uint16_t>(count), words) != 0)
        return write_failed;
    if (const error done = command(eeprom_boot::kCommandWrite, kTransferTimeoutMs); done != no_error) return done;
    const long result = read_verify(boot_->resultRegister);
    if (result < 0) return read_failed; // the write may not have happened
    return result == 0 ? eeprom_not_responding : no_error;
}

// The code is written while the processor is stopped. Should the start have no effect, the
// register still holds the code and the wait ends in boot_halted.
quadrom::error quadrom::command(uint16_t code, unsigned timeoutMs) const {
    if (!write_verify(boot_->commandRegister, code)) return write_failed;
    (void)quell_xap_go();
    return wait_for_chip(timeoutMs);
}

// Success takes two signs: the processor has stopped and the command register is 0. A stop with
// the code still in place means that the program did not finish.
quadrom::error quadrom::wait_for_chip(unsigned timeoutMs) const {
    benchkit::StopWatch watch;
    watch.start();
    benchkit::sleepMs(kPollMs);
    uint32_t probe = 1;
    for (;;) {
        const int stopped = quell_xap_stopped();
        if (stopped == 1) break;
        if (stopped == -1) return processor_error;
        const uint32_t elapsed = watch.elapsedMs();
        bool probedClear = false;
        // A late pass (a slow host) still probes, once, and the count moves
        // past the passes it missed.
        if (elapsed / kProbeMs >= probe) {
            // A pass at 950 ms gives 950 / 300 = 3, so the next probe is due at 1200 ms.
            probe = elapsed / kProbeMs + 1;
            // A failed read gives -1 and so counts as not finished.
            if (read_noverify(boot_->commandRegister) == 0) {
                // The program has finished but not stopped: stop it for it.
                (void)quell_xap_stop();
                // Holds back the timeout for this pass, so that the next one can see the requested
                // stop.
                probedClear = true;
            }
        }
        if (!probedClear && elapsed > timeoutMs) return chip_timeout;
        benchkit::sleepMs(kPollMs);
    }
    return read_verify(boot_->commandRegister) == 0 ? no_error : boot_halted;
}

// Returns a long so that -1 for failure stays apart from all values 0 to 65535.
long quadrom::read_noverify(unsigned long address) const {
    uint16_t word = 0;
    if (quell_read(static_cast<uint16_t>(address), &word) == 1) return -1;
    return word;
}

long quadrom::read_verify(unsigned long address) const {
    uint16_t word = 0;
    if (quell_read_verify(static_cast<uint16_t>(address), &word) != 0) return -1;
    return word;
}

bool quadrom::write_noverify(unsigned long address, unsigned long value) const {
    return quell_write(static_cast<uint16_t>(address), static_cast<uint16_t>(value)) != 1;
}

bool quadrom::write_verify(unsigned long address, unsigned long value) const {
    return quell_write_verify(static_cast<uint16_t>(address), static_cast<uint16_t>(value)) == 0;
}
