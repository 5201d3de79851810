// One zqcmd exchange with the running firmware, and the get and set commands
// built on it.  The exchange's steps are the transport's batch operation.
#include <algorithm>
#include <memory>
#include <vector>

#include "quellink.h"
#include "quellink_client/transport_batches.h"
#include "vormak/zqcmd.h"

namespace vormak {

namespace {

using quellink::ExchangeResult;

// The internal code of an exchange that did not end as asked.
int codeOf(const quellink::ExchangeOutcome& outcome) {
    switch (outcome.result) {
    case ExchangeResult::Done: return kZqcmdOk;
    case ExchangeResult::EmptyResponse: return kZqcmdBadResponseLength;
    case ExchangeResult::BufferRefused: return kZqcmdNoBuffer;
    default: return kZqcmdTimeout;
    }
}

}  // namespace

uint16_t& commandSequenceCounter() {
    static uint16_t counter = 0;
    return counter;
}

quellink::CommandExchanges zqcmd_spi::exchangesAt(uint16_t stateWord) const {
    quellink::CommandExchanges batch;
    batch.stateWord = stateWord;
    batch.doorbell = doorbell_;
    batch.timing.signalAttempts = kSignalAttempts;
    batch.timing.stateTimeoutMs = kStateChangeTimeoutMs;
    batch.timing.responseTimeoutMs = kResponseTimeoutMs;
    return batch;
}

int zqcmd_spi::transact(const uint16_t* request, uint16_t requestWords, uint16_t** response,
                        uint16_t* responseWords, bool waitForResponse) {
    if (response != nullptr) *response = nullptr;
    if (responseWords != nullptr) *responseWords = 0;
    if (!ready_) return kZqcmdNotReady;
    const auto base = toWordAddress(commandBuffer_);
    if (!base) return kZqcmdBadBufferPointer;
    quellink::CommandExchanges batch = exchangesAt(*base);
    quellink::CommandExchange& exchange = batch.exchanges.emplace_back();
    exchange.request.assign(request, request + requestWords);
    exchange.wanted = !waitForResponse        ? quellink::ResponseWanted::None
                      : responseWords == nullptr ? quellink::ResponseWanted::Completion
                      : response == nullptr      ? quellink::ResponseWanted::Length
                                                 : quellink::ResponseWanted::Words;
    const quellink::ExchangesOutcome outcome = quellink_client::runCommandExchanges(batch);
    if (const int code = codeOf(outcome.last); code != kZqcmdOk) return code;
    if (responseWords != nullptr) {
        if (response != nullptr) {
            auto words = std::make_unique<uint16_t[]>(outcome.last.responseLength);
            std::copy(outcome.last.response.begin(), outcome.last.response.end(), words.get());
            *response = words.release();
        }
        *responseWords = outcome.last.responseLength;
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
    const SetOctets command{octets, count};
    return setMany(varId, {&command, 1}).code;
}

zqcmd_spi::SetsResult zqcmd_spi::setMany(uint16_t varId, std::span<const SetOctets> commands) {
    // A set always carries at least one payload word; with no octets its
    // value means nothing.  Commands too long to state are not sent, nor
    // those after them.
    const auto tooLong = std::find_if(commands.begin(), commands.end(), [](const SetOctets& c) {
        return kPduHeaderWords + std::max<size_t>(c.count, 1) > 0xFFFF;
    });
    const auto sendable = static_cast<size_t>(tooLong - commands.begin());
    if (sendable == 0) return {0, commands.empty() ? kZqcmdOk : kZqcmdRequestTooLong};
    const int notSent = sendable < commands.size() ? kZqcmdRequestTooLong : kZqcmdOk;
    // Each command takes its sequence number as it is sent: the first one
    // also when the channel cannot carry it.
    const uint16_t first = commandSequenceCounter();
    if (!ready_) {
        nextSequence();
        return {0, kZqcmdNotReady};
    }
    const auto base = toWordAddress(commandBuffer_);
    if (!base) {
        nextSequence();
        return {0, kZqcmdBadBufferPointer};
    }
    quellink::CommandExchanges batch = exchangesAt(*base);
    batch.exchanges.resize(sendable);
    for (size_t i = 0; i < sendable; ++i) {
        const auto seq = static_cast<uint16_t>((first + i) & 0xFF);
        const std::vector<uint16_t> header = {kPduSetResponse, seq, static_cast<uint16_t>(varId & 0xFF),
                                              static_cast<uint16_t>(varId >> 8), 0};
        std::vector<uint16_t>& request = batch.exchanges[i].request;
        request.assign(kPduHeaderWords + std::max<size_t>(commands[i].count, 1), 0);
        request[0] = kPduSetRequest;
        std::copy(header.begin() + 1, header.end() - 1, request.begin() + 1);
        std::copy(commands[i].octets, commands[i].octets + commands[i].count, request.begin() + kPduHeaderWords);
        batch.exchanges[i].expectedStart = header;
    }
    const quellink::ExchangesOutcome outcome = quellink_client::runCommandExchanges(batch);
    const bool ranLast = outcome.completed < sendable && outcome.last.result != ExchangeResult::NotStarted;
    commandSequenceCounter() = static_cast<uint16_t>(first + outcome.completed + (ranLast ? 1 : 0));
    if (outcome.completed == sendable) return {sendable, notSent};
    const quellink::ExchangeOutcome& failed = outcome.last;
    if (failed.result != ExchangeResult::UnexpectedResponse) return {outcome.completed, codeOf(failed)};
    const auto seq = static_cast<uint16_t>((first + outcome.completed) & 0xFF);
    return {outcome.completed, checkResponse(failed.response.data(), failed.responseLength, kPduSetResponse, seq, varId)};
}

}  // namespace vormak
