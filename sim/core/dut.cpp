/*
 * Holds the state of the simulated chip and plays register accesses, resets, starts and stops
 * against it. read and write count the access, ask the fault table for an outcome, use the 64K
 * word map and call the behaviour of the core type the chip reports. Space accesses take that same
 * path where they alias to the word map and otherwise go to separate memories. The peek and poke
 * calls skip counts, faults and hooks. One recursive mutex guards the state and stays held during
 * hooks, so a behaviour can call back into the DUT on the same thread.
 */
#include "vdut/dut.h"

#include "faults.h"
#include "memory_spaces.h"
#include "vdut/chip_family.h"
#include "vdut/serial_flash.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace vdut {

ChipBehaviour::~ChipBehaviour() = default;

namespace {

// One word for each value of a 16-bit address, so indexing with a uint16_t cannot leave the map.
constexpr size_t kWordMapSize = 0x10000;

// The casts are needed because toupper is undefined for negative values other than EOF, which a
// plain char can hold.
bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Builds the exception without throwing it; the caller throws.
std::out_of_range noSuchWord(uint32_t space, uint32_t byteAddress) {
    return std::out_of_range("vdut: " + Dut::outsideSpace(space, byteAddress));
}

} // namespace

// Everything the DUT holds, process-wide state of the simulation included
// (the simulated peer's error rate): resetForTest puts it all back at once by
// assigning a fresh value, so no member can be forgotten.
struct DutValues {
    std::vector<uint16_t> words = std::vector<uint16_t>(kWordMapSize, 0);
    detail::OwnMemories memories; // spaces 17, 32, 33
    // Chip behaviours by the core type that runs them; transport hooks go to
    // the one of the core type the chip reports.
    std::map<int, std::shared_ptr<ChipBehaviour>> behaviours;
    detail::FaultTable faults;
    std::unordered_map<uint16_t, AccessCounts> perAddress;
    AccessCounts total;

    std::optional<int> pinnedCoreType; // SIMCORETYPE; none: the combo chip's report
    int selectedCoreType = 0;
    int procType = kProcTypeRadio;
    std::array<uint32_t, 2> programCounters{};
    bool radioRunning = false;
    bool wifiRunning = false;

    bool channelSet = false;
    uint16_t doorbell = 0;
    uint16_t commandBuffer = 0;
    std::vector<Adapter> adapters;

    uint32_t peerErrorRatePpm = 0; // the simulated peer's packet error rate
    uint64_t peerSeed = 1;         // the simulated peer's frame sequence
    std::shared_ptr<SerialFlash> flash = std::make_shared<SerialFlash>();

    // Word 0 to 0xFFFF start as zero except for the chip id, which the family lookups depend on.
    DutValues() { words[kChipIdRegister] = kDefaultChipId; }

    // A pinned type wins over the selection. Otherwise the chip reports Wi-Fi for the Wi-Fi select
    // code and radio for any other selection, including the initial 0.
    int coreType() const {
        if (pinnedCoreType) return *pinnedCoreType;
        return selectedCoreType == kCoreTypeWifiSelect ? kCoreTypeWifi : kCoreTypeRadio;
    }

    // Returns shared ownership, so a behaviour stays alive until its hook returns even if the hook
    // replaces it. The result is null when no behaviour is installed for the reported type.
    std::shared_ptr<ChipBehaviour> active() const {
        const auto found = behaviours.find(coreType());
        return found == behaviours.end() ? nullptr : found->second;
    }

    // An unknown chip id gives 0, and callers then use word 0 of the map as the select register.
    uint16_t procSelectRegister() const {
        const ChipFamily* family = findChipFamily(words[kChipIdRegister]);
        return family ? family->procSelectRegister : 0;
    }

    // Side effects of a write that landed in the word map.
    void registerWritten(uint16_t address, uint16_t value) {
        if (address != kPcHighRegister && address != kPcLowRegister) return;
        uint32_t& pc = programCounters[words[procSelectRegister()] & 1];
        if (address == kPcHighRegister)
            pc = (static_cast<uint32_t>(value) << 16) | (pc & 0xFFFF);
        else
            pc = (pc & 0xFFFF0000u) | value;
    }
};

// Kept apart from DutValues so that the values can be replaced as a block while the mutex stays.
// It is recursive because hooks, and space accesses passed on to read or write, lock it again.
struct Dut::State : DutValues {
    mutable std::recursive_mutex mutex;
};

Dut::Dut() : state_(std::make_unique<State>()) {}
Dut::~Dut() = default;

uint16_t Dut::peek(uint16_t address) const {
    std::lock_guard lock(state_->mutex);
    return state_->words[address];
}

