// One zqcmd exchange with the running firmware, and the get and set commands
// built on it.
#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "quellink.h"
#include "timing/stopwatch.h"
#include "quellink_client/transport_lock.h"
#include "vormak/zqcmd.h"

namespace vormak {

namespace {

bool equalsIgnoringCase(const char* text, const char* expected) {
    if (text == nullptr) return false;
    for (; *text != '\0' && *expected != '\0'; ++text, ++expected) {
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*expected)))
            return false;
    }
    return *text == *expected;
}

// With SPIDEBUG_REPRODUCIBLE on, every wait for the firmware takes twice as
// long as the firmware needed, so that timing-dependent faults repeat.
bool reproducibleTiming() { return equalsIgnoringCase(quell_getvar("SPIDEBUG_REPRODUCIBLE"), "ON"); }

// The state word, or `unchanged` when it cannot be read.
uint16_t readStateOr(uint16_t address, uint16_t unchanged) {
    uint16_t state = 0;
    return quell_read_verify(address, &state) == 0 ? state : unchanged;
}

}  // namespace

uint16_t& commandSequenceCounter() {
    static uint16_t counter = 0;
    return counter;
}

// Writes newState once, then signals the firmware up to kSignalAttempts
// times, each time polling the state word at 1 ms intervals for up to
// kStateChangeTimeoutMs until it differs from newState.
bool zqcmd_spi::waitState(uint16_t newState, uint16_t& state) {
    const auto base = toWordAddress(commandBuffer_);
    if (!base) return false;
    if (quell_write_verify(*base, newState) != 0) return false;
    for (int attempt = 0; attempt < kSignalAttempts; ++attempt) {
        quell_write(doorbell_, 0);
        benchkit::StopWatch watch;
        watch.start();
        for (;;) {
            // An unreadable state word counts as unchanged and so shows as a time-out.
            state = readStateOr(*base, newState);
            if (state != newState) {
                if (reproducibleTiming()) benchkit::sleepMs(watch.elapsedMs());
                return true;
            }
            if (watch.elapsedMs() >= kStateChangeTimeoutMs) break;
            benchkit::sleepMs(1);
        }
    }
    return false;
}

int zqcmd_spi::requestBuffer(uint16_t words, uint16_t& address) {
    const auto base = toWordAddress(commandBuffer_);
    if (!base) return kZqcmdBadBufferPointer;
    if (quell_write_verify(static_cast<uint16_t>(*base + 1), words) != 0) return kZqcmdTimeout;
    uint16_t state = 0;
    if (!waitState(kStateWantBuffer, state)) return kZqcmdTimeout;
    if (state != kStateBufferGranted) return kZqcmdNoBuffer;
    if (quell_read_verify(static_cast<uint16_t>(*base + 2), &address) != 0) return kZqcmdTimeout;
    return kZqcmdOk;
}

int zqcmd_spi::transact(const uint16_t* request, uint16_t requestWords, uint16_t** response,
                        uint16_t* responseWords, bool waitForResponse) {
    if (response != nullptr) *response = nullptr;
    if (responseWords != nullptr) *responseWords = 0;
    if (!ready_) return kZqcmdNotReady;
    quellink_client::TransportLock lock;
    const auto base = toWordAddress(commandBuffer_);
    if (!base) return kZqcmdBadBufferPointer;
    return exchange(*base, request, requestWords, response, responseWords, waitForResponse);
}

// Steps of one exchange, with the transport lock held by the caller.
int zqcmd_spi::exchange(uint16_t base, const uint16_t* request, uint16_t requestWords, uint16_t** response,
                        uint16_t* responseWords, bool waitForResponse) {
    uint16_t state = 0;
    if (!waitState(kStateEnd, state) || state != kStateIdle) return kZqcmdTimeout;

    uint16_t pduAddress = 0;
    if (const int code = requestBuffer(requestWords, pduAddress); code != kZqcmdOk) return code;
    if (quell_write_block_verify(pduAddress, requestWords, request) != 0) return kZqcmdTimeout;
    if (!waitState(kStateRequestWritten, state)) return kZqcmdTimeout;
    if (!waitForResponse) return kZqcmdOk;

    // The firmware usually answers at once; poll without pausing.
    benchkit::StopWatch watch;
    watch.start();
    do {
        state = readStateOr(base, kStateWorking);
    } while (state == kStateWorking && watch.elapsedMs() < kResponseTimeoutMs);
    if (state != kStateResponseReady) return kZqcmdTimeout;

    if (responseWords != nullptr) {
        uint16_t length = 0;
        if (quell_read_verify(static_cast<uint16_t>(base + 1), &length) != 0) return kZqcmdTimeout;
        if (length == 0) return kZqcmdBadResponseLength;
        if (response != nullptr) {
            auto words = std::make_unique<uint16_t[]>(length);
            uint16_t address = 0;
            if (quell_read_verify(static_cast<uint16_t>(base + 2), &address) != 0 ||
                quell_read_block_verify(address, length, words.get()) != 0)
                return kZqcmdTimeout;
            *response = words.release();
        }
        *responseWords = length;
    }

    if (!waitState(kStateEnd, state) || state != kStateIdle) {
        if (response != nullptr) {
            release(*response);
            *response = nullptr;
        }
        if (responseWords != nullptr) *responseWords = 0;
        return kZqcmdTimeout;
    }
    return kZqcmdOk;
}

