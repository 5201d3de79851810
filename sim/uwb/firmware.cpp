// The firmware's command buffer state machine, its boot and its life cycle.
#include "vdut/uwb_firmware.h"
#include "vdut/serial_flash.h"
#include "vdut/uwb_radio.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vdut {
namespace {

constexpr uint16_t kSlutHeader = 0xD397;

uint16_t word(CommandState state) { return static_cast<uint16_t>(state); }

// Packed pointer (space in bits 31-24, byte address in 23-0) through which the
// host reaches a word of the SPI map: data memory 1, data or registers.
uint32_t packedPointerOfWord(uint16_t address) {
    // Each space counts bytes from 0, so the start of the word range comes off before doubling.
    // Word 0x8100 is 0x100 words in, byte 0x200, which with space 16 packs to 0x10000200. The
    // ranges are tested from the top down, so the order of the lines matters.
    if (address >= 0x8000) return (kSpaceDataMem1 << 24) | (uint32_t{address} - 0x8000u) * 2;
    if (address >= 0x4000) return (kSpaceData << 24) | (uint32_t{address} - 0x4000u) * 2;
    return (kSpaceRegisters << 24) | uint32_t{address} * 2;
}

// Every structure must lie wholly inside the 64K-word map.
void checkLayout(const UwbFirmwareLayout& layout) {
    struct Region {
        const char* name;
        uint16_t first;
        uint32_t words;
    };
    const Region regions[] = {{"look-up table", layout.slutWord, 5},
                              {"command buffer", layout.commandBufferWord, 3},
                              {"PDU buffer", layout.pduWord, layout.pduCapacity},
                              {"response buffer", layout.responseWord, layout.responseCapacity}};
    for (const Region& region : regions) {
        // The sum is taken in 32 bits, as 16 would wrap. A 0x400-word buffer at 0xFC00 ends at
        // 0x10000 and fits; at 0xFC01 it is refused.
        if (uint32_t{region.first} + region.words > 0x10000u) {
            throw std::invalid_argument(std::string("vdut firmware: ") + region.name + " runs past word 0xFFFF");
        }
    }
    if (layout.pduCapacity < 5 || layout.responseCapacity < 5) {
        throw std::invalid_argument("vdut firmware: PDU and response buffers need room for a 5-word header");
    }
}

}  // namespace

UwbFirmware::UwbFirmware(UwbFirmwareLayout layout) : layout_(layout) {
    // Comes first so that a bad layout throws before any handler is registered.
    checkLayout(layout_);
    installRegisterHandlers();
    radio_ = installUwbRadio(*this);
}

UwbFirmware::~UwbFirmware() = default;

uint32_t UwbFirmware::slutPointer() const { return packedPointerOfWord(layout_.slutWord); }

void UwbFirmware::boot(Dut& dut) {
    {
        // The lock is released before the DUT is touched. serveDoorbell takes mutex_ with the DUT
        // lock already held, so taking the two in the opposite order here could deadlock.
        std::lock_guard lock(mutex_);
        booted_ = true;
        paused_ = false;
        grantedWords_.reset();
    }
    // The chip's flash outlives the firmware; each boot serves it anew.
    installFlashHandlers(*this, dut.serialFlash());
    // Only key 9 so far; the table is terminated by a key of 0.
    const uint32_t buffer = packedPointerOfWord(layout_.commandBufferWord);
    // For the default layout the buffer at word 0x8200 has pointer 0x10000400, so the entry for
    // key 9 holds 0x0400 and then 0x1000, low half first.
    const uint16_t table[] = {kSlutHeader, kCommandBufferKey, static_cast<uint16_t>(buffer & 0xFFFF),
                              static_cast<uint16_t>(buffer >> 16), 0};
    for (size_t i = 0; i < std::size(table); ++i) dut.poke(static_cast<uint16_t>(layout_.slutWord + i), table[i]);
    for (uint16_t i = 0; i < 3; ++i) dut.poke(static_cast<uint16_t>(layout_.commandBufferWord + i), 0);
    const uint32_t pointer = slutPointer();
    // Published after the table and the idle command buffer are in place, so a host that follows
    // the pointer finds both complete.
    dut.poke(kSlutPointerLowWord, static_cast<uint16_t>(pointer & 0xFFFF));
    dut.poke(kSlutPointerHighWord, static_cast<uint16_t>(pointer >> 16));
}

bool UwbFirmware::running() const {
    std::lock_guard lock(mutex_);
    return booted_ && !paused_;
}

