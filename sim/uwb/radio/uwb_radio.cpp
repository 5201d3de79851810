// The radio's state machine, its settings and its counters.
#include "vdut/uwb_radio.h"

#include "radio_link.h"
#include "timing/clock.h"
#include "vdut/uwb_firmware.h"

namespace vdut {
namespace {

// Nanoseconds on the DUT's clock (the timing classes' clock).
int64_t nowNs() { return benchkit::clockNowNs(); }

// The peer's frames when no transmit parameters were set.
RadioTxParams defaultPeer() {
    RadioTxParams peer;
    peer.rate = 0;
    peer.length = 1024;
    peer.interval = 100;
    return peer;
}

// Appends the lowest count octets, least significant first: 0x04030201 with count 4 gives 01 02 03
// 04. A count of 2 drops the upper half, which suits the 16-bit packet length.
void appendLittleEndian(std::vector<uint8_t>& octets, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) octets.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// The rate is kept in the DUT, and startRx() reads it when it builds a link.
void setSimulatedPacketErrorRate(uint32_t partsPerMillion) { dut().setPeerPacketErrorRate(partsPerMillion); }

uint32_t simulatedPacketErrorRate() { return dut().peerPacketErrorRate(); }

// Readers find the counters by position, so the order here is the format: twenty 32-bit words and
// one 16-bit length make 82 octets. Moving or adding a member shifts everything after it.
std::vector<uint8_t> RadioCounters::octets() const {
    std::vector<uint8_t> out;
    out.reserve(82);
    for (uint32_t word : {countTotal, errorAll, errorFcs, errorHcs, errorDiscard, word5}) appendLittleEndian(out, word, 4);
    for (uint32_t word : rateCounts) appendLittleEndian(out, word, 4);
    appendLittleEndian(out, failMap, 4);
    appendLittleEndian(out, static_cast<uint32_t>(sumSnr), 4);
    appendLittleEndian(out, sumLnaGainIndex, 4);
    for (uint32_t word : sumBandGainIndex) appendLittleEndian(out, word, 4);
    appendLittleEndian(out, pktLenBytes, 2);
    return out;
}

// Both are defined here because deleting link_ needs the complete RadioLink type, which
// radio_link.h provides.
UwbRadio::UwbRadio() = default;
UwbRadio::~UwbRadio() = default;

// Takes no lock, so the caller must hold mutex_. It returns a status rather than a bool so that
// the start methods can pass a refusal straight on.
uint16_t UwbRadio::whenInitialisedAndIdle() const {
    return state_.initialised && state_.activity == RadioActivity::Idle ? kStatusOk : kStatusRadioState;
}

// Repeating the call succeeds and leaves a running activity, the settings and the link as they
// are.
uint16_t UwbRadio::init() {
    std::lock_guard lock(mutex_);
    state_.initialised = true;
    return kStatusOk;
}

// Works during any activity and ends it. Dropping the link makes the counters unreadable until the
// next startRx(), while stored settings such as the transmit parameters survive.
uint16_t UwbRadio::deinit() {
    std::lock_guard lock(mutex_);
    if (!state_.initialised) return kStatusRadioState;
    state_.initialised = false;
    state_.activity = RadioActivity::Idle;
    link_.reset();
    return kStatusOk;
}

uint16_t UwbRadio::startCarrier(const RadioCwParams& params) {
    std::lock_guard lock(mutex_);
    if (const uint16_t status = whenInitialisedAndIdle(); status != kStatusOk) return status;
    state_.cwParams = params;
    state_.activity = RadioActivity::CarrierWave;
    return kStatusOk;
}

uint16_t UwbRadio::stopCarrier() {
    std::lock_guard lock(mutex_);
    // This also covers a radio that is not initialised, since deinit() sets the activity to Idle.
    if (state_.activity != RadioActivity::CarrierWave) return kStatusRadioState;
    state_.activity = RadioActivity::Idle;
    return kStatusOk;
}

// Allowed while receiving, but link_ was built from the earlier parameters, so new ones describe
// the peer only from the next startRx().
uint16_t UwbRadio::setTxParams(const RadioTxParams& params) {
    std::lock_guard lock(mutex_);
    if (!state_.initialised || state_.activity == RadioActivity::Transmitting) return kStatusRadioState;
    state_.txParams = params;
    return kStatusOk;
}

uint16_t UwbRadio::startTx() {
    std::lock_guard lock(mutex_);
    if (const uint16_t status = whenInitialisedAndIdle(); status != kStatusOk) return status;
    // Transmission has no fallback, unlike startRx(), which uses defaultPeer() when no parameters
    // were set.
    if (!state_.txParams) return kStatusRadioState;
    state_.activity = RadioActivity::Transmitting;
    return kStatusOk;
}

uint16_t UwbRadio::stopTx() {
    std::lock_guard lock(mutex_);
    if (state_.activity != RadioActivity::Transmitting) return kStatusRadioState;
    state_.activity = RadioActivity::Idle;
    return kStatusOk;
}

uint16_t UwbRadio::startRx(const RadioRxParams& params) {
    std::lock_guard lock(mutex_);
    if (const uint16_t status = whenInitialisedAndIdle(); status != kStatusOk) return status;
    state_.rxParams = params;
    state_.activity = RadioActivity::Receiving;
    const RadioPeer peer{simulatedPacketErrorRate(), dut().peerSeed()};
    // The DUT's own transmit parameters also describe the frames the peer sends. A new link
    // replaces the old one, so counting starts from zero.
    link_ = std::make_unique<RadioLink>(state_.txParams.value_or(defaultPeer()), params, peer, nowNs());
    return kStatusOk;
}

uint16_t UwbRadio::stopRx() {
    std::lock_guard lock(mutex_);
    if (state_.activity != RadioActivity::Receiving) return kStatusRadioState;
    // The link must catch up before the activity turns Idle, because catchUp() does nothing
    // afterwards. That freezes the counters at the moment of stopping, and they stay readable
    // until deinit() or the next startRx().
    link_->advanceTo(nowNs());
    state_.activity = RadioActivity::Idle;
    return kStatusOk;
}

// The caller holds mutex_. Frames are not produced by a thread; they are worked out up to the
// present when somebody reads. While the activity is Receiving, link_ is set.
void UwbRadio::catchUp() {
    if (state_.activity == RadioActivity::Receiving) link_->advanceTo(nowNs());
}

std::optional<RadioCounters> UwbRadio::readCounters() {
    std::lock_guard lock(mutex_);
    // There is no link before the first startRx() or after deinit().
    if (!link_) return std::nullopt;
    catchUp();
    return link_->counters();
}

std::optional<RadioGainBins> UwbRadio::readGainBins(int band) {
    std::lock_guard lock(mutex_);
    if (!link_ || band < 1 || band > 3) return std::nullopt;
    catchUp();
    return link_->gainBins(band);
}

void UwbRadio::assignGpio(uint16_t direction) {
    std::lock_guard lock(mutex_);
    state_.gpioDirection = direction;
}

void UwbRadio::setGpio(uint16_t mask, uint16_t value) {
    std::lock_guard lock(mutex_);
    // Only lines in the mask change: outputs 0101 with mask 0011 and value 0010 become 0110.
    state_.gpioOutputs = static_cast<uint16_t>((state_.gpioOutputs & ~mask) | (value & mask));
}

uint16_t UwbRadio::gpioLevels() const {
    std::lock_guard lock(mutex_);
    // A set direction bit makes the line an output that reads back what it drives; a clear one
    // reads the outside level. Direction 0x000F, outputs 0x00F5 and inputs 0x0030 read as 0x0035.
    return static_cast<uint16_t>((state_.gpioOutputs & state_.gpioDirection) |
                                 (state_.gpioInputs & ~state_.gpioDirection));
}

void UwbRadio::setGpioInputs(uint16_t levels) {
    std::lock_guard lock(mutex_);
    state_.gpioInputs = levels;
}

void UwbRadio::setXtalTrim(uint16_t trim) {
    std::lock_guard lock(mutex_);
    state_.xtalTrim = trim;
}

void UwbRadio::setPcieTxLevel(uint16_t level) {
    std::lock_guard lock(mutex_);
    state_.pcieTxLevel = level;
}

void UwbRadio::setPcieDeEmphasis(uint16_t deEmphasis) {
    std::lock_guard lock(mutex_);
    state_.pcieDeEmphasis = deEmphasis;
}

// The copy is made under the lock, so all its members belong to the same moment.
RadioSnapshot UwbRadio::snapshot() const {
    std::lock_guard lock(mutex_);
    return state_;
}

}  // namespace vdut
