// The virtual DUT: one simulated radio chip on the bench, shared by the whole
// process and alive across transport close/open, as a real chip would be.
//
// Two kinds of access:
//  - transport accesses (read/write/readSpace/writeSpace): what the transport
//    library's SIM back end does.  They are counted, go through the fault
//    layer and call the chip behaviour's hooks.
//  - test and model accesses (peek/poke/peekSpace/pokeSpace): direct, never
//    counted, never faulted, never hooked.
//
// Memory model:
//  - the SPI-visible map of 64K words, addressed by word;
//  - spaces 1, 4 and 16 alias into that map (word 0x4000 + byte/2, byte/2,
//    0x8000 + byte/2);
//  - spaces 17, 32 and 33 (the processors' program and data memories) are
//    memories of their own, addressed by byte address, of the chip's sizes
//    (kProgramMemoryBytes and the rest below); unwritten words read 0.  Their
//    words are kept in 4 KiB pages taken at the first write into a page, so
//    the storage never grows past the sizes, whatever a client writes.
//    Accesses outside them fail (transport) or throw (test access).
//
// Every member is thread-safe.  Hooks run with the DUT's (recursive) lock held,
// so a behaviour may call any member from inside a hook.
#ifndef VDUT_DUT_H
#define VDUT_DUT_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vdut {

class Dut;
class SerialFlash;

// Memory space codes of the chip.
inline constexpr uint32_t kSpaceData = 1;      // aliases the word map at 0x4000
inline constexpr uint32_t kSpaceRegisters = 4; // aliases the word map at 0
inline constexpr uint32_t kSpaceDataMem1 = 16; // aliases the word map at 0x8000
inline constexpr uint32_t kSpaceProgram1 = 17; // first processor's program memory
inline constexpr uint32_t kSpaceDataMem2 = 32; // second processor's data memory
inline constexpr uint32_t kSpaceProgram2 = 33; // second processor's program memory
// Space code used in fault records and counters for the SPI word map itself.
inline constexpr uint32_t kWordMap = 0;

// Sizes of the memories of their own, in octets from byte address 0 unless
// said otherwise.  Each program memory holds twice what the serial flash
// can; the Wi-Fi processor's code memory holds the largest image its loader
// takes (wifichip/firmware_image.h).  Space 17 has no memory between the two.
inline constexpr uint32_t kProgramMemoryBytes = 0x400000;         // spaces 17 and 33: 2M words each
inline constexpr uint32_t kDataMemory2Bytes = 0x10000;            // space 32: 32K words, as space 16
inline constexpr uint32_t kWifiCodeMemoryFirstByte = 0x800000;    // space 17, above program memory
inline constexpr uint32_t kWifiCodeMemoryBytes = 0x400000;        // 2M words

// One range of byte addresses that a memory space holds.
struct SpaceRange {
    uint32_t space = 0;
    uint32_t first = 0;  // first byte address
    uint32_t last = 0;   // last byte address (the high octet of the last word)
    const char* memory = "";
    // Word-map address of byte address `first` for the spaces that alias the
    // word map (1, 4, 16); nullopt for a memory of its own.
    std::optional<uint16_t> wordMapBase;
};

// Every range of every memory space of the chip, ordered by space.
std::span<const SpaceRange> spaceRanges();

// Registers the chip itself implements (word addresses).
inline constexpr uint16_t kChipIdRegister = 0xFE81;
inline constexpr uint16_t kPcHighRegister = 0xFFE9;
inline constexpr uint16_t kPcLowRegister = 0xFFEA;
inline constexpr uint16_t kDefaultChipId = 0x0020;

// Processor types selectable through the transport.
inline constexpr int kProcTypeRadio = 9; // the radio chip's processors (both run and stop together)
inline constexpr int kProcTypeWifi = 0;  // the Wi-Fi chip's processor

// Core types.
inline constexpr int kCoreTypeRadio = 4;
inline constexpr int kCoreTypeWifiSelect = 1; // what a host passes to select the Wi-Fi chip
inline constexpr int kCoreTypeWifi = 3;       // what the Wi-Fi chip reports

