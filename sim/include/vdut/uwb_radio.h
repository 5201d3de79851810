// The radio of the firmware model: what the radio test variables act on.
//
// Every firmware model owns one UwbRadio (UwbFirmware::radio()) whose
// variables are registered in the firmware's handler table.  A new firmware
// (a new boot) starts with a radio switched off and nothing set.
//
// The radio's state and the order it enforces; a command given in the wrong
// state answers kStatusRadioState and changes nothing:
//   init (262)           off or on      -> on, idle (again: no change)
//   deinit (263)         on             -> off; stops everything, forgets the counters
//   cw start (260)       on, idle       -> carrier wave
//   cw stop (261)        carrier wave   -> idle
//   tx params (264)      on, not transmitting
//   tx start (265)       on, idle, tx params set -> transmitting
//   tx stop (266)        transmitting   -> idle
//   rx start (267)       on, idle       -> receiving, counters cleared
//   rx stop (268)        receiving      -> idle; the counters stay readable
//   rx read (269), gain bins (287-289)  after an rx start since init
// GPIO (211, 212), crystal trim (214) and PCIe (285, 286) need no radio.
// Set payloads shorter than the variable's record answer kStatusBadLength;
// the start/stop commands want the start octets (1 then seven 0) and answer
// kStatusBadRequest for a first octet other than 1.
//
// Reception runs on the DUT's clock (the timing classes' clock: the test
// clock in tests).  From rx start the peer sends frames with the last
// transmit parameters set (rate code 0-7 = 53.3, 80, 106.7, 160, 200, 320,
// 400, 480 Mb/s, other codes as 53.3; `length` octets; one frame every
// `interval` µs, or back to back when a frame is longer on air; defaults rate
// 0, 1024 octets, 100 µs when none were set).  A read of 269 or 287-289
// counts the frames received since rx start up to that moment, so counters
// and gain bins read at the same moment agree; rx stop freezes them.  Each
// frame is lost with the simulated packet error rate; its fate depends only
// on the peer's seed (Dut::peerSeed, read at rx start) and its number, so the
// same seed gives the same frames however the counters are read.  The rx
// TFC chooses the bands a frame hops over: 5, 6, 7 one band (1, 2, 3);
// 8, 9, 10 two bands (1+2, 1+3, 2+3); any other all three.  Every frame,
// lost or good, adds one to one gain bin of each of its bands.
#ifndef VDUT_UWB_RADIO_H
#define VDUT_UWB_RADIO_H

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vdut {

class UwbFirmware;
class RadioLink;

// Variable ids of the radio test commands.
inline constexpr uint16_t kVarGpioAssign = 211;
inline constexpr uint16_t kVarGpioLevels = 212;
inline constexpr uint16_t kVarXtalTrim = 214;
inline constexpr uint16_t kVarCwStart = 260;
inline constexpr uint16_t kVarCwStop = 261;
inline constexpr uint16_t kVarInitRadio = 262;
inline constexpr uint16_t kVarDeinitRadio = 263;
inline constexpr uint16_t kVarTxSetParams = 264;
inline constexpr uint16_t kVarTxStart = 265;
inline constexpr uint16_t kVarTxStop = 266;
inline constexpr uint16_t kVarRxStart = 267;
inline constexpr uint16_t kVarRxStop = 268;
inline constexpr uint16_t kVarRxRead = 269;
inline constexpr uint16_t kVarPcieTxLevel = 285;
inline constexpr uint16_t kVarPcieDeEmphasis = 286;
inline constexpr uint16_t kVarRxGainBinsBand1 = 287;  // 288, 289: bands 2, 3

// Response status of a command the radio's present state does not allow.
inline constexpr uint16_t kStatusRadioState = 4;

// The simulated peer's packet error rate in parts per million (0 to
// 1000000), for every firmware model of the process; read at each rx start.
// Kept by the process's DUT (Dut::setPeerPacketErrorRate): it stays until set
// again, a transport open puts it back to its default, Dut::resetForTest to 0.
void setSimulatedPacketErrorRate(uint32_t partsPerMillion);
uint32_t simulatedPacketErrorRate();

enum class RadioActivity { Idle, CarrierWave, Transmitting, Receiving };

struct RadioCwParams {
    uint16_t bandNum = 0, type = 0, amplitude = 0, carrierNum = 0;
};

struct RadioTxParams {
    uint16_t interval = 0, bandGroup = 0, tfc = 0, rate = 0, power = 0, length = 0;
    uint16_t destAddr = 0, srcAddr = 0, flags = 0, dataParam = 0;
};

struct RadioRxParams {
    uint16_t bandGroup = 0, tfc = 0, flags = 0, srcAddr = 0, destAddr = 0;
};

// The receive counters as variable 269 answers them (82 octets).
struct RadioCounters {
    uint32_t countTotal = 0;
    uint32_t errorAll = 0;      // fcs + hcs + discard
    uint32_t errorFcs = 0;
    uint32_t errorHcs = 0;
    uint32_t errorDiscard = 0;
    uint32_t word5 = 0;         // always 0
    std::array<uint32_t, 8> rateCounts{};  // good frames per rate code
    uint32_t failMap = 0;       // bit 0 an FCS error seen, bit 1 HCS, bit 2 discard
    int32_t sumSnr = 0;         // dB per frame, every frame; wraps like the chip's word
    uint32_t sumLnaGainIndex = 0;
    std::array<uint32_t, 3> sumBandGainIndex{};
    uint16_t pktLenBytes = 0;   // length of the last good frame

    std::vector<uint8_t> octets() const;
};

inline constexpr size_t kGainBins = 19;
using RadioGainBins = std::array<uint32_t, kGainBins>;

// Everything a test may want to see at once.
struct RadioSnapshot {
    bool initialised = false;
    RadioActivity activity = RadioActivity::Idle;
    std::optional<RadioCwParams> cwParams;  // last carrier wave started
    std::optional<RadioTxParams> txParams;
    std::optional<RadioRxParams> rxParams;  // last reception started
    uint16_t gpioDirection = 0;   // bit set: the line is an output
    uint16_t gpioOutputs = 0;     // levels driven on output lines
    uint16_t gpioInputs = 0;      // levels applied to input lines from outside
    std::optional<uint16_t> xtalTrim;
    std::optional<uint16_t> pcieTxLevel;
    std::optional<uint16_t> pcieDeEmphasis;
};

// Thread-safe; the handlers call it from inside the DUT's write hook.
class UwbRadio {
public:
    UwbRadio();
    ~UwbRadio();
    UwbRadio(const UwbRadio&) = delete;
    UwbRadio& operator=(const UwbRadio&) = delete;

    // Commands; each returns the response status (kStatusOk or kStatusRadioState).
    uint16_t init();
    uint16_t deinit();
    uint16_t startCarrier(const RadioCwParams& params);
    uint16_t stopCarrier();
    uint16_t setTxParams(const RadioTxParams& params);
    uint16_t startTx();
    uint16_t stopTx();
    uint16_t startRx(const RadioRxParams& params);
    uint16_t stopRx();
    // The link as it stands now on the DUT's clock; nullopt before any rx start.
    std::optional<RadioCounters> readCounters();
    std::optional<RadioGainBins> readGainBins(int band);  // band 1-3

    void assignGpio(uint16_t direction);
    void setGpio(uint16_t mask, uint16_t value);
    // Levels of all lines: outputs as driven, inputs as applied.
    uint16_t gpioLevels() const;
    void setXtalTrim(uint16_t trim);
    void setPcieTxLevel(uint16_t level);
    void setPcieDeEmphasis(uint16_t deEmphasis);

    // ---- test API ----
    RadioSnapshot snapshot() const;
    void setGpioInputs(uint16_t levels);

private:
    uint16_t whenInitialisedAndIdle() const;
    // Counts the frames received up to now while receiving (mutex_ held).
    void catchUp();

    mutable std::mutex mutex_;
    RadioSnapshot state_;
    std::unique_ptr<RadioLink> link_;  // since the last rx start
};

// Creates a radio and registers its variables in `firmware`'s handler table.
std::shared_ptr<UwbRadio> installUwbRadio(UwbFirmware& firmware);

}  // namespace vdut

#endif
