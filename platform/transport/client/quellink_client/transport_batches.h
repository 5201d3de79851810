// The transport's batch operations (quell_command_exchanges and
// quell_writegp_blocks_verify of quellink.h) over the C++ batch records of
// the wire target, for this tree's libraries (vormak) and quellinkd.  Inline
// over the C API; not installed, so it changes with the tree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quellink.h"
#include "wire/transport_batches.h"

namespace quellink_client {

namespace detail {

// A count for the C records, which hold 32 bits: a longer request stays too
// long there and is refused.
inline uint32_t recordCount(size_t count) { return static_cast<uint32_t>(std::min<size_t>(count, UINT32_MAX)); }

// An outcome record whose response is released on every path out.
struct OutcomeRecord {
    quell_exchange_outcome record{};
    OutcomeRecord() = default;
    OutcomeRecord(const OutcomeRecord&) = delete;
    OutcomeRecord& operator=(const OutcomeRecord&) = delete;
    ~OutcomeRecord() { quell_command_exchanges_free(&record); }
};

}  // namespace detail

// Runs the exchanges in order, under the transport lock (taken there, held
// throughout), and stops at the first that does not end as asked.  A failed
// exchange leaves a last-error text that names it and why; an unexpected
// response leaves the last error alone (its check is the caller's).
// Nothing is retried.
inline quellink::ExchangesOutcome runCommandExchanges(const quellink::CommandExchanges& batch) {
    std::vector<quell_command_exchange> exchanges;
    exchanges.reserve(batch.exchanges.size());
    for (const quellink::CommandExchange& e : batch.exchanges)
        exchanges.push_back({.request = e.request.data(),
                             .request_count = detail::recordCount(e.request.size()),
                             .wanted = static_cast<uint32_t>(e.wanted),
                             .expected_start = e.expectedStart.data(),
                             .expected_start_count = detail::recordCount(e.expectedStart.size())});
    const quell_exchange_batch record{.state_word = batch.stateWord,
                                      .doorbell = batch.doorbell,
                                      .signal_attempts = batch.timing.signalAttempts,
                                      .reproducible = batch.timing.reproducible,
                                      .state_timeout_ms = batch.timing.stateTimeoutMs,
                                      .response_timeout_ms = batch.timing.responseTimeoutMs,
                                      .start_within_ms = batch.startWithinMs,
                                      .exchanges = exchanges.data(),
                                      .count = detail::recordCount(exchanges.size())};
    detail::OutcomeRecord done;
    quell_command_exchanges(&record, &done.record);
    quellink::ExchangesOutcome outcome;
    outcome.completed = done.record.completed;
    outcome.last.result = static_cast<quellink::ExchangeResult>(done.record.result);
    outcome.last.step = static_cast<quellink::ExchangeStep>(done.record.step);
    outcome.last.state = done.record.state;
    outcome.last.responseLength = done.record.response_length;
    outcome.last.response.assign(done.record.response, done.record.response + done.record.response_count);
    return outcome;
}

// Verified writes of the blocks in order, as quell_writegp_block_verify
// each; stops at the first that fails, whose text becomes the last error.
// Returns how many were written (blocks.size() when all).
inline size_t writeSpacesVerified(std::span<const quellink::SpaceWrite> blocks) {
    std::vector<quell_space_write> records;
    records.reserve(blocks.size());
    for (const quellink::SpaceWrite& b : blocks)
        records.push_back({.where = {b.space, b.byteAddress}, .count = b.count, .words = b.words});
    uint32_t written = 0;
    quell_writegp_blocks_verify(records.data(), detail::recordCount(records.size()), &written);
    return written;
}

}  // namespace quellink_client