// Code run by one core of the chip (boot ROM, firmware model).  Hooks see
// only transport accesses.  A hook may change the word map (poke) so that the library's
// next read already sees the firmware's answer: no sleep is needed.
class ChipBehaviour {
public:
    virtual ~ChipBehaviour();
    // After a transport write that landed in the word map (also through spaces
    // 1, 4 and 16); `address` is the word address.
    virtual void onSpiWrite(Dut&, uint16_t /*address*/, uint16_t /*value*/) {}
    // Before a transport read of the word map returns its value; a poke made
    // here is what the read returns.
    virtual void onSpiRead(Dut&, uint16_t /*address*/) {}
    // The radio chip's processors started (go) / stopped / were reset.
    virtual void onGo(Dut&) {}
    virtual void onStop(Dut&) {}
    virtual void onReset(Dut&) {}
    // Before a transport write into a memory of its own (spaces 17, 32, 33).
    // false: the chip ignores the write; the transport still sees success,
    // so only a read-back (a verified write) shows that nothing was stored.
    virtual bool acceptSpaceWrite(Dut&, uint32_t /*space*/, uint32_t /*byteAddress*/) { return true; }
};

enum class FaultKind {
    Fail,         // the access fails (the transport reports an error)
    CorruptRead,  // a read returns the stored word XOR mask; storage unchanged
    CorruptWrite, // a write stores the word XOR mask and reports success
};

enum class FaultAccess { Any, Read, Write };

// Who injected a fault: the C++ test API, or transport settings (SIMFAILREAD
// and the like), whose faults last only for the connection that set them.
enum class FaultSource { Test, Settings };

// One injected fault.  It matches transport accesses to [first, last] of
// `space` (word addresses for kWordMap, byte addresses for the other spaces;
// accesses through spaces 1/4/16 match as word-map accesses).  Counting the
// matching accesses from 1, it fires on the `nth` and on the `count - 1`
// following ones; count kEvery fires on every match from the nth on.
// CorruptRead only matches reads and CorruptWrite only writes.
struct Fault {
    static constexpr uint32_t kEvery = 0;

    uint32_t space = kWordMap;
    uint32_t first = 0;
    uint32_t last = 0;
    FaultKind kind = FaultKind::Fail;
    FaultAccess access = FaultAccess::Any;
    uint32_t nth = 1;
    uint32_t count = 1;
    uint16_t mask = 0x0001;
    FaultSource source = FaultSource::Test;

    // Convenience makers for the common cases.
    static Fault failRead(uint16_t address, uint32_t count = kEvery);
    static Fault failWrite(uint16_t address, uint32_t count = kEvery);
    static Fault corruptRead(uint16_t address, uint32_t count = kEvery, uint16_t mask = 0x0001);
    static Fault corruptWrite(uint16_t address, uint32_t count = kEvery, uint16_t mask = 0x0001);
};

// A transport adapter the DUT claims to be reachable through (LPT, USB, PCI,
// SDIO, DSPEMU).  None by default: only SIM reaches the DUT.
struct Adapter {
    std::string kind; // upper case, e.g. "USB"
    uint32_t port = 0;
    std::string name;
};

// Transport access counters, failed accesses included.
struct AccessCounts {
    uint64_t reads = 0;
    uint64_t writes = 0;
};

class Dut {
public:
    Dut();
    ~Dut();
    Dut(const Dut&) = delete;
    Dut& operator=(const Dut&) = delete;

    // ---- test and model access: no faults, hooks or counting ----
    uint16_t peek(uint16_t address) const;
    void poke(uint16_t address, uint16_t value);
    // Spaces 1, 4, 16 alias the word map; 17, 32, 33 are memories of their
    // own.  Any other space, or an address outside the space's ranges, throws
    // std::out_of_range with the text of outsideSpace.
    uint16_t peekSpace(uint32_t space, uint32_t byteAddress) const;
    void pokeSpace(uint32_t space, uint32_t byteAddress, uint16_t value);
    // "" when `words` words from `byteAddress` on lie in one range of
    // `space`; otherwise a text naming the space, the addresses and the
    // ranges the space holds.
    static std::string outsideSpace(uint32_t space, uint32_t byteAddress, uint32_t words = 1);
    // Word address of a byte address in an aliasing space (1, 4, 16); false
    // for other spaces and for addresses past the end of the word map.
    static bool aliasToWordMap(uint32_t space, uint32_t byteAddress, uint16_t& wordAddress);

    // ---- transport access (the SIM back end): counted, faulted, hooked ----
    // false: the access failed (a Fail fault); `value` is then left alone.
    bool read(uint16_t address, uint16_t& value);
    bool write(uint16_t address, uint16_t value);
    // Space accesses; false also for a space that is not reachable and for
    // an address outside the space (neither counted nor faulted).
    bool readSpace(uint32_t space, uint32_t byteAddress, uint16_t& value);
    bool writeSpace(uint32_t space, uint32_t byteAddress, uint16_t value);