// Unlike write, this also changes the chip id register, and it does not move the program counters.
void Dut::poke(uint16_t address, uint16_t value) {
    std::lock_guard lock(state_->mutex);
    state_->words[address] = value;
}

// Turns a byte address in a space into a word map index; false means the space has its own memory
// or the address is outside. The offset is halved, so byte offsets 6 and 7 both give word 3 of the
// range.
bool Dut::aliasToWordMap(uint32_t space, uint32_t byteAddress, uint16_t& wordAddress) {
    // The ranges end with the word map: addresses past it do not wrap around.
    const SpaceRange* range = detail::findSpaceRange(space, byteAddress);
    if (!range || !range->wordMapBase) return false;
    wordAddress = static_cast<uint16_t>(*range->wordMapBase + (byteAddress - range->first) / 2);
    return true;
}

// Throws std::out_of_range for an address no memory holds, where readSpace returns false.
uint16_t Dut::peekSpace(uint32_t space, uint32_t byteAddress) const {
    std::lock_guard lock(state_->mutex);
    uint16_t word;
    if (aliasToWordMap(space, byteAddress, word)) return state_->words[word];
    const std::optional<uint16_t> value = state_->memories.read(space, byteAddress);
    if (!value) throw noSuchWord(space, byteAddress);
    return *value;
}

void Dut::pokeSpace(uint32_t space, uint32_t byteAddress, uint16_t value) {
    std::lock_guard lock(state_->mutex);
    uint16_t word;
    if (aliasToWordMap(space, byteAddress, word)) {
        state_->words[word] = value;
        return;
    }
    if (!state_->memories.write(space, byteAddress, value)) throw noSuchWord(space, byteAddress);
}

// The access is counted before the fault is applied, so failed reads count too, and they leave
// value unchanged. The hook runs before the word is fetched, which lets the behaviour refresh it
// first. A flip alters just the returned value; the stored word stays intact.
bool Dut::read(uint16_t address, uint16_t& value) {
    std::lock_guard lock(state_->mutex);
    ++state_->perAddress[address].reads;
    ++state_->total.reads;
    const detail::FaultOutcome outcome = state_->faults.apply(kWordMap, address, detail::Direction::Read);
    if (outcome.fail) return false;
    if (auto behaviour = state_->active()) behaviour->onSpiRead(*this, address);
    value = state_->words[address] ^ outcome.flip;
    return true;
}

// A flip changes what is stored, so later reads keep returning the altered word, and the behaviour
// is given that word too. The program counters are updated before the hook, which may look at
// them.
bool Dut::write(uint16_t address, uint16_t value) {
    std::lock_guard lock(state_->mutex);
    ++state_->perAddress[address].writes;
    ++state_->total.writes;
    const detail::FaultOutcome outcome = state_->faults.apply(kWordMap, address, detail::Direction::Write);
    // A failed write changes nothing but the counts and the fault table.
    if (outcome.fail) return false;
    // The chip id register is read-only: the write is accepted and ignored.
    if (address == kChipIdRegister) return true;
    const uint16_t landed = value ^ outcome.flip;
    state_->words[address] = landed;
    state_->registerWritten(address, landed);
    if (auto behaviour = state_->active()) behaviour->onSpiWrite(*this, address, landed);
    return true;
}

// An aliased address goes through read and so gets its per-address count, faults and hook. For the
// separate memories the address is checked first: one that does not exist is neither counted nor
// offered to the fault table. Their accesses enter the total but not the per-address counts, whose
// keys are 16-bit word addresses.
bool Dut::readSpace(uint32_t space, uint32_t byteAddress, uint16_t& value) {
    std::lock_guard lock(state_->mutex);
    uint16_t word;
    if (aliasToWordMap(space, byteAddress, word)) return read(word, value);
    const std::optional<uint16_t> stored = state_->memories.read(space, byteAddress);
    if (!stored) return false;
    ++state_->total.reads;
    const detail::FaultOutcome outcome = state_->faults.apply(space, byteAddress, detail::Direction::Read);
    if (outcome.fail) return false;
    value = *stored ^ outcome.flip;
    return true;
}

