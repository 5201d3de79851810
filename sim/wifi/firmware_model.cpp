/*
 * Carries out the commands of a simulated Wi-Fi test firmware and answers each with a status, a
 * text when it refuses, and reply octets when there are any. serve() picks the handler. Apart from
 * deepSleep(), handlers begin with ready(), which checks deep sleep and radio power; those that
 * start an activity then ask idle(), so only one runs at a time. Settings are kept once their
 * arguments pass. The start commands create a Transmitter or Receiver, which outlives the stop so
 * that its counters can still be read.
 */
#include "firmware_model.h"

#include <utility>

namespace vdut::wifi {

namespace {

using wifichip::firmware::kStatusBadArgument;
using wifichip::firmware::kStatusRefused;
using wifichip::firmware::kStatusWrongState;

// The highest trim accepted; 127 itself is valid.
constexpr uint16_t kMaxXtalTrim = 127;
// In octets, and also inclusive.
constexpr uint16_t kMaxFrameLength = 2304;

// A record's members in order.  The caller checked the record's length, so
// no read runs past its end.
class Members {
public:
    explicit Members(benchkit::ByteCursor record) : record_(record) {}
    uint16_t u16() {
        uint16_t value = 0;
        // A failed read gives 0 rather than an error. Handlers rely on the length check made
        // beforehand and do not test each member.
        return record_.readU16(value) ? value : 0;
    }
    // Keeps the 16 bits and reads them as signed, so 0xFFFF is -1.
    int16_t s16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        uint32_t value = 0;
        return record_.readU32(value) ? value : 0;
    }
    // The cursor counts octets, hence two for each word. Members a handler does not use must still
    // be skipped, or the later ones would be read from the wrong place.
    void skipWords(std::size_t words) { (void)record_.skip(2 * words); }

private:
    benchkit::ByteCursor record_;
};

// A reply record, member by member.
class Reply {
public:
    // The low octet goes first. Returning the object lets a handler chain the members in the order
    // of the record.
    Reply& u16(uint16_t value) {
        octets_.push_back(static_cast<uint8_t>(value));
        octets_.push_back(static_cast<uint8_t>(value >> 8));
        return *this;
    }
    // The low half goes first, so 0x12345678 is sent as 78 56 34 12.
    Reply& u32(uint32_t value) { return u16(static_cast<uint16_t>(value)).u16(static_cast<uint16_t>(value >> 16)); }
    // Moves the octets out, so this must be the last call on a reply.
    Answer answer() { return Answer{wifichip::firmware::kStatusOk, {}, std::move(octets_)}; }

private:
    std::vector<uint8_t> octets_;
};

Answer refuse(uint16_t status, std::string text) { return Answer{status, std::move(text), {}}; }

// The index is the numeric value of Activity, so the names must stay in the order of that enum,
// and a new activity needs an entry here and in stopCommand().
const char* activityName(int activity) {
    static const char* const kNames[] = {"nothing", "carrier wave", "transmission", "reception"};
    return kNames[activity];
}

// Follows the same order. The empty entry for no activity is not used by idle(), which returns
// before it looks up a command.
const char* stopCommand(int activity) {
    static const char* const kStops[] = {"", "cw_stop", "tx_stop", "rx_stop"};
    return kStops[activity];
}

// A 0-or-1 member; the refusal names it.
std::optional<Answer> refuseFlag(const char* member, uint16_t value) {
    // An empty result means the value is acceptable; otherwise the caller returns the refusal it
    // holds.
    if (value <= 1) return std::nullopt;
    return refuse(kStatusBadArgument, std::string(member) + " is " + std::to_string(value) + "; give 0 or 1");
}

}  // namespace

