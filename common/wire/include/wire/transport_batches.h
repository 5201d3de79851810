// The records of the transport's two batch operations, as plain data: the
// transport's C++ entry takes them (quellink_client/transport_batches.h),
// the REMOTE requests carry them (wire/remote_protocol.h), and quellinkd
// hands them to its own transport.
//
// A command exchange drives the firmware's command buffer (three words at
// `stateWord`: state, length, address) through its states:
//   host 7 -> firmware 0 (idle)
//   host writes the wanted length, 1 -> firmware 2 (buffer granted, address)
//   host writes the request PDU, 4 -> firmware 5 (working) -> 6 (response)
//   host 7 -> firmware 0
// Each state the host sets is written once, then signalled on the doorbell
// up to `signalAttempts` times, the state word polled at 1 ms intervals for
// up to `stateTimeoutMs` after each signal; the response is polled without
// pause for up to `responseTimeoutMs`.  Every access is verified (read
// twice, or read back), except the doorbell write.
#ifndef WIRE_TRANSPORT_BATCHES_H
#define WIRE_TRANSPORT_BATCHES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quellink {

struct ExchangeTiming {
    uint8_t signalAttempts = 5;
    uint32_t stateTimeoutMs = 5000;
    uint32_t responseTimeoutMs = 1000;
    // Each wait for a state change lasts twice as long as the firmware
    // took, so that timing-dependent faults repeat.  The transport also sets
    // it when its variable SPIDEBUG_REPRODUCIBLE is "on".
    bool reproducible = false;
};

// How much of the answer an exchange waits for.
enum class ResponseWanted : uint8_t {
    None = 0,        // ends once the firmware took the request up (left state 4)
    Completion = 1,  // waits for the response and ends the exchange
    Length = 2,      // ... reading the response length, which must not be 0
    Words = 3,       // ... and the response words
};

struct CommandExchange {
    std::vector<uint16_t> request;  // the request PDU
    ResponseWanted wanted = ResponseWanted::Words;
    // With Words: the response must begin with these words, else the batch
    // stops there (UnexpectedResponse).  Empty: any response will do.
    std::vector<uint16_t> expectedStart;
};

struct CommandExchanges {
    uint16_t stateWord = 0;  // word address of the command buffer
    uint16_t doorbell = 0;
    ExchangeTiming timing;
    // An exchange after the first starts only while the batch has run for
    // less than this (NotStarted otherwise), so that a far end answers in
    // bounded time.  0: no limit.
    uint32_t startWithinMs = 0;
    std::vector<CommandExchange> exchanges;
};

enum class ExchangeResult : uint8_t {
    Done = 0,
    TimedOut = 1,            // a state was not left in time (an unreadable state word counts as unchanged)
    WrongState = 2,          // the firmware went to another state than the one the step expects
    AccessFailed = 3,        // a write or read of the exchange failed
    BufferRefused = 4,       // the buffer request was answered with another state than "granted"
    EmptyResponse = 5,       // the response length word is 0
    UnexpectedResponse = 6,  // done, but the response does not begin with the expected words
    NotStarted = 7,          // the batch's time to start exchanges ran out before this one
};
inline constexpr uint8_t kLastExchangeResult = 7;

// Where in an exchange it ended.
enum class ExchangeStep : uint8_t {
    EndBefore = 0,      // state 7 before the request (to idle)
    BufferLength = 1,   // writing the wanted length
    RequestBuffer = 2,  // state 1 (to granted), reading the buffer's address
    Request = 3,        // writing the request PDU
    RequestDone = 4,    // state 4 (request taken up)
    Response = 5,       // waiting for state 6, reading the length and words
    EndAfter = 6,       // state 7 after the response (to idle)
};
inline constexpr uint8_t kLastExchangeStep = 6;

struct ExchangeOutcome {
    ExchangeResult result = ExchangeResult::Done;
    ExchangeStep step = ExchangeStep::EndAfter;
    uint16_t state = 0;           // the state word as last read (TimedOut, WrongState, BufferRefused)
    uint16_t responseLength = 0;  // Length and Words: the length word
    std::vector<uint16_t> response;  // Words: the response
};

struct ExchangesOutcome {
    // Exchanges done as asked, from the first.
    size_t completed = 0;
    // The outcome of exchange `completed` when the batch stopped there,
    // else of the last exchange (none for an empty batch).
    ExchangeOutcome last;
};

// One verified write of a memory space (quell_writegp_block_verify): words
// at byte address + 2i.  The words are the caller's.
struct SpaceWrite {
    uint32_t space = 0;
    uint32_t byteAddress = 0;
    uint32_t count = 0;
    const uint16_t* words = nullptr;
};

}  // namespace quellink

#endif
