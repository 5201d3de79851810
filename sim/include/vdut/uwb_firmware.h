// The radio chip's firmware as the virtual DUT runs it.
//
// Once booted, the firmware publishes the packed pointer of its symbol
// look-up table in data words 0xF84B (bits 15-0) and 0xF84C (bits 31-16);
// the table's key 9 points at its command buffer.  Every transport write to
// the doorbell register moves the command buffer on, synchronously inside the
// write, so the host's next read already sees the answer:
//   7 -> 0                 the host ends an exchange
//   1 -> 2                 PDU buffer of word-1 words granted at word 2
//   4 -> 5 -> 6            request served; response length in word 1, address in word 2
// Writes to the buffer itself, and doorbells in the firmware's own states
// (0, 2, 5, 6), change nothing.
//
// Get (type 3) and set (type 5) requests are dispatched by variable id to a
// table of handlers; ids without a handler use the firmware's MIB store.
// Registers: set 270 writes (regId, word1, word2) into the register file and
// selects regId; set 271 selects regId; get 270 answers the selected register
// as (regId, word1, word2) plus two zero octets.
#ifndef VDUT_UWB_FIRMWARE_H
#define VDUT_UWB_FIRMWARE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "vdut/dut.h"

namespace vdut {

// Where the firmware keeps its structures: word addresses in the SPI word
// map.  The defaults lie in data memory 1 (space 16, word 0x8000 + byte/2).
struct UwbFirmwareLayout {
    uint16_t doorbell = 0x006B;       // the chip's doorbell register
    uint16_t slutWord = 0x8100;       // symbol look-up table
    uint16_t commandBufferWord = 0x8200;
    uint16_t pduWord = 0x8400;        // buffer granted for request PDUs
    uint16_t pduCapacity = 0x0400;    // largest request granted, in words
    uint16_t responseWord = 0x8800;   // where responses are written
    uint16_t responseCapacity = 0x0400;
};

// Word addresses at which the firmware publishes the table pointer.
inline constexpr uint16_t kSlutPointerLowWord = 0xF84B;
inline constexpr uint16_t kSlutPointerHighWord = 0xF84C;
inline constexpr uint16_t kCommandBufferKey = 9;

// States of the command buffer's word 0.
enum class CommandState : uint16_t {
    Idle = 0,
    BufferRequested = 1,
    BufferGranted = 2,
    RequestWritten = 4,
    Working = 5,
    ResponseReady = 6,
    EndExchange = 7,
};

// PDU word 0.
enum class PduType : uint16_t { GetRequest = 3, GetResponse = 4, SetRequest = 5, SetResponse = 6 };

// Status word of a response.
inline constexpr uint16_t kStatusOk = 0;
inline constexpr uint16_t kStatusUnknownVariable = 1;  // get of an id that holds no value
inline constexpr uint16_t kStatusBadLength = 2;        // payload too short for the variable
inline constexpr uint16_t kStatusBadRequest = 3;       // malformed PDU or unknown type

inline constexpr uint16_t kVarRegisterAccess = 270;
inline constexpr uint16_t kVarRegisterSelect = 271;

// Answer of a get handler: a status and, when it is 0, the payload octets.
struct VariableReply {
    uint16_t status = kStatusOk;
    std::vector<uint8_t> octets;
};

class UwbFirmware;
class UwbRadio;

// How one variable id is served.  A missing get or set answers kStatusBadRequest.
// Handlers run inside the DUT's write hook and may use the firmware's test API.
struct VariableHandler {
    std::function<VariableReply(UwbFirmware&)> get;
    std::function<uint16_t(UwbFirmware&, std::span<const uint8_t> octets)> set;
};

// Misbehaviour of the firmware, for tests of the host side.  Faults stay in
// force until cleared.
struct UwbFirmwareFaults {
    // The firmware never leaves this state: 7, 1 or 4 (the host's request is
    // not taken up) or 5 (it keeps working and never answers).
    std::optional<CommandState> stallIn;
    bool refuseBuffer = false;      // answers a buffer request with idle instead of a grant
    bool wrongSequence = false;     // response sequence number off by one
    bool wrongType = false;         // response type is the request's type
    bool wrongVariableId = false;   // response variable id off by one
    uint16_t forcedStatus = 0;      // non-zero: every response carries this status
    bool emptyResponse = false;     // response length 0
    // Announces this response length instead of the true one (e.g. shorter
    // than the 5-word header); the response words are written as usual.
    std::optional<uint16_t> announcedLength;
};

// The last request served and the answer given.
struct UwbExchangeRecord {
    std::vector<uint16_t> request;
    std::vector<uint16_t> response;
};

class UwbFirmware : public ChipBehaviour {
public:
    // Throws std::invalid_argument for a layout whose structures do not fit the word map.
    explicit UwbFirmware(UwbFirmwareLayout layout = {});
    ~UwbFirmware() override;