// Only a reception needs the peer's settings, so they are handed to rxStart() alone. The cursor is
// passed only to commands that carry a record.
Answer FirmwareModel::serve(wifichip::firmware::Command command, benchkit::ByteCursor request, const PeerSettings& peer) {
    using wifichip::firmware::Command;
    switch (command) {
    case Command::SetValue: return setValue(request);
    case Command::InitRadio: return initRadio();
    case Command::DeinitRadio: return deinitRadio();
    case Command::SetXtalTrim: return setXtalTrim(request);
    case Command::CwStart: return cwStart(request);
    case Command::CwStop: return cwStop();
    case Command::SetFemTxRxEn: return setFemTxRxEn(request);
    case Command::SetDeepSleepCoex: return setDeepSleepCoex(request);
    case Command::DeepSleep: return deepSleep(request);
    case Command::TxSetPersistData: return txSetPersistData(request);
    case Command::TxSetParams: return txSetParams(request);
    case Command::TxStart: return txStart();
    case Command::TxStop: return txStop();
    case Command::TxRead: return txRead();
    case Command::RxStart: return rxStart(request, peer);
    case Command::RxStop: return rxStop();
    case Command::RxRead: return rxRead();
    case Command::GpioAssign: return gpioAssign(request);
    case Command::GpioGet: return gpioGet(request);
    case Command::GpioSet: return gpioSet(request);
    case Command::DebugCmd: return debugCmd(request);
    }
    // Reached when the number matches none of the cases, since the switch has no default.
    return refuse(wifichip::firmware::kStatusBadRequest, "unknown command " + std::to_string(static_cast<int>(command)));
}

// A default Answer means success, which is why callers test ok(). Deep sleep is checked first, so
// a sleeping chip is told to wake up before it hears that its radio is off.
Answer FirmwareModel::ready(Need need) const {
    if (deepSleep_) {
        return refuse(kStatusWrongState, "the chip is in deep sleep; wake it with deep_sleep (enter_deep_sleep 0) first");
    }
    if (need == Need::Radio && !radioOn_) return refuse(kStatusWrongState, "the radio is off; call init_radio first");
    return {};
}

// Refuses when anything is running and tells the caller which command ends it. transmitter_ is set
// whenever the activity is Transmit, so it can be used here without a check.
Answer FirmwareModel::idle() const {
    if (activity_ == Activity::None) return {};
    // A finished transmission is held until tx_stop; say so rather than
    // call it running.
    if (activity_ == Activity::Transmit && transmitter_->ended(nowMicros())) {
        return refuse(kStatusWrongState, "the transmission has ended, but tx_stop must still be called first");
    }
    const int running = static_cast<int>(activity_);
    return refuse(kStatusWrongState,
                  std::string(activityName(running)) + " is running; stop it with " + stopCommand(running) + " first");
}

// The record always starts with four words. For ordinary ids the last three are the value; for
// kVidExtended val0 is instead the number of words that follow.
Answer FirmwareModel::setValue(benchkit::ByteCursor request) {
    if (Answer refused = ready(Need::Awake); !refused.ok()) return refused;
    Members value(request);
    const uint16_t vid = value.u16();
    const uint16_t val0 = value.u16();
    const uint16_t val1 = value.u16();
    const uint16_t val2 = value.u16();
    if (vid == wifichip::firmware::kVidExtended) {
        // The host sends val0 words of buf after the four words; the
        // mailbox checked that they are all there.
        if (val0 > wifichip::firmware::kValueBufferWords) {
            return refuse(kStatusBadArgument, "val0 (buffer words) is " + std::to_string(val0) + "; give 0.." +
                                                  std::to_string(wifichip::firmware::kValueBufferWords));
        }
        // Bound to the stored entry, so an extended value replaces the previous one. With val0 at
        // 0 the entry stays, but empty.
        std::vector<uint16_t>& words = configValues_[vid];
        words.resize(val0);
        for (uint16_t& word : words) word = value.u16();
    } else {
        configValues_[vid] = {val0, val1, val2};
    }
    return {};
}

// Switching on a radio that is already on succeeds, provided nothing is running.
Answer FirmwareModel::initRadio() {
    if (Answer refused = ready(Need::Awake); !refused.ok()) return refused;
    if (Answer refused = idle(); !refused.ok()) return refused;
    radioOn_ = true;
    return {};
}

// Clears only the power flag. The transmit settings and the last counters are kept and can be used
// after the next init_radio.
Answer FirmwareModel::deinitRadio() {
    if (Answer refused = ready(Need::Radio); !refused.ok()) return refused;
    if (Answer refused = idle(); !refused.ok()) return refused;
    radioOn_ = false;
    return {};
}