    // ---- chip behaviours, one per core type (nullptr removes it) ----
    // The transport hooks go to the behaviour of the core type the chip
    // reports (coreType()), so the Wi-Fi core's model sits beside the radio
    // chip's and answers once a host selects the Wi-Fi chip.
    void setBehaviour(int coreType, std::shared_ptr<ChipBehaviour> behaviour);
    std::shared_ptr<ChipBehaviour> behaviour(int coreType) const;
    // The radio core's behaviour (kCoreTypeRadio).
    void setBehaviour(std::shared_ptr<ChipBehaviour> behaviour);
    std::shared_ptr<ChipBehaviour> behaviour() const;

    // ---- faults ----
    void addFault(const Fault& fault);
    void clearFaults();
    // Removes only the faults of one source.
    void clearFaults(FaultSource source);
    // Number of times any fault fired since the last clearFaults/resetForTest.
    uint64_t faultsFired() const;

    // ---- counters ----
    AccessCounts counts(uint16_t address) const; // one word-map address
    AccessCounts totalCounts() const;           // every transport access, spaces included
    void clearCounts();

    // ---- chip identity ----
    uint16_t chipId() const;      // word kChipIdRegister
    void setChipId(uint16_t id);  // writes the register (resetForTest restores kDefaultChipId)
    // What the chip reports.  By default it is a combo chip whose report
    // follows the core the host last selected: kCoreTypeRadio until a host
    // selects kCoreTypeWifiSelect, then kCoreTypeWifi.  setCoreType pins the
    // report to one type (SIMCORETYPE=4, 3, ...); followSelectedCore undoes that.
    int coreType() const;
    void setCoreType(int type);
    void followSelectedCore();
    // Core type the host last selected with the transport (0 before any).
    int selectedCoreType() const;
    void selectCoreType(int type);

    // ---- processors ----
    // Selects the processor that reset/stop/go act on; false for an unknown
    // type (kProcTypeRadio and kProcTypeWifi are known).
    bool selectProcType(int type);
    int selectedProcType() const; // kProcTypeRadio at power-on
    // Act on the selected processor; false when none is selected.
    bool resetAndStop();
    bool go();
    bool stop();
    bool stopped() const; // of the selected processor
    // The radio chip's two processors: index 0 (program space 17) and 1
    // (space 33).  Transport writes to the chip's processor-select register
    // and to kPcHighRegister/kPcLowRegister set the selected one's counter.
    uint32_t programCounter(int index) const;
    void setProgramCounter(int index, uint32_t pc);
    bool radioRunning() const;
    // Word address of the processor-select register for the current chip id
    // (0 when the chip has none).
    uint16_t procSelectRegister() const;

    // ---- command channel as announced by the host (quell_zqcmd_init) ----
    void setCommandChannel(uint16_t doorbell, uint16_t commandBuffer);
    bool commandChannelSet() const;
    uint16_t commandDoorbell() const;
    uint16_t commandBuffer() const;

    // ---- adapters the DUT is reachable through besides SIM ----
    void declareAdapter(const Adapter& adapter);
    void clearAdapters();
    std::vector<Adapter> adapters(std::string_view kind) const; // kind compared without case

    // ---- the simulated peer of the radio link ----
    // Packet error rate of the peer's frames in parts per million (0 to
    // 1000000; more is taken as 1000000), read by the radio model at each
    // receive start.  0 at power-on.
    void setPeerPacketErrorRate(uint32_t partsPerMillion);
    uint32_t peerPacketErrorRate() const;
    // Seed of the peer's frame sequence, read by the Wi-Fi firmware model
    // and the radio model at each receive start; 1 at power-on.
    void setPeerSeed(uint64_t seed);
    uint64_t peerSeed() const;

    // ---- the serial flash (vdut/serial_flash.h), kept by the DUT across firmware restarts ----
    std::shared_ptr<SerialFlash> serialFlash() const;

    // The one process reset of the simulation.  Power-on state: word map and
    // memories of their own cleared, chip id kDefaultChipId, processors reset and
    // stopped, a combo chip with no core selected, no faults, counters zero,
    // no adapters, no command channel, no behaviour of any core type, a peer
    // without losses and with seed 1, an erased serial flash kept in no file.  vdut::powerOn
    // (vdut/power_on.h) puts the power-on behaviours back.
    void resetForTest();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The one virtual DUT of the process.
Dut& dut();

} // namespace vdut

#endif