    // Starts the firmware on `dut`: writes its look-up table, an idle command
    // buffer and the published table pointer.  Does not install the behaviour.
    void boot(Dut& dut);
    // Serving doorbells: true after boot until the radio processors are reset
    // (a stop pauses it until the next go).
    bool running() const;
    const UwbFirmwareLayout& layout() const { return layout_; }
    // The packed pointer the firmware publishes (space 16 for the default layout).
    uint32_t slutPointer() const;

    // ---- variables ----
    void setVariableHandler(uint16_t varId, VariableHandler handler);
    void removeVariableHandler(uint16_t varId);
    // Firmware MIB store, used for ids without a handler.
    std::optional<std::vector<uint8_t>> mibValue(uint16_t varId) const;
    void setMibValue(uint16_t varId, std::vector<uint8_t> octets);
    // Register file behind variables 270/271; a register never written reads 0, 0.
    std::pair<uint16_t, uint16_t> registerWords(uint16_t regId) const;
    void setRegisterWords(uint16_t regId, uint16_t word1, uint16_t word2);
    uint16_t selectedRegister() const;
    void selectRegister(uint16_t regId);

    // The radio behind the radio test variables (vdut/uwb_radio.h).
    UwbRadio& radio() const;

    // ---- faults and records ----
    void setFaults(const UwbFirmwareFaults& faults);
    void clearFaults() { setFaults({}); }
    uint64_t exchangesServed() const;  // requests answered (state 6 reached)
    UwbExchangeRecord lastExchange() const;

    // ChipBehaviour
    void onSpiWrite(Dut& dut, uint16_t address, uint16_t value) override;
    void onGo(Dut& dut) override;
    void onStop(Dut& dut) override;
    void onReset(Dut& dut) override;

private:
    void installRegisterHandlers();
    void serveDoorbell(Dut& dut);
    void grantBuffer(Dut& dut);
    void serveRequest(Dut& dut);
    std::vector<uint16_t> answer(const std::vector<uint16_t>& request);
    VariableReply dispatchGet(uint16_t varId);
    uint16_t dispatchSet(uint16_t varId, std::span<const uint8_t> octets);

    const UwbFirmwareLayout layout_;
    mutable std::recursive_mutex mutex_;
    bool booted_ = false;
    bool paused_ = false;
    std::optional<uint16_t> grantedWords_;
    std::map<uint16_t, VariableHandler> handlers_;
    std::map<uint16_t, std::vector<uint8_t>> mib_;
    std::map<uint16_t, std::pair<uint16_t, uint16_t>> registers_;
    uint16_t selectedRegister_ = 0;
    UwbFirmwareFaults faults_;
    uint64_t exchanges_ = 0;
    UwbExchangeRecord last_;
    std::shared_ptr<UwbRadio> radio_;
};

// Installs a new firmware model as `dut`'s behaviour and boots it.
std::shared_ptr<UwbFirmware> startUwbFirmware(Dut& dut, UwbFirmwareLayout layout = {});
// The firmware model installed on `dut`, or nullptr.
std::shared_ptr<UwbFirmware> uwbFirmware(Dut& dut);

}  // namespace vdut

#endif
