// The chip connection: direct chip memory access and the zqcmd command
// protocol with the running firmware.
//
// An exchange drives the firmware's command buffer (three words: state,
// length, address) through its states:
//   host 7 -> firmware 0 (idle)
//   host writes the wanted length, 1 -> firmware 2 (buffer granted, address)
//   host writes the request PDU, 4 -> firmware 5 (working) -> 6 (response)
//   host 7 -> firmware 0
// Each exchange holds the transport lock from its first to its last access.
// The exchange is one transport operation (quellink_client/transport_batches.h):
// the back end runs it as close to the chip as it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "quellink.h"
#include "vormak/memory_reader.h"

namespace quellink {
struct CommandExchanges;
struct SpaceWrite;
}  // namespace quellink

namespace vormak {

// Internal result codes of the command operations.
enum ZqcmdCode : int {
    kZqcmdOk = 0,
    kZqcmdNotReady = 3,          // command channel not set up
    kZqcmdBadResponseLength = 4, // response length 0, or shorter than the PDU header
    kZqcmdBadBufferPointer = 8,  // the command buffer pointer cannot be translated
    kZqcmdTimeout = 9,           // states not reached in time, or an access of the exchange failed
    kZqcmdNoBuffer = 10,         // the firmware did not grant the PDU buffer
    kZqcmdMismatch = 11,         // response type, sequence number or variable id differ
    kZqcmdRequestTooLong = 12,   // a request longer than the buffer length word can state
    kZqcmdStatus = 13,           // the response's status word is not 0
};

// PDU layout, in 16-bit words.
inline constexpr uint16_t kPduGetRequest = 3;
inline constexpr uint16_t kPduGetResponse = 4;
inline constexpr uint16_t kPduSetRequest = 5;
inline constexpr uint16_t kPduSetResponse = 6;
inline constexpr uint16_t kPduHeaderWords = 5;

// The command buffer states the firmware start uses; the exchanges
// themselves run in the transport (quell_command_exchanges).
inline constexpr uint16_t kStateIdle = 0;
inline constexpr uint16_t kStateEnd = 7;

// Time-outs of the exchange.
inline constexpr int kSignalAttempts = 5;
inline constexpr uint32_t kStateChangeTimeoutMs = 5000;
inline constexpr uint32_t kResponseTimeoutMs = 1000;

// The symbol look-up table key of the command buffer.
inline constexpr uint16_t kSlutKeyCommandBuffer = 9;

// The process-wide command sequence counter; each get and set takes bits 7-0
// and then increments it.
uint16_t& commandSequenceCounter();

// The command channel.  The virtual operations keep this slot order:
// read, openFromSlut, setCommandBuffer, close, isReady, transact, release.
// Owners delete the concrete class, so the destructor is not virtual.
class zqcmd_trans : public IMemoryReaderGP {
public:
    virtual int openFromSlut() = 0;
    virtual int setCommandBuffer(GenericPointer where) = 0;
    virtual bool close() = 0;
    virtual bool isReady() = 0;
    virtual int transact(const uint16_t* request, uint16_t requestWords, uint16_t** response,
                         uint16_t* responseWords, bool waitForResponse) = 0;
    virtual void release(uint16_t* response) = 0;

protected:
    ~zqcmd_trans() = default;
};

class zqcmd_spi final : public zqcmd_trans {
public:
    // Word address written to signal the firmware.
    static constexpr uint16_t kDoorbell = 0x006B;

    // Opens the transport with quell_open(settings, mode1, mode2); settings
    // nullptr opens the transport's default.  transportOpened() tells whether
    // the open succeeded (quell_get_last_error says why not).
    zqcmd_spi(const char* settings, int mode1, int mode2);
    // Frees the object; the transport stays open.
    ~zqcmd_spi() = default;
    zqcmd_spi(const zqcmd_spi&) = delete;
    zqcmd_spi& operator=(const zqcmd_spi&) = delete;

    // Verified block read at a translatable pointer.
    bool read(GenericPointer where, uint16_t count, uint16_t* words) override;
    // Finds the command buffer through the running firmware's symbol look-up
    // table (key 9); kZqcmdOk or kZqcmdNotReady.
    int openFromSlut() override;
    // Uses `where` as the command buffer and announces it to the transport.
    int setCommandBuffer(GenericPointer where) override;
    // Marks the command channel not set up; the transport stays open.
    bool close() override;
    bool isReady() override { return ready_; }
    bool transportOpened() const { return opened_; }
    // One complete exchange.  With waitForResponse and success, *response is a
    // new array of *responseWords words owned by the caller until release().
    int transact(const uint16_t* request, uint16_t requestWords, uint16_t** response,
                 uint16_t* responseWords, bool waitForResponse) override;
    void release(uint16_t* response) override;
    // Frees an octet array returned by get().
    void release(uint8_t* octets);

    // Get request for variable `varId`; on success *count payload octets in a
    // new array *octets (nullptr when 0), owned by the caller until release().
    int get(uint16_t varId, uint8_t** octets, uint16_t* count);
    // Set request carrying `count` octets.
    int set(uint16_t varId, const uint8_t* octets, uint16_t count);

    // Verified writes for the firmware download; on failure they write the
    // last-error text and return false.
    bool writeWordVerified(GenericPointer where, uint16_t value);
    bool writeBlockVerified(GenericPointer where, uint32_t count, const uint16_t* words);
    // The blocks in order, as few transport operations as the back end
    // allows; stops at the first that fails, with writeBlockVerified's text.
    bool writeBlocksVerified(std::span<const quellink::SpaceWrite> blocks);

    // Set commands for one variable, each with its own sequence number,
    // sent as few transport operations as the back end allows.  They run in
    // order and stop at the first that fails (`code`); `done` counts those
    // before it.  Nothing is retried.
    struct SetOctets {
        const uint8_t* octets;
        uint16_t count;
    };
    struct SetsResult {
        size_t done = 0;
        int code = kZqcmdOk;
    };
    SetsResult setMany(uint16_t varId, std::span<const SetOctets> commands);

    GenericPointer commandBuffer() const { return commandBuffer_; }
    uint16_t doorbell() const { return doorbell_; }

    // After the firmware was started: ends any exchange on the command buffer
    // and waits up to timeoutMs for the firmware to take it up (state idle).
    // True when it did, or when no command buffer word is known; otherwise
    // false with the reason in the last-error text.
    bool awaitFirmware(uint32_t timeoutMs);

private:
    // A batch on the command buffer at `stateWord`, with the exchange's time-outs.
    quellink::CommandExchanges exchangesAt(uint16_t stateWord) const;

    GenericPointer commandBuffer_{0, 0};
    bool opened_ = false;
    bool ready_ = false;
    uint16_t doorbell_ = kDoorbell;
};

// The address shown in verified-write failure texts: the space code in the
// top byte (or-ed with the byte address's top byte) and the word address below.
uint32_t verifiedWriteDisplayAddress(GenericPointer where);

}  // namespace vormak
