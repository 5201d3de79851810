/*
 * Encodes and decodes the two batch operations, each as a request and a reply. Every encoder has a
 * decoder that reads the same fields in the same order, so a change to one side must be made to
 * the other. The encoders narrow counts without checking them and leave limits to the caller,
 * while the decoders check each count against the bytes left or a word limit before allocating for
 * it. A decoder succeeds only when the message ends exactly after its last field.
 */
#include "wire/batch_requests.h"

namespace quellink::remote {

using benchkit::ByteCursor;

namespace {

constexpr uint8_t kReproducibleFlag = 0x01;

}  // namespace

std::string overLimit(const char* what, uint64_t value, const char* unit, uint64_t limit) {
    return std::string(what) + " of " + std::to_string(value) + " " + unit + " (at most " + std::to_string(limit) + ")";
}

// The 4 fixed bytes are the wanted response (1), the request's word count (2) and the expected
// word count (1). A request of 3 words with 2 expected words takes 4 + 6 + 4 = 14 bytes.
size_t encodedSize(const CommandExchange& e) { return 4 + 2 * e.request.size() + 2 * e.expectedStart.size(); }

// Only the buffer, doorbell and timing come from `batch`; its own exchanges and start limit are
// not read. A caller can thus spread one batch over several requests, passing a part of the
// exchanges and the time left for each.
Writer commandExchangesRequest(const CommandExchanges& batch, std::span<const CommandExchange> exchanges,
                               uint32_t startWithinMs, uint8_t version) {
    Writer w = request(Op::CommandExchanges, version);
    const ExchangeTiming& t = batch.timing;
    w.u16(batch.stateWord).u16(batch.doorbell);
    w.u8(t.signalAttempts).u32(t.stateTimeoutMs).u32(t.responseTimeoutMs).u8(t.reproducible ? kReproducibleFlag : 0);
    w.u32(startWithinMs).u16(static_cast<uint16_t>(exchanges.size()));
    for (const CommandExchange& e : exchanges) {
        w.u8(static_cast<uint8_t>(e.wanted)).u16(static_cast<uint16_t>(e.request.size()));
        w.words(e.request.data(), static_cast<uint32_t>(e.request.size()));
        // The count is a single byte, so at most 255 expected words can be carried.
        w.u8(static_cast<uint8_t>(e.expectedStart.size()));
        w.words(e.expectedStart.data(), static_cast<uint32_t>(e.expectedStart.size()));
    }
    return w;
}

// `malformed` must be empty on entry, because the header checks use it to tell whether one of them
// failed. On false, `batch` may be partly filled and is not to be used.
bool decodeCommandExchangesRequest(ByteCursor& in, CommandExchanges& batch, std::string& malformed) {
    batch = CommandExchanges{};
    ExchangeTiming& t = batch.timing;
    uint8_t flags = 0;
    uint16_t count = 0;
    if (!in.readU16(batch.stateWord) || !in.readU16(batch.doorbell) || !in.readU8(t.signalAttempts) ||
        !in.readU32(t.stateTimeoutMs) || !in.readU32(t.responseTimeoutMs) || !in.readU8(flags) ||
        !in.readU32(batch.startWithinMs) || !in.readU16(count))
        return false;
    // The first violation found is the one reported. Unknown flag bits are refused rather than
    // ignored, so a sender never believes an option is in force that this side does not know.
    if (t.signalAttempts == 0) malformed = "command exchanges with 0 signal attempts (at least 1)";
    else if (t.stateTimeoutMs > kMaxExchangeTimeMs)
        malformed = overLimit("state time-out", t.stateTimeoutMs, "ms", kMaxExchangeTimeMs);
    else if (t.responseTimeoutMs > kMaxExchangeTimeMs)
        malformed = overLimit("response time-out", t.responseTimeoutMs, "ms", kMaxExchangeTimeMs);
    else if (batch.startWithinMs > kMaxExchangeTimeMs)
        malformed = overLimit("time to start exchanges", batch.startWithinMs, "ms", kMaxExchangeTimeMs);
    else if ((flags & ~kReproducibleFlag) != 0) malformed = "command exchanges with unknown flags " + std::to_string(flags);
    if (!malformed.empty()) return false;
    t.reproducible = (flags & kReproducibleFlag) != 0;
    // Each exchange takes at least 4 bytes: the count cannot ask for more
    // exchanges than the bytes there can hold.
    if (count > in.remaining() / 4) return false;
    // Sized only after the check above: with 10 bytes left at most 2 exchanges pass, so a tiny
    // message claiming 65535 allocates nothing.
    batch.exchanges.resize(count);
    size_t requestWords = 0;
    for (CommandExchange& e : batch.exchanges) {
        uint8_t wanted = 0, expected = 0;
        uint16_t words = 0;
        if (!in.readU8(wanted) || !in.readU16(words)) return false;
        // Checked before the cast, so that `wanted` always holds one of the named values.
        if (wanted > static_cast<uint8_t>(ResponseWanted::Words)) {
            malformed = "command exchange wanting response " + std::to_string(wanted) + " (0 to 3)";
            return false;
        }
        e.wanted = static_cast<ResponseWanted>(wanted);
        // The limit covers the requests of all exchanges together: 9000 words and then 8000 are
        // refused at the second, with 17000 reported, before its words are read.
        requestWords += words;
        if (requestWords > kMaxBlockWords) {
            malformed = overLimit("command exchanges with requests", requestWords, "words", kMaxBlockWords);
            return false;
        }
        if (!readWordList(in, words, e.request) || !in.readU8(expected) || !readWordList(in, expected, e.expectedStart))
            return false;
        // Expected words are compared with the response words, which are read only for Words.
        if (expected != 0 && e.wanted != ResponseWanted::Words) {
            malformed = "command exchange expecting response words it does not read";
            return false;
        }
    }
    return in.atEnd();
}

Writer commandExchangesReply(const ExchangesOutcome& outcome, uint8_t version) {
    const ExchangeOutcome& last = outcome.last;
    Writer w = reply(Status::Ok, version);
    w.u16(static_cast<uint16_t>(outcome.completed)).u8(static_cast<uint8_t>(last.result)).u8(static_cast<uint8_t>(last.step));
    w.u16(last.state).u16(last.responseLength).u16(static_cast<uint16_t>(last.response.size()));
    return w.words(last.response.data(), static_cast<uint32_t>(last.response.size()));
}

// The result and step are range-checked before they become enum values. `completed`, `result` and
// `step` are set only once the whole body has decoded; after a failure the other fields of `last`
// may already hold what was read.
bool decodeCommandExchangesReply(ByteCursor body, ExchangesOutcome& outcome, std::string& problem) {
    outcome = ExchangesOutcome{};
    ExchangeOutcome& last = outcome.last;
    // Taken first, since reading moves the cursor and the error text gives the full size.
    const size_t size = body.remaining();
    uint16_t completed = 0, words = 0;
    uint8_t result = 0, step = 0;
    if (body.readU16(completed) && body.readU8(result) && result <= kLastExchangeResult && body.readU8(step) &&
        step <= kLastExchangeStep && body.readU16(last.state) && body.readU16(last.responseLength) &&
        body.readU16(words) && readWordList(body, words, last.response) && body.atEnd()) {
        outcome.completed = completed;
        last.result = static_cast<ExchangeResult>(result);
        last.step = static_cast<ExchangeStep>(step);
        return true;
    }
    problem = "command exchanges reply of " + std::to_string(size) +
              " bytes does not decode (count, result 0 to 7, step 0 to 6, state, length, words, nothing after)";
    return false;
}

// The words are copied into the message here, so the caller's arrays need to live only until this
// returns. Each must hold `count` words.
Writer writeSpacesRequest(std::span<const SpaceWrite> blocks, uint8_t version) {
    Writer w = request(Op::WriteSpaces, version);
    w.u16(static_cast<uint16_t>(blocks.size()));
    for (const SpaceWrite& b : blocks) w.u32(b.space).u32(b.byteAddress).u32(b.count).words(b.words, b.count);
    return w;
}

// A block is three u32 fields and its words, hence the 12 bytes: 25 bytes left allow at most 2
// blocks.
bool decodeWriteSpacesRequest(ByteCursor& in, std::vector<SpaceWriteWords>& blocks, std::string& malformed) {
    blocks.clear();
    uint16_t count = 0;
    // Each block takes at least 12 bytes.
    if (!in.readU16(count) || count > in.remaining() / 12) return false;
    blocks.resize(count);
    size_t words = 0;
    for (SpaceWriteWords& b : blocks) {
        uint32_t n = 0;
        if (!in.readU32(b.space) || !in.readU32(b.byteAddress) || !in.readU32(n)) return false;
        // The sum runs over all blocks, so blocks of 10000 and 7000 words are refused at the
        // second although each is within the limit alone.
        words += n;
        if (n > kMaxBlockWords || words > kMaxBlockWords) {
            malformed = overLimit("write spaces", words, "words", kMaxBlockWords);
            return false;
        }
        if (!readWordList(in, n, b.words)) return false;
    }
    return in.atEnd();
}

Writer writeSpacesReply(const SpacesWritten& result, size_t blocks, uint8_t version) {
    Writer w = reply(Status::Ok, version);
    w.u16(result.written);
    // No flag marks a failure: the count says it. With 5 blocks and 3 written, the code and text
    // follow and concern the fourth; with 5 written the body is just the count.
    if (result.written < blocks) w.u32(result.code).text(result.text);
    return w;
}

// `blocks` must be the number sent in the request, as it decides whether a code and text are
// expected. A count above it is refused.
bool decodeWriteSpacesReply(ByteCursor body, size_t blocks, SpacesWritten& result, std::string& problem) {
    result = SpacesWritten{};
    const size_t size = body.remaining();
    if (body.readU16(result.written) && result.written <= blocks &&
        (result.written == blocks || (body.readU32(result.code) && readText(body, result.text))) && body.atEnd())
        return true;
    problem = "write spaces reply of " + std::to_string(size) + " bytes for " + std::to_string(blocks) +
              " blocks does not decode (count written, then a failure's code and text, nothing after)";
    return false;
}

}  // namespace quellink::remote