Answer FirmwareModel::setXtalTrim(benchkit::ByteCursor request) {
    if (Answer refused = ready(Need::Awake); !refused.ok()) return refused;
    const uint16_t trim = Members(request).u16();
    if (trim > kMaxXtalTrim) {
        return refuse(kStatusBadArgument,
                      "trim " + std::to_string(trim) + " is out of range; give 0.." + std::to_string(kMaxXtalTrim));
    }
    // Stored even with the radio off; the next rxStart() hands it to its receiver.
    xtalTrim_ = trim;
    // A running reception follows the trim at once, as the chip's oscillator does.
    if (activity_ == Activity::Receive) receiver_->retrim(xtalTrim_, nowMicros());
    return {};
}

Answer FirmwareModel::cwStart(benchkit::ByteCursor request) {
    if (Answer refused = ready(Need::Radio); !refused.ok()) return refused;
    if (Answer refused = idle(); !refused.ok()) return refused;
    Members params(request);
    const uint16_t iface = params.u16();
    const uint16_t channel = params.u16();
    params.skipWords(1);  // sfactor goes to the radio unchanged
    const uint16_t freq = params.u16();
    const uint16_t type = params.u16();
    std::string error;
    // An empty result means the combination of interface, channel and frequency was rejected, and
    // error then holds the reason.
    if (!tuneChannel(iface, channel, freq, error)) return refuse(kStatusBadArgument, error);
    if (type > 2) {
        return refuse(kStatusBadArgument, "type " + std::to_string(type) +
                                              " is unknown; give 0 (carrier), 1 (one tone) or 2 (two tones)");
    }
    activity_ = Activity::CarrierWave;
    return {};
}

Answer FirmwareModel::cwStop() {
    if (Answer refused = ready(Need::Radio); !refused.ok()) return refused;
    // Checks for this activity in particular, so cw_stop cannot end a transmission or a reception.
    if (activity_ != Activity::CarrierWave) {
        return refuse(kStatusWrongState, "no carrier wave is running; start one with cw_start");
    }
    activity_ = Activity::None;
    return {};
}

Answer FirmwareModel::setFemTxRxEn(benchkit::ByteCursor request) {
    if (Answer refused = ready(Need::Awake); !refused.ok()) return refused;
    Members enables(request);
    // The names stand in the order of the record, so a refusal names the first member that is
    // wrong.
    for (const char* member : {"wl_tx_en_2g5", "wl_rx_en_2g5", "wl_tx_en_5g", "wl_rx_en_5g"}) {
        if (std::optional<Answer> refused = refuseFlag(member, enables.u16())) return *refused;
    }
    return {};
}

Answer FirmwareModel::setDeepSleepCoex(benchkit::ByteCursor request) {
    if (Answer refused = ready(Need::Awake); !refused.ok()) return refused;
    if (std::optional<Answer> refused = refuseFlag("deep_sleep_on", Members(request).u16())) return *refused;
    return {};
}

Answer FirmwareModel::deepSleep(benchkit::ByteCursor request) {
    // The request is read before ready() is asked, because ready() refuses everything in deep
    // sleep and the chip could then never be woken.
    const uint16_t enter = Members(request).u16();
    if (std::optional<Answer> refused = refuseFlag("enter_deep_sleep", enter)) return *refused;
    // Waking needs nothing; a chip that is awake stays awake.
    if (enter == 0) {
        deepSleep_ = false;
        return {};
    }
    // Only entering gets here, so a second request to enter while asleep is refused.
    if (Answer refused = ready(Need::Awake); !refused.ok()) return refused;
    // The radio must be off first. As init_radio is refused during deep sleep, the chip is never
    // asleep with its radio on.
    if (radioOn_) return refuse(kStatusWrongState, "the radio is on; call deinit_radio first");
    deepSleep_ = true;
    return {};
}

