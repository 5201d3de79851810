#include "chip_link.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "brisel.h"
#include "quellink.h"
#include "quellink_client/transport_lock.h"
#include "timing/stopwatch.h"

namespace brisel {

namespace {

using namespace wifichip::firmware;

// Records go to the chip as they lie in memory: little-endian words.
static_assert(std::endian::native == std::endian::little);

constexpr int kSelectWifiChip = 1;  // what the host passes to quell_set_core_type
constexpr int kWifiCoreType = 3;    // what the Wi-Fi chip reports
constexpr int kWifiProcessor = 0;
// How long the firmware may take to boot or to answer one command.
constexpr uint32_t kAnswerTimeoutMs = 1000;
constexpr uint32_t kPollMs = 1;

Outcome failure(int status, std::string text) { return Outcome{status, std::move(text)}; }

// Octets as chip memory holds them (wordOfOctets).
void appendWords(std::vector<uint16_t>& words, std::span<const uint8_t> octets) {
    for (std::size_t w = 0; 2 * w < octets.size(); ++w) words.push_back(wordOfOctets(octets.data(), octets.size(), w));
}

// Reads `octets.size()` octets from word `address` on; false after a
// failed read.
bool readOctets(uint16_t address, std::span<uint8_t> octets) {
    if (octets.empty()) return true;
    std::vector<uint16_t> words((octets.size() + 1) / 2);
    if (quell_read_block(address, static_cast<uint16_t>(words.size()), words.data()) != 0) return false;
    std::memcpy(octets.data(), words.data(), octets.size());
    return true;
}

int briselStatus(uint16_t status) {
    switch (status) {
    case kStatusWrongState: return BRISEL_WRONG_STATE;
    case kStatusBadArgument: return BRISEL_BAD_ARGUMENT;
    default: return BRISEL_DUT_ERROR;
    }
}

// Reads `count` words at `address` until `done` accepts them or the time
// is up; false (with `error`) after a failed read or the time-out.  `what`
// names what is awaited ("the firmware's answer").
template <typename Done>
bool pollUntil(uint16_t address, uint16_t* words, uint16_t count, Done done, const std::string& what,
               std::string& error) {
    benchkit::StopWatch waited;
    waited.start();
    for (;;) {
        if (quell_read_block(address, count, words) != 0) {
            error = "cannot read " + what + ": " + transportError();
            return false;
        }
        if (done()) return true;
        if (waited.elapsedMs() >= kAnswerTimeoutMs) {
            error = what + " did not come within " + std::to_string(kAnswerTimeoutMs) + " ms";
            return false;
        }
        benchkit::sleepMs(kPollMs);
    }
}

}  // namespace

std::string transportError() {
    const char* text = nullptr;
    quell_get_last_error(0, &text);
    return text != nullptr ? text : "(no text)";
}

Outcome selectWifiChip() {
    if (quell_set_core_type(kSelectWifiChip) != 0) {
        return failure(BRISEL_NOT_CONNECTED, "cannot select the Wi-Fi chip: " + transportError());
    }
    const int reported = quell_get_core_type();
    if (reported == -1) return failure(BRISEL_NOT_CONNECTED, "cannot read the core type: " + transportError());
    if (reported != kWifiCoreType) {
        return failure(BRISEL_NOT_CONNECTED, "the DUT is not a Wi-Fi chip: it reports core type " +
                                                 std::to_string(reported) + " with the Wi-Fi chip selected, where a "
                                                 "Wi-Fi chip reports 3; check the transport settings");
    }
    if (quell_set_proc_type(kWifiProcessor) != 0) {
        return failure(BRISEL_NOT_CONNECTED, "cannot select the Wi-Fi processor: " + transportError());
    }
    return {};
}

Outcome startFirmware(std::span<const uint8_t> image, uint32_t version) {
    // No other user of the transport interleaves with the load.
    const quellink_client::TransportLock lock;
    if (quell_xap_reset_and_stop() != 0) {
        return failure(BRISEL_FIRMWARE, "cannot reset the Wi-Fi processor: " + transportError());
    }
    std::vector<uint16_t> code;
    code.reserve((image.size() + 1) / 2);
    appendWords(code, image);
    if (quell_writegp_block_verify(GenericPointer{kCodeSpace, kCodeBase}, static_cast<uint32_t>(code.size()),
                                   code.data()) != 0) {
        return failure(BRISEL_FIRMWARE, "cannot download the firmware into the chip's code memory: " + transportError());
    }
    const auto octets = static_cast<uint32_t>(image.size());
    const uint16_t boot[] = {static_cast<uint16_t>(octets), static_cast<uint16_t>(octets >> 16), 0};  // ready cleared
    const uint16_t entry[] = {static_cast<uint16_t>(kEntry >> 16), static_cast<uint16_t>(kEntry)};
    if (quell_write_block_verify(kImageOctets, 3, boot) != 0 || quell_write_block_verify(kProgramCounter, 2, entry) != 0) {
        return failure(BRISEL_FIRMWARE, "cannot set up the firmware's start: " + transportError());
    }
    if (quell_xap_go() != 0) return failure(BRISEL_FIRMWARE, "cannot start the Wi-Fi processor: " + transportError());

    uint16_t state[3] = {};  // ready, then the version's two words
    std::string error;
    if (!pollUntil(kReadyRegister, state, 3, [&] { return state[0] == kReadyValue || quell_xap_stopped() == 1; },
                   "the firmware's ready word", error)) {
        return failure(BRISEL_FIRMWARE, error);
    }
    if (state[0] != kReadyValue) {
        return failure(BRISEL_FIRMWARE, "the chip did not boot the firmware: its processor halted at the start");
    }
    const uint32_t reported = uint32_t{state[1]} << 16 | state[2];
    if (reported != version) {
        return failure(BRISEL_FIRMWARE, "the firmware started but reports version " + std::to_string(reported) +
                                            ", not the file's " + std::to_string(version));
    }
    return {};
}

Outcome exchange(Command command, std::span<const uint8_t> request, std::span<uint8_t> reply) {
    // No other user of the transport interleaves with the exchange.
    const quellink_client::TransportLock lock;
    // Command, request octets, the four answer words cleared, one word 0,
    // then the request record.
    std::vector<uint16_t> block = {static_cast<uint16_t>(command), static_cast<uint16_t>(request.size()), 0, 0, 0, 0, 0};
    appendWords(block, request);
    if (quell_write_block_verify(kMailboxCommand, static_cast<uint16_t>(block.size()), block.data()) != 0) {
        return failure(BRISEL_DUT_ERROR, "cannot write the request into the firmware's mailbox: " + transportError());
    }
    if (quell_write(kMailboxDoorbell, kDoorbellRing) != 0) {
        return failure(BRISEL_DUT_ERROR, "cannot ring the firmware's doorbell: " + transportError());
    }
    uint16_t answer[4] = {};  // answered, status, reply octets, text octets
    std::string error;
    if (!pollUntil(kMailboxAnswered, answer, 4, [&] { return answer[0] == kAnswered; }, "the firmware's answer",
                   error)) {
        return failure(BRISEL_DUT_ERROR, error + "; is the firmware still running? load_firmware restarts it");
    }
    if (answer[1] == kStatusOk) {
        if (answer[2] != reply.size()) {
            return failure(BRISEL_DUT_ERROR, "the firmware's reply has " + std::to_string(answer[2]) +
                                                 " octets where the record has " + std::to_string(reply.size()));
        }
        if (!readOctets(kReplyBuffer, reply)) {
            return failure(BRISEL_DUT_ERROR, "cannot read the firmware's reply: " + transportError());
        }
        return {};
    }
    std::string text(std::min<std::size_t>(answer[3], kTextBufferOctets), '\0');
    if (!readOctets(kTextBuffer, std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()))) {
        return failure(BRISEL_DUT_ERROR, "cannot read the firmware's error text: " + transportError());
    }
    return failure(briselStatus(answer[1]), text);
}

}  // namespace brisel