bool Dut::writeSpace(uint32_t space, uint32_t byteAddress, uint16_t value) {
    std::lock_guard lock(state_->mutex);
    uint16_t word;
    if (aliasToWordMap(space, byteAddress, word)) return write(word, value);
    if (!state_->memories.holds(space, byteAddress)) return false;
    ++state_->total.writes;
    const detail::FaultOutcome outcome = state_->faults.apply(space, byteAddress, detail::Direction::Write);
    if (outcome.fail) return false;
    // A refusal by the behaviour is silent: the host sees success and the memory keeps its old
    // word, so the loss shows when the word is read back. Faults come first, so a failing access
    // does not reach this check.
    if (auto behaviour = state_->active(); behaviour && !behaviour->acceptSpaceWrite(*this, space, byteAddress))
        return true;
    return state_->memories.write(space, byteAddress, value ^ outcome.flip);
}

void Dut::setBehaviour(std::shared_ptr<ChipBehaviour> behaviour) { setBehaviour(kCoreTypeRadio, std::move(behaviour)); }

std::shared_ptr<ChipBehaviour> Dut::behaviour() const { return behaviour(kCoreTypeRadio); }

// Declaring old before the lock gives the order its comment asks for, since locals are destroyed
// in reverse. A null behaviour removes the entry, so the map holds no null pointers.
void Dut::setBehaviour(int coreType, std::shared_ptr<ChipBehaviour> behaviour) {
    // The old behaviour goes outside the lock: its destructor may touch the DUT.
    std::shared_ptr<ChipBehaviour> old;
    std::lock_guard lock(state_->mutex);
    auto& slot = state_->behaviours[coreType];
    old = std::exchange(slot, std::move(behaviour));
    if (!slot) state_->behaviours.erase(coreType);
}

std::shared_ptr<ChipBehaviour> Dut::behaviour(int coreType) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->behaviours.find(coreType);
    return found == state_->behaviours.end() ? nullptr : found->second;
}

void Dut::addFault(const Fault& fault) {
    std::lock_guard lock(state_->mutex);
    state_->faults.add(fault);
}

void Dut::clearFaults() {
    std::lock_guard lock(state_->mutex);
    state_->faults.clear();
}

void Dut::clearFaults(FaultSource source) {
    std::lock_guard lock(state_->mutex);
    state_->faults.clear(source);
}

uint64_t Dut::faultsFired() const {
    std::lock_guard lock(state_->mutex);
    return state_->faults.fired();
}

// Uses find rather than operator[], so asking about an untouched address adds no entry and gives
// zero counts.
AccessCounts Dut::counts(uint16_t address) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->perAddress.find(address);
    return found == state_->perAddress.end() ? AccessCounts{} : found->second;
}

AccessCounts Dut::totalCounts() const {
    std::lock_guard lock(state_->mutex);
    return state_->total;
}

// Affects access counts alone; the fault table and its fired count stay.
void Dut::clearCounts() {
    std::lock_guard lock(state_->mutex);
    state_->perAddress.clear();
    state_->total = {};
}

uint16_t Dut::chipId() const { return peek(kChipIdRegister); }
// Goes through poke because write ignores this register.
void Dut::setChipId(uint16_t id) { poke(kChipIdRegister, id); }

int Dut::coreType() const {
    std::lock_guard lock(state_->mutex);
    return state_->coreType();
}

// The pin holds, whatever core is selected, until followSelectedCore or resetForTest removes it.
void Dut::setCoreType(int type) {
    std::lock_guard lock(state_->mutex);
    state_->pinnedCoreType = type;
}

void Dut::followSelectedCore() {
    std::lock_guard lock(state_->mutex);
    state_->pinnedCoreType.reset();
}

int Dut::selectedCoreType() const {
    std::lock_guard lock(state_->mutex);
    return state_->selectedCoreType;
}

// Stores the select code unchecked. It affects the reported core type just while no type is
// pinned.
void Dut::selectCoreType(int type) {
    std::lock_guard lock(state_->mutex);
    state_->selectedCoreType = type;
}

// An unknown type is refused and the earlier selection stays. The selection decides which running
// flag resetAndStop, go, stop and stopped work on.
bool Dut::selectProcType(int type) {
    if (type != kProcTypeRadio && type != kProcTypeWifi) return false;
    std::lock_guard lock(state_->mutex);
    state_->procType = type;
    return true;
}

int Dut::selectedProcType() const {
    std::lock_guard lock(state_->mutex);
    return state_->procType;
}

// A radio reset also zeroes both program counters; a Wi-Fi reset leaves them as they are. The hook
// goes to the behaviour of the reported core type, not of the selected processor type, so a
// behaviour that cares has to check selectedProcType itself, as BootRom does.
bool Dut::resetAndStop() {
    std::lock_guard lock(state_->mutex);
    if (state_->procType == kProcTypeRadio) {
        state_->radioRunning = false;
        state_->programCounters = {};
    } else {
        state_->wifiRunning = false;
    }
    if (auto behaviour = state_->active()) behaviour->onReset(*this);
    return true;
}