// The count is only put aside here. txSetParams() copies it, so it must be sent before
// tx_set_params to affect the next transmission.
Answer FirmwareModel::txSetPersistData(benchkit::ByteCursor request) {
    if (Answer refused = ready(Need::Awake); !refused.ok()) return refused;
    persistFrames_ = Members(request).u32();
    return {};
}

Answer FirmwareModel::txSetParams(benchkit::ByteCursor request) {
    if (Answer refused = ready(Need::Radio); !refused.ok()) return refused;
    // Only a running transmission blocks new parameters; a reception or carrier wave does not.
    // idle() is used for its text and cannot succeed here, because the activity is Transmit.
    if (activity_ == Activity::Transmit) return idle();
    Members params(request);
    const uint16_t iface = params.u16();
    const uint16_t channel = params.u16();
    params.skipWords(1);  // sfactor
    const uint16_t freq = params.u16();
    TxSettings settings;
    settings.rate = params.u16();
    params.skipWords(1);  // power
    settings.length = params.u16();
    params.skipWords(3 + 2);  // dest_addr[3], flags, data_param
    settings.interval = params.u32();

    std::string error;
    if (!tuneChannel(iface, channel, freq, error)) return refuse(kStatusBadArgument, error);
    if (settings.rate >= kRateCount) {
        return refuse(kStatusBadArgument, "rate " + std::to_string(settings.rate) + " is not in the rate table; give 0.." +
                                              std::to_string(kRateCount - 1));
    }
    // Interface 1 is the 5 GHz radio, where rates below kFirstOfdmRate do not exist.
    if (iface == 1 && settings.rate < kFirstOfdmRate) {
        return refuse(kStatusBadArgument, "rate " + std::to_string(settings.rate) +
                                              " is an 11b rate, which the 5 GHz radio lacks; give 4..27");
    }
    if (settings.length < 1 || settings.length > kMaxFrameLength) {
        return refuse(kStatusBadArgument, "length " + std::to_string(settings.length) + " is out of range; give 1.." +
                                              std::to_string(kMaxFrameLength) + " octets");
    }
    // Computed only now, because rate and length have to be in range first.
    const Micros airtime = airtimeMicros(settings.rate, settings.length);
    // Interval 0 asks for back-to-back frames and passes. An interval equal to the airtime is also
    // accepted; one microsecond less is refused.
    if (settings.interval != 0 && settings.interval < airtime) {
        return refuse(kStatusBadArgument, "interval " + std::to_string(settings.interval) +
                                              " us is shorter than the frame's airtime; give 0 (back to back) or at "
                                              "least " +
                                              std::to_string(airtime));
    }
    // Nothing is stored until every check has passed, so a refused call leaves the earlier
    // parameters usable.
    txSettings_ = settings;
    txFrames_ = persistFrames_;
    return {};
}

Answer FirmwareModel::txStart() {
    if (Answer refused = ready(Need::Radio); !refused.ok()) return refused;
    if (Answer refused = idle(); !refused.ok()) return refused;
    if (!txSettings_) return refuse(kStatusWrongState, "no transmit parameters; call tx_set_params first");
    const Micros airtime = airtimeMicros(txSettings_->rate, txSettings_->length);
    // Back to back means that one frame starts when the previous one ends, so the airtime becomes
    // the interval. With an airtime of 200 µs, interval 0 gives 200 and interval 1000 stays 1000.
    const Micros interval = txSettings_->interval != 0 ? static_cast<Micros>(txSettings_->interval) : airtime;
    // Replaces the transmitter of the previous run, so its counters are gone from here on.
    transmitter_ = std::make_unique<Transmitter>(txFrames_, interval, nowMicros());
    activity_ = Activity::Transmit;
    return {};
}

// Needed even when all frames have been sent, since a finished transmission keeps its activity
// until this call.
Answer FirmwareModel::txStop() {
    if (Answer refused = ready(Need::Radio); !refused.ok()) return refused;
    if (activity_ != Activity::Transmit) {
        return refuse(kStatusWrongState, "no transmission is running; start one with tx_start");
    }
    // The transmitter is told when it stopped but is not deleted, so txRead() can still report the
    // run.
    transmitter_->stop(nowMicros());
    activity_ = Activity::None;
    return {};
}