void UwbFirmware::setFaults(const UwbFirmwareFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

uint64_t UwbFirmware::exchangesServed() const {
    std::lock_guard lock(mutex_);
    return exchanges_;
}

UwbExchangeRecord UwbFirmware::lastExchange() const {
    std::lock_guard lock(mutex_);
    return last_;
}

void UwbFirmware::onSpiWrite(Dut& dut, uint16_t address, uint16_t) {
    // The value written does not matter: the doorbell only prompts a look at the state word in the
    // command buffer, which the host must have set before.
    if (address == layout_.doorbell) serveDoorbell(dut);
}

// The two radio processors run the firmware; the Wi-Fi processor does not.
void UwbFirmware::onGo(Dut& dut) {
    if (dut.selectedProcType() != kProcTypeRadio) return;
    std::lock_guard lock(mutex_);
    paused_ = false;
}

// A stop keeps booted_ and any granted buffer, so an exchange can carry on after the next go.
// Doorbells rung meanwhile are dropped, not queued; the host has to ring again.
void UwbFirmware::onStop(Dut& dut) {
    if (dut.selectedProcType() != kProcTypeRadio) return;
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void UwbFirmware::onReset(Dut& dut) {
    if (dut.selectedProcType() != kProcTypeRadio) return;
    std::lock_guard lock(mutex_);
    // A later go clears just paused_, so it takes another boot() to serve doorbells again.
    // Handlers, MIB values, registers, faults and the exchange count are kept.
    booted_ = false;
    paused_ = false;
    grantedWords_.reset();
}

// Runs inside the DUT's write hook (DUT lock held), so the host's next read
// of the state word sees the result.
void UwbFirmware::serveDoorbell(Dut& dut) {
    std::lock_guard lock(mutex_);
    if (!booted_ || paused_) return;
    const uint16_t state = dut.peek(layout_.commandBufferWord);
    // Returns with the state word untouched, so a host polling it keeps reading the state it wrote
    // itself.
    if (faults_.stallIn && state == word(*faults_.stallIn)) return;
    switch (static_cast<CommandState>(state)) {
    case CommandState::EndExchange:
        grantedWords_.reset();
        dut.poke(layout_.commandBufferWord, word(CommandState::Idle));
        break;
    case CommandState::BufferRequested: grantBuffer(dut); break;
    case CommandState::RequestWritten: serveRequest(dut); break;
    default: break;  // the firmware's own states: nothing to take up
    }
}

void UwbFirmware::grantBuffer(Dut& dut) {
    const uint16_t base = layout_.commandBufferWord;
    const uint16_t words = dut.peek(static_cast<uint16_t>(base + 1));
    // Accepts 1 to pduCapacity words. With the default capacity 0x0400 is granted, while 0x0401
    // goes back to idle and also drops an earlier grant.
    if (faults_.refuseBuffer || words == 0 || words > layout_.pduCapacity) {
        grantedWords_.reset();
        dut.poke(base, word(CommandState::Idle));
        return;
    }
    // Remembered here because serveRequest reads this many words, whatever word 1 holds by then.
    grantedWords_ = words;
    dut.poke(static_cast<uint16_t>(base + 2), layout_.pduWord);
    // The state goes last, after the address it vouches for.
    dut.poke(base, word(CommandState::BufferGranted));
}

void UwbFirmware::serveRequest(Dut& dut) {
    const uint16_t base = layout_.commandBufferWord;
    if (!grantedWords_) {
        // A request without a granted buffer: nothing to read, back to idle.
        dut.poke(base, word(CommandState::Idle));
        return;
    }
    dut.poke(base, word(CommandState::Working));
    // Leaves before the grant is used up, so once the fault is cleared the host can write state 4
    // and ring again to have the same request served.
    if (faults_.stallIn == CommandState::Working) return;

    std::vector<uint16_t> request(*grantedWords_);
    for (size_t i = 0; i < request.size(); ++i) request[i] = dut.peek(static_cast<uint16_t>(layout_.pduWord + i));
    // A grant is good for one request; the next one needs a new buffer request first.
    grantedWords_.reset();

    // Handlers run with mutex_ held. It is recursive, so they can call the firmware's public
    // methods from this thread without blocking themselves.
    std::vector<uint16_t> response = answer(request);
    if (response.size() > layout_.responseCapacity) response.resize(layout_.responseCapacity);
    for (size_t i = 0; i < response.size(); ++i) {
        dut.poke(static_cast<uint16_t>(layout_.responseWord + i), response[i]);
    }
    // The length faults change only the announced word, not the response words already written;
    // emptyResponse wins over announcedLength.
    uint16_t length = faults_.announcedLength.value_or(static_cast<uint16_t>(response.size()));
    if (faults_.emptyResponse) length = 0;
    dut.poke(static_cast<uint16_t>(base + 1), length);
    dut.poke(static_cast<uint16_t>(base + 2), layout_.responseWord);
    dut.poke(base, word(CommandState::ResponseReady));
    ++exchanges_;
    // Keeps the response as written, after any cut to responseCapacity, so its size is the true
    // length even when a fault announced another.
    last_ = {std::move(request), std::move(response)};
}

std::shared_ptr<UwbFirmware> startUwbFirmware(Dut& dut, UwbFirmwareLayout layout) {
    // A layout that does not fit throws here, before the DUT's present behaviour is replaced.
    auto firmware = std::make_shared<UwbFirmware>(layout);
    dut.setBehaviour(kCoreTypeRadio, firmware);
    firmware->boot(dut);
    return firmware;
}

std::shared_ptr<UwbFirmware> uwbFirmware(Dut& dut) {
    // The cast gives nullptr both when no behaviour is installed and when it is of another type.
    return std::dynamic_pointer_cast<UwbFirmware>(dut.behaviour(kCoreTypeRadio));
}

}  // namespace vdut