// The running flag is set before the hook, so the behaviour already sees the processor as running.
bool Dut::go() {
    std::lock_guard lock(state_->mutex);
    (state_->procType == kProcTypeRadio ? state_->radioRunning : state_->wifiRunning) = true;
    if (auto behaviour = state_->active()) behaviour->onGo(*this);
    return true;
}

bool Dut::stop() {
    std::lock_guard lock(state_->mutex);
    (state_->procType == kProcTypeRadio ? state_->radioRunning : state_->wifiRunning) = false;
    if (auto behaviour = state_->active()) behaviour->onStop(*this);
    return true;
}

bool Dut::stopped() const {
    std::lock_guard lock(state_->mutex);
    return state_->procType == kProcTypeRadio ? !state_->radioRunning : !state_->wifiRunning;
}

// at() throws std::out_of_range for any index other than 0 or 1; a negative one becomes a huge
// size_t and throws as well.
uint32_t Dut::programCounter(int index) const {
    std::lock_guard lock(state_->mutex);
    return state_->programCounters.at(static_cast<size_t>(index));
}

void Dut::setProgramCounter(int index, uint32_t pc) {
    std::lock_guard lock(state_->mutex);
    state_->programCounters.at(static_cast<size_t>(index)) = pc;
}

bool Dut::radioRunning() const {
    std::lock_guard lock(state_->mutex);
    return state_->radioRunning;
}

uint16_t Dut::procSelectRegister() const {
    std::lock_guard lock(state_->mutex);
    return state_->procSelectRegister();
}

// The flag tells a channel set to address 0 from one that was never set, since both addresses
// start as 0.
void Dut::setCommandChannel(uint16_t doorbell, uint16_t commandBuffer) {
    std::lock_guard lock(state_->mutex);
    state_->channelSet = true;
    state_->doorbell = doorbell;
    state_->commandBuffer = commandBuffer;
}

bool Dut::commandChannelSet() const {
    std::lock_guard lock(state_->mutex);
    return state_->channelSet;
}

uint16_t Dut::commandDoorbell() const {
    std::lock_guard lock(state_->mutex);
    return state_->doorbell;
}

uint16_t Dut::commandBuffer() const {
    std::lock_guard lock(state_->mutex);
    return state_->commandBuffer;
}

void Dut::declareAdapter(const Adapter& adapter) {
    std::lock_guard lock(state_->mutex);
    state_->adapters.push_back(adapter);
}

void Dut::clearAdapters() {
    std::lock_guard lock(state_->mutex);
    state_->adapters.clear();
}

// Returns copies in the order of declaration, so the list stays valid after clearAdapters. The
// kind is matched without regard to case.
std::vector<Adapter> Dut::adapters(std::string_view kind) const {
    std::lock_guard lock(state_->mutex);
    std::vector<Adapter> found;
    for (const Adapter& adapter : state_->adapters)
        if (equalNoCase(adapter.kind, kind)) found.push_back(adapter);
    return found;
}

// Values above 1000000, which is every packet, are cut to it: 2000000 is stored as 1000000.
void Dut::setPeerPacketErrorRate(uint32_t partsPerMillion) {
    std::lock_guard lock(state_->mutex);
    state_->peerErrorRatePpm = std::min<uint32_t>(partsPerMillion, 1000000);
}

uint32_t Dut::peerPacketErrorRate() const {
    std::lock_guard lock(state_->mutex);
    return state_->peerErrorRatePpm;
}

void Dut::setPeerSeed(uint64_t seed) {
    std::lock_guard lock(state_->mutex);
    state_->peerSeed = seed;
}

uint64_t Dut::peerSeed() const {
    std::lock_guard lock(state_->mutex);
    return state_->peerSeed;
}

// The caller shares ownership, so a flash fetched before resetForTest stays usable but is no
// longer the DUT's.
std::shared_ptr<SerialFlash> Dut::serialFlash() const {
    std::lock_guard lock(state_->mutex);
    return state_->flash;
}

void Dut::resetForTest() {
    // The old values (behaviours among them) go outside the lock: their
    // destructors may touch the DUT.  The mutex object stays: another thread
    // may be waiting on it.
    DutValues old;
    {
        std::lock_guard lock(state_->mutex);
        // Seen as its base class, the state can be assigned without its mutex, which cannot be
        // moved.
        DutValues& values = *state_;
        // The move leaves the members in no useful state, the flash pointer null among them, so
        // the fresh values must follow under the same lock.
        old = std::move(values);
        values = DutValues();
    }
}

} // namespace vdut