// Works during a transmission and after it, as long as the radio is on. The reply is eight octets:
// the flags, then the frames left.
Answer FirmwareModel::txRead() {
    if (Answer refused = ready(Need::Radio); !refused.ok()) return refused;
    if (!transmitter_) return refuse(kStatusWrongState, "no transmission has been started; call tx_start first");
    const TxCounters counters = transmitter_->counters(nowMicros());
    return Reply().u32(counters.flags).u32(counters.framesLeft).answer();
}

Answer FirmwareModel::rxStart(benchkit::ByteCursor request, const PeerSettings& peer) {
    if (Answer refused = ready(Need::Radio); !refused.ok()) return refused;
    if (Answer refused = idle(); !refused.ok()) return refused;
    Members params(request);
    ReceiveSettings settings;
    settings.iface = params.u16();
    const uint16_t channel = params.u16();
    params.skipWords(1);  // sfactor
    const uint16_t freq = params.u16();
    settings.flags = params.u16();
    std::string error;
    const std::optional<uint16_t> centre = tuneChannel(settings.iface, channel, freq, error);
    if (!centre) return refuse(kStatusBadArgument, error);
    // Any bit outside the two known ones is refused. Flags 5 has bit 0, which is known, and bit 2,
    // which is not.
    if ((settings.flags & ~(wifichip::firmware::kRxHt | wifichip::firmware::kRxShortGi)) != 0) {
        return refuse(kStatusBadArgument, "flags " + std::to_string(settings.flags) +
                                              " has unknown bits; give bit 0 (11n) and bit 1 (short guard interval)");
    }
    // The receiver starts with the present trim; setXtalTrim() passes on later changes while it
    // runs. Replacing the old receiver drops its counters.
    receiver_ = std::make_unique<Receiver>(settings, *centre, xtalTrim_, peer, nowMicros());
    activity_ = Activity::Receive;
    return {};
}

Answer FirmwareModel::rxStop() {
    if (Answer refused = ready(Need::Radio); !refused.ok()) return refused;
    if (activity_ != Activity::Receive) {
        return refuse(kStatusWrongState, "no reception is running; start one with rx_start");
    }
    // As with txStop(), the receiver stays for rxRead() to report.
    receiver_->stop(nowMicros());
    activity_ = Activity::None;
    return {};
}

Answer FirmwareModel::rxRead() {
    if (Answer refused = ready(Need::Radio); !refused.ok()) return refused;
    if (!receiver_) return refuse(kStatusWrongState, "reception has not been started; call rx_start first");
    // The receiver works its frames out when asked, so it has to be brought up to the present
    // before the counters are copied.
    receiver_->advance(nowMicros());
    Reply reply;
    for (uint32_t counter : receiver_->counters()) reply.u32(counter);
    return reply.answer();
}

Answer FirmwareModel::gpioAssign(benchkit::ByteCursor request) {
    if (Answer refused = ready(Need::Awake); !refused.ok()) return refused;
    Members assignment(request);
    uint16_t usage[wifichip::firmware::kGpioLines];
    for (uint16_t& line : usage) line = assignment.u16();
    for (int line = 0; line < wifichip::firmware::kGpioLines; ++line) {
        if (usage[line] > 2) {
            return refuse(kStatusBadArgument, "usage of line " + std::to_string(line) + " is " +
                                                  std::to_string(usage[line]) +
                                                  "; give 0 (input), 1 (output) or 2 (radio function)");
        }
    }
    for (int line = 0; line < wifichip::firmware::kGpioLines; ++line) gpioUsage_[line] = usage[line];
    return {};
}

Answer FirmwareModel::gpioGet(benchkit::ByteCursor request) {
    if (Answer refused = ready(Need::Awake); !refused.ok()) return refused;
    const uint16_t asked = Members(request).u16();
    // A mask of 0 asks for all sixteen lines. The reply carries the mask actually used, so the
    // host sees 0xFFFF in that case.
    const uint16_t mask = asked != 0 ? asked : 0xFFFF;
    uint16_t value = 0;
    for (int line = 0; line < wifichip::firmware::kGpioLines; ++line) {
        const uint16_t bit = static_cast<uint16_t>(1u << line);
        // Inputs have pull-ups; radio function lines read low while the radio is idle.
        const bool high = gpioUsage_[line] == 0 ? true : gpioUsage_[line] == 1 ? (gpioOutputs_ & bit) != 0 : false;
        if (high) value = static_cast<uint16_t>(value | bit);
    }
    return Reply().u16(mask).u16(static_cast<uint16_t>(value & mask)).answer();
}

