// The REMOTE encoding of the transport's batch operations (protocol
// version 3, wire/transport_batches.h): command exchanges and verified
// space writes, many per request.  The client encodes requests and decodes
// replies, quellinkd the other way round; byte by byte in
// tools/quellinkd/PROTOCOL.md.
#ifndef WIRE_BATCH_REQUESTS_H
#define WIRE_BATCH_REQUESTS_H

#include "wire/remote_protocol.h"
#include "wire/transport_batches.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quellink::remote {

// Longest a time of a command exchange request may be (state and response
// time-outs, the time to start exchanges).
inline constexpr uint32_t kMaxExchangeTimeMs = 600u * 1000u;

// A decoder's refusal of a field over its limit: "state time-out of
// 700000 ms (at most 600000)", "read of 16001 words (at most 16000)".
std::string overLimit(const char* what, uint64_t value, const char* unit, uint64_t limit);

// The bytes exchange `e` adds to a command exchanges request.
size_t encodedSize(const CommandExchange& e);
// Bytes of a command exchanges request before its exchanges.
inline constexpr size_t kExchangesRequestHeaderBytes = 2 + 2 + 2 + 1 + 4 + 4 + 1 + 4 + 2;

// A request carrying `exchanges` on the command buffer and timing of
// `batch`, which may start exchanges within `startWithinMs`.  The caller
// keeps it within kMaxMessage and kMaxBlockWords request words.
Writer commandExchangesRequest(const CommandExchanges& batch, std::span<const CommandExchange> exchanges,
                               uint32_t startWithinMs, uint8_t version);
// The fields after the request header, all of them and nothing after, every
// count and time within its limit; false (`malformed` saying what is wrong,
// or empty when the fields simply do not decode) otherwise.
[[nodiscard]] bool decodeCommandExchangesRequest(benchkit::ByteCursor& in, CommandExchanges& batch,
                                                 std::string& malformed);
Writer commandExchangesReply(const ExchangesOutcome& outcome, uint8_t version);
[[nodiscard]] bool decodeCommandExchangesReply(benchkit::ByteCursor body, ExchangesOutcome& outcome,
                                               std::string& problem);

// A verified space write whose words the decoded request holds.
struct SpaceWriteWords {
    uint32_t space = 0;
    uint32_t byteAddress = 0;
    std::vector<uint16_t> words;
};

// The bytes block `w` adds to a write spaces request.
inline size_t encodedSize(const SpaceWrite& w) { return 12 + 2 * size_t{w.count}; }
inline constexpr size_t kWriteSpacesRequestHeaderBytes = 2 + 2;

Writer writeSpacesRequest(std::span<const SpaceWrite> blocks, uint8_t version);
[[nodiscard]] bool decodeWriteSpacesRequest(benchkit::ByteCursor& in, std::vector<SpaceWriteWords>& blocks,
                                            std::string& malformed);
// How many blocks were written; when not all, the failing one's error code
// and text.
struct SpacesWritten {
    uint16_t written = 0;
    uint32_t code = 0;
    std::string text;
};
Writer writeSpacesReply(const SpacesWritten& result, size_t blocks, uint8_t version);
// `blocks`: how many the request carried.
[[nodiscard]] bool decodeWriteSpacesReply(benchkit::ByteCursor body, size_t blocks, SpacesWritten& result,
                                          std::string& problem);

}  // namespace quellink::remote

#endif