void zqcmd_spi::release(uint16_t* response) { delete[] response; }

void zqcmd_spi::release(uint8_t* octets) { delete[] octets; }

namespace {

// A response array owned until the end of the command.
struct ResponseDeleter {
    zqcmd_spi* owner;
    void operator()(uint16_t* words) const { owner->release(words); }
};
using Response = std::unique_ptr<uint16_t[], ResponseDeleter>;

// Checks a response header against the request it answers.
int checkResponse(const uint16_t* words, uint16_t count, uint16_t type, uint16_t seq, uint16_t varId) {
    if (count < kPduHeaderWords) return kZqcmdBadResponseLength;
    if (words[0] != type || words[1] != seq || words[2] != (varId & 0xFF) || words[3] != (varId >> 8))
        return kZqcmdMismatch;
    if (words[4] != 0) return kZqcmdStatus;
    return kZqcmdOk;
}

uint16_t nextSequence() { return static_cast<uint16_t>(commandSequenceCounter()++ & 0xFF); }

}  // namespace

int zqcmd_spi::get(uint16_t varId, uint8_t** octets, uint16_t* count) {
    if (octets != nullptr) *octets = nullptr;
    if (count != nullptr) *count = 0;
    const uint16_t seq = nextSequence();
    const uint16_t request[kPduHeaderWords] = {kPduGetRequest, seq, static_cast<uint16_t>(varId & 0xFF),
                                               static_cast<uint16_t>(varId >> 8), 0};
    uint16_t* raw = nullptr;
    uint16_t words = 0;
    const int code = transact(request, kPduHeaderWords, &raw, &words, true);
    Response response(raw, ResponseDeleter{this});
    if (code != kZqcmdOk) return code;
    if (const int check = checkResponse(response.get(), words, kPduGetResponse, seq, varId); check != kZqcmdOk)
        return check;

    const uint16_t length = words - kPduHeaderWords;
    if (count != nullptr) *count = length;
    if (length != 0 && octets != nullptr) {
        auto payload = std::make_unique<uint8_t[]>(length);
        for (uint16_t i = 0; i < length; ++i) payload[i] = static_cast<uint8_t>(response[kPduHeaderWords + i] & 0xFF);
        *octets = payload.release();
    }
    return kZqcmdOk;
}

int zqcmd_spi::set(uint16_t varId, const uint8_t* octets, uint16_t count) {
    // A set always carries at least one payload word; with no octets its value means nothing.
    const size_t payloadWords = std::max<size_t>(count, 1);
    if (kPduHeaderWords + payloadWords > 0xFFFF) return kZqcmdRequestTooLong;
    const uint16_t seq = nextSequence();
    std::vector<uint16_t> request(kPduHeaderWords + payloadWords, 0);
    request[0] = kPduSetRequest;
    request[1] = seq;
    request[2] = static_cast<uint16_t>(varId & 0xFF);
    request[3] = static_cast<uint16_t>(varId >> 8);
    for (uint16_t i = 0; i < count; ++i) request[kPduHeaderWords + i] = octets[i];

    uint16_t* raw = nullptr;
    uint16_t words = 0;
    const int code = transact(request.data(), static_cast<uint16_t>(request.size()), &raw, &words, true);
    Response response(raw, ResponseDeleter{this});
    if (code != kZqcmdOk) return code;
    return checkResponse(response.get(), words, kPduSetResponse, seq, varId);
}

}  // namespace vormak