Answer FirmwareModel::gpioSet(benchkit::ByteCursor request) {
    if (Answer refused = ready(Need::Awake); !refused.ok()) return refused;
    Members levels(request);
    const uint16_t mask = levels.u16();
    const uint16_t value = levels.u16();
    const uint16_t toggle = levels.u16();
    // A line is touched when it is set or toggled, and each touched line must be an output. One
    // wrong line refuses the whole command before any output changes.
    const uint16_t touched = static_cast<uint16_t>(mask | toggle);
    for (int line = 0; line < wifichip::firmware::kGpioLines; ++line) {
        if ((touched >> line & 1) != 0 && gpioUsage_[line] != 1) {
            return refuse(kStatusBadArgument, "line " + std::to_string(line) +
                                                  " is not an output; assign it with gpio_assign (usage 1) first");
        }
    }
    const uint16_t outputs = static_cast<uint16_t>((gpioOutputs_ & ~mask) | (value & mask));
    // The toggle comes after the set, so a line in both masks ends at the opposite of its value.
    // From outputs 0001, mask 0010 and value 0010 give 0011, and toggle 0011 then gives 0000.
    gpioOutputs_ = static_cast<uint16_t>(outputs ^ toggle);
    return {};
}

// The record is the command number, four unsigned parameters and four signed ones, in that order.
// The reply has the same length for every command.
Answer FirmwareModel::debugCmd(benchkit::ByteCursor request) {
    if (Answer refused = ready(Need::Awake); !refused.ok()) return refused;
    Members fields(request);
    const uint16_t command = fields.u16();
    uint16_t uparams[4];
    for (uint16_t& uparam : uparams) uparam = fields.u16();
    int16_t params[4];
    for (int16_t& param : params) param = fields.s16();

    uint16_t count = 0;
    switch (command) {
    case 0:  // ping
        break;
    case 1:  // a buffer of uparam0 words counting up from uparam1
        // The requested words must fit the fixed buffer at the end of the reply.
        if (uparams[0] > wifichip::firmware::kDebugReplyWords) {
            return refuse(kStatusBadArgument, "command 1: uparam0 (words) is " + std::to_string(uparams[0]) +
                                                  "; give 0.." + std::to_string(wifichip::firmware::kDebugReplyWords));
        }
        count = uparams[0];
        break;
    case 2:  // the number of debug commands since the firmware started, this one included
        break;
    default:
        return refuse(kStatusRefused, "the firmware does not know command " + std::to_string(command) +
                                          "; give 0 (ping), 1 (buffer) or 2 (command count)");
    }
    // Counted after the switch, so refused commands do not add to the number.
    ++debugCommands_;
    if (command == 2) {
        // The 32-bit count is returned in place of the first two parameters, low half first: 65537
        // gives 1 and 1.
        uparams[0] = static_cast<uint16_t>(debugCommands_);
        uparams[1] = static_cast<uint16_t>(debugCommands_ >> 16);
    }
    // Every reply echoes the parameters: uval0..3, val0..3, then the count,
    // a reserved word and the buffer.
    Reply reply;
    for (uint16_t uval : uparams) reply.u16(uval);
    for (int16_t val : params) reply.u16(static_cast<uint16_t>(val));
    reply.u16(count).u16(0);
    for (uint16_t k = 0; k < wifichip::firmware::kDebugReplyWords; ++k) {
        // Words past count are filled with zeros to keep the reply's length. Counting wraps at 16
        // bits, so three words from 0xFFFF are 0xFFFF, 0 and 1.
        reply.u16(k < count ? static_cast<uint16_t>(uparams[1] + k) : 0);
    }
    return reply.answer();
}

}  // namespace vdut::wifi
