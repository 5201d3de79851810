#include "batch_records.h"

#include <algorithm>

namespace quellink {

// The C codes are the values of the records' enums.
static_assert(QUELL_WANT_NONE == static_cast<int>(ResponseWanted::None));
static_assert(QUELL_WANT_COMPLETION == static_cast<int>(ResponseWanted::Completion));
static_assert(QUELL_WANT_LENGTH == static_cast<int>(ResponseWanted::Length));
static_assert(QUELL_WANT_WORDS == static_cast<int>(ResponseWanted::Words));
static_assert(QUELL_EXCHANGE_DONE == static_cast<int>(ExchangeResult::Done));
static_assert(QUELL_EXCHANGE_TIMED_OUT == static_cast<int>(ExchangeResult::TimedOut));
static_assert(QUELL_EXCHANGE_WRONG_STATE == static_cast<int>(ExchangeResult::WrongState));
static_assert(QUELL_EXCHANGE_ACCESS_FAILED == static_cast<int>(ExchangeResult::AccessFailed));
static_assert(QUELL_EXCHANGE_BUFFER_REFUSED == static_cast<int>(ExchangeResult::BufferRefused));
static_assert(QUELL_EXCHANGE_EMPTY_RESPONSE == static_cast<int>(ExchangeResult::EmptyResponse));
static_assert(QUELL_EXCHANGE_UNEXPECTED_RESPONSE == static_cast<int>(ExchangeResult::UnexpectedResponse));
static_assert(QUELL_EXCHANGE_NOT_STARTED == static_cast<int>(ExchangeResult::NotStarted));
static_assert(QUELL_EXCHANGE_NOT_STARTED == kLastExchangeResult);
static_assert(QUELL_STEP_END_BEFORE == static_cast<int>(ExchangeStep::EndBefore));
static_assert(QUELL_STEP_BUFFER_LENGTH == static_cast<int>(ExchangeStep::BufferLength));
static_assert(QUELL_STEP_REQUEST_BUFFER == static_cast<int>(ExchangeStep::RequestBuffer));
static_assert(QUELL_STEP_REQUEST == static_cast<int>(ExchangeStep::Request));
static_assert(QUELL_STEP_REQUEST_DONE == static_cast<int>(ExchangeStep::RequestDone));
static_assert(QUELL_STEP_RESPONSE == static_cast<int>(ExchangeStep::Response));
static_assert(QUELL_STEP_END_AFTER == static_cast<int>(ExchangeStep::EndAfter));
static_assert(QUELL_STEP_END_AFTER == kLastExchangeStep);

std::string refusedBatch(const quell_exchange_batch& batch) {
    if (batch.count > 0 && !batch.exchanges)
        return "no exchange records for " + std::to_string(batch.count) + " exchanges";
    for (uint32_t i = 0; i < batch.count; ++i) {
        const quell_command_exchange& e = batch.exchanges[i];
        const std::string exchange = "exchange " + std::to_string(i + 1);
        if (e.request_count > 0xFFFF)
            return exchange + " has a request of " + std::to_string(e.request_count) + " words (at most 65535)";
        if (e.request_count > 0 && !e.request)
            return exchange + " has no request words for its count of " + std::to_string(e.request_count);
        if (e.wanted > QUELL_WANT_WORDS)
            return exchange + " wants response kind " + std::to_string(e.wanted) +
                   " (0 none, 1 completion, 2 length, 3 words)";
        if (e.expected_start_count > 0 && !e.expected_start)
            return exchange + " has no expected words for its count of " + std::to_string(e.expected_start_count);
        if (e.expected_start_count > 0 && e.wanted != QUELL_WANT_WORDS)
            return exchange + " expects response words it does not read";
    }
    return batch.signal_attempts == 0 ? "an exchange needs at least 1 signal attempt" : "";
}

CommandExchanges exchangesOf(const quell_exchange_batch& batch) {
    CommandExchanges copy;
    copy.stateWord = batch.state_word;
    copy.doorbell = batch.doorbell;
    copy.timing.signalAttempts = batch.signal_attempts;
    copy.timing.stateTimeoutMs = batch.state_timeout_ms;
    copy.timing.responseTimeoutMs = batch.response_timeout_ms;
    copy.timing.reproducible = batch.reproducible != 0;
    copy.startWithinMs = batch.start_within_ms;
    copy.exchanges.resize(batch.count);
    for (uint32_t i = 0; i < batch.count; ++i) {
        const quell_command_exchange& from = batch.exchanges[i];
        CommandExchange& to = copy.exchanges[i];
        to.request.assign(from.request, from.request + from.request_count);
        to.wanted = static_cast<ResponseWanted>(from.wanted);
        to.expectedStart.assign(from.expected_start, from.expected_start + from.expected_start_count);
    }
    return copy;
}

quell_exchange_outcome refusedOutcome() {
    quell_exchange_outcome record{};
    record.result = QUELL_EXCHANGE_ACCESS_FAILED;
    record.step = QUELL_STEP_END_BEFORE;
    return record;
}

void storeOutcome(const ExchangesOutcome& outcome, quell_exchange_outcome& record) {
    record = {};
    record.completed = static_cast<uint32_t>(outcome.completed);
    record.result = static_cast<uint32_t>(outcome.last.result);
    record.step = static_cast<uint32_t>(outcome.last.step);
    record.state = outcome.last.state;
    record.response_length = outcome.last.responseLength;
    if (outcome.last.response.empty()) return;
    record.response = new uint16_t[outcome.last.response.size()];
    std::copy(outcome.last.response.begin(), outcome.last.response.end(), record.response);
    record.response_count = static_cast<uint32_t>(outcome.last.response.size());
}

std::vector<SpaceWrite> spaceWritesOf(const quell_space_write* blocks, uint32_t count) {
    std::vector<SpaceWrite> copy;
    copy.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        copy.push_back({blocks[i].where.space, blocks[i].where.address, blocks[i].count, blocks[i].words});
    return copy;
}

} // namespace quellink
