/*
 * Models the DUT as one object whose commands check their preconditions, then change state or fill
 * the caller's record. The normal path is connect, loadFirmware, initRadio, then one activity at a
 * time between its start and its stop; ready() enforces the levels and idle() the single activity.
 * Transmitter and Receiver objects hold the counts and outlive their stop, so that they can still
 * be read. A refusal goes through fail(), which stores the text and returns the status.
 */
#include "library.h"

#include <cstdio>

#include "firmware.h"
#include "settings.h"

namespace brisel {

namespace {

constexpr uint16_t kMaxXtalTrim = 127;
constexpr uint16_t kMaxFrameLength = 2304;

// Indexed by Activity cast to int, so the entries follow its order: None, CarrierWave, Transmit,
// Receive. A new activity needs an entry at the same place here and in stopCommand.
const char* activityName(int activity) {
    static const char* const kNames[] = {"nothing", "carrier wave", "transmission", "reception"};
    return kNames[activity];
}

const char* stopCommand(int activity) {
    static const char* const kStops[] = {"", "cw_stop", "tx_stop", "rx_stop"};
    return kStops[activity];
}

bool flag(const char* member, uint16_t value, std::string& error) {
    if (value <= 1) return true;
    error = std::string(member) + " is " + std::to_string(value) + "; give 0 or 1";
    return false;
}

}  // namespace

Library& library() {
    static Library state;
    return state;
}

Library::Library() { succeed("No error"); }

// Returns the status it was given, so a refusal is a single return statement. Text beyond 255
// characters is cut and the buffer stays terminated.
int Library::fail(int status, const char* command, const std::string& text) {
    std::snprintf(lastError_, sizeof lastError_, "%s: %s", command, text.c_str());
    return status;
}

// Only connect, disconnect, the constructor and resetForTest come here. Other commands leave the
// text alone when they succeed, so an old error can still be read after a success; the status
// decides.
void Library::succeed(const char* text) { std::snprintf(lastError_, sizeof lastError_, "%s", text); }

// Goes further than disconnect: the peer settings, a version set by a test, the kept records and
// pending injected failures go too.
void Library::resetForTest() {
    dropRadio();
    connected_ = false;
    firmwareLoaded_ = false;
    firmwareVersion_ = 0;
    peer_ = {};
    version_ = kLibraryVersion;
    seams_ = {};
    succeed("No error");
}

// Clears the state that belongs to a running firmware, but not the connection, the firmware
// version or the test seams; connect, disconnect and loadFirmware set the first two themselves.
void Library::dropRadio() {
    radioOn_ = false;
    deepSleep_ = false;
    activity_ = Activity::None;
    xtalTrim_ = 64;
    persistFrames_ = 0;
    txParams_.reset();
    txFrames_ = 0;
    // With the objects gone, tx_read and rx_read are refused until a new start, rather than
    // returning counts of the earlier session.
    transmitter_.reset();
    receiver_.reset();
    for (uint16_t& usage : gpioUsage_) usage = 0;
    gpioOutputs_ = 0;
    configValues_.clear();
    debugCommands_ = 0;
}

// The needs build on one another, and each returns as soon as its own level is met, so the order
// of the checks also decides which error is given. Connection ignores deep sleep; Firmware and
// Radio do not.
int Library::ready(const char* command, Need need) {
    if (!connected_) return fail(BRISEL_NOT_CONNECTED, command, "not connected to a DUT; call connect first");
    if (need == Need::Connection) return BRISEL_OK;
    if (!firmwareLoaded_) return fail(BRISEL_FIRMWARE, command, "no firmware is loaded; call load_firmware first");
    if (deepSleep_) {
        return fail(BRISEL_WRONG_STATE, command,
                    "the chip is in deep sleep; wake it with deep_sleep (enter_deep_sleep 0) first");
    }
    if (need == Need::Firmware) return BRISEL_OK;
    if (!radioOn_) return fail(BRISEL_WRONG_STATE, command, "the radio is off; call init_radio first");
    return BRISEL_OK;
}

int Library::idle(const char* command) {
    if (activity_ == Activity::None) return BRISEL_OK;
    // The firmware holds a finished transmission until tx_stop; say so
    // rather than call it running.
    if (activity_ == Activity::Transmit && transmitter_->ended(nowMicros())) {
        return fail(BRISEL_WRONG_STATE, command, "the transmission has ended, but tx_stop must still be called first");
    }
    const int running = static_cast<int>(activity_);
    return fail(BRISEL_WRONG_STATE, command,
                std::string(activityName(running)) + " is running; stop it with " + stopCommand(running) + " first");
}

int Library::connect(const char* settings) {
    std::string error;
    const std::optional<PeerSettings> peer = parseConnectSettings(settings, error);
    // A new connect drops the session held before, as a fresh power-up would.
    dropRadio();
    connected_ = false;
    firmwareLoaded_ = false;
    firmwareVersion_ = 0;
    // The old session is gone by now, so unusable settings leave the library unconnected, not on
    // its former peer.
    if (!peer) return fail(BRISEL_NOT_CONNECTED, "connect", error);
    peer_ = *peer;
    connected_ = true;
    succeed("Operation completed successfully");
    return BRISEL_OK;
}

int Library::disconnect() {
    dropRadio();
    connected_ = false;
    firmwareLoaded_ = false;
    firmwareVersion_ = 0;
    succeed("Operation completed successfully");
    return BRISEL_OK;
}

int Library::loadFirmware(const char* path) {
    // The test for nonzero relies on BRISEL_OK being 0. Need::Connection lets new firmware be
    // loaded in deep sleep or during an activity; dropRadio ends both.
    if (int status = ready("load_firmware", Need::Connection)) return status;
    std::string error;
    const std::optional<FirmwareImage> image = readFirmwareFile(path, error);
    // A file that cannot be used leaves the loaded firmware and the radio state as they were.
    if (!image) return fail(BRISEL_FIRMWARE, "load_firmware", error);
    // The new firmware starts with the radio off and its defaults.
    dropRadio();
    firmwareVersion_ = image->version;
    firmwareLoaded_ = true;
    return BRISEL_OK;
}

int Library::getVersion(brisel_version& version) {
    version = version_;
    return BRISEL_OK;
}

int Library::setValue(const brisel_config_value& value) {
    if (int status = ready("set_value", Need::Firmware)) return status;
    if (value.vid == BRISEL_VID_EXTENDED) {
        // val0 is a word count here, so it must be checked before the copy reads buf. A count of 3
        // keeps buf[0] to buf[2]; 0 keeps an empty value.
        if (value.val0 > BRISEL_VALUE_BUFFER_WORDS) {
            return fail(BRISEL_BAD_ARGUMENT, "set_value",
                        "val0 (buffer words) is " + std::to_string(value.val0) + "; give 0.." +
                            std::to_string(BRISEL_VALUE_BUFFER_WORDS));
        }
        configValues_[value.vid].assign(value.buf, value.buf + value.val0);
    } else {
        configValues_[value.vid] = {value.val0, value.val1, value.val2};
    }
    return BRISEL_OK;
}

int Library::initRadio() {
    if (int status = ready("init_radio", Need::Firmware)) return status;
    if (int status = idle("init_radio")) return status;
    radioOn_ = true;
    return BRISEL_OK;
}

int Library::deinitRadio() {
    if (int status = ready("deinit_radio", Need::Radio)) return status;
    if (int status = idle("deinit_radio")) return status;
    // The transmit parameters and the last counters survive, so after the next init_radio a
    // tx_start works without a new tx_set_params.
    radioOn_ = false;
    return BRISEL_OK;
}

int Library::setXtalTrim(const brisel_xtal_trim& trim) {
    if (int status = ready("set_xtal_trim", Need::Firmware)) return status;
    if (trim.trim > kMaxXtalTrim) {
        return fail(BRISEL_BAD_ARGUMENT, "set_xtal_trim",
                    "trim " + std::to_string(trim.trim) + " is out of range; give 0.." + std::to_string(kMaxXtalTrim));
    }
    xtalTrim_ = trim.trim;
    // A running reception follows the trim at once, as the chip's oscillator does.
    if (activity_ == Activity::Receive) receiver_->retrim(xtalTrim_, nowMicros());
    return BRISEL_OK;
}

int Library::cwStart(const brisel_cw_params& params) {
    if (int status = ready("cw_start", Need::Radio)) return status;
    if (int status = idle("cw_start")) return status;
    std::string error;
    if (!tuneChannel(params.iface, params.channel, params.freq, error)) {
        return fail(BRISEL_BAD_ARGUMENT, "cw_start", error);
    }
    if (params.type > 2) {
        return fail(BRISEL_BAD_ARGUMENT, "cw_start",
                    "type " + std::to_string(params.type) + " is unknown; give 0 (carrier), 1 (one tone) or 2 (two tones)");
    }
    activity_ = Activity::CarrierWave;
    return BRISEL_OK;
}

int Library::cwStop() {
    if (int status = ready("cw_stop", Need::Radio)) return status;
    if (activity_ != Activity::CarrierWave) {
        return fail(BRISEL_WRONG_STATE, "cw_stop", "no carrier wave is running; start one with cw_start");
    }
    activity_ = Activity::None;
    return BRISEL_OK;
}

int Library::setFemTxRxEn(const brisel_fem_txrx_en& enables) {
    if (int status = ready("set_fem_txrx_en", Need::Firmware)) return status;
    std::string error;
    // The chain stops at the first bad member, so the error names that one even when others are
    // wrong too.
    if (!flag("wl_tx_en_2g5", enables.wl_tx_en_2g5, error) ||
        !flag("wl_rx_en_2g5", enables.wl_rx_en_2g5, error) ||
        !flag("wl_tx_en_5g", enables.wl_tx_en_5g, error) ||
        !flag("wl_rx_en_5g", enables.wl_rx_en_5g, error)) {
        return fail(BRISEL_BAD_ARGUMENT, "set_fem_txrx_en", error);
    }
    return BRISEL_OK;
}

int Library::setDeepSleepCoex(const brisel_deep_sleep_coex& coex) {
    if (int status = ready("set_deep_sleep_coex", Need::Firmware)) return status;
    std::string error;
    if (!flag("deep_sleep_on", coex.deep_sleep_on, error)) {
        return fail(BRISEL_BAD_ARGUMENT, "set_deep_sleep_coex", error);
    }
    return BRISEL_OK;
}

int Library::deepSleep(const brisel_deep_sleep_params& sleep) {
    std::string error;
    // Checked before ready(), so a value of 2 is a bad argument even without a connection.
    if (!flag("enter_deep_sleep", sleep.enter_deep_sleep, error)) {
        return fail(BRISEL_BAD_ARGUMENT, "deep_sleep", error);
    }
    if (sleep.enter_deep_sleep == 0) {
        // Waking needs only the firmware; a chip that is awake stays awake.
        if (int status = ready("deep_sleep", Need::Connection)) return status;
        if (!firmwareLoaded_) return fail(BRISEL_FIRMWARE, "deep_sleep", "no firmware is loaded; call load_firmware first");
        deepSleep_ = false;
        return BRISEL_OK;
    }
    if (int status = ready("deep_sleep", Need::Firmware)) return status;
    // A radio that is off has no activity, since starts need it on and deinit_radio needs it idle,
    // so sleep cannot cut one short. A chip already asleep was refused by ready() above.
    if (radioOn_) return fail(BRISEL_WRONG_STATE, "deep_sleep", "the radio is on; call deinit_radio first");
    deepSleep_ = true;
    return BRISEL_OK;
}

int Library::txSetPersistData(const brisel_tx_persist_data& data) {
    if (int status = ready("tx_set_persist_data", Need::Firmware)) return status;
    // Takes effect at the next tx_set_params, which copies it to txFrames_. After a count of 100,
    // tx_set_params and then a count of 5, tx_start still uses 100.
    persistFrames_ = data.num_frames_to_send;
    return BRISEL_OK;
}

int Library::txSetParams(const brisel_tx_params& params) {
    const char* command = "tx_set_params";
    if (int status = ready(command, Need::Radio)) return status;
    // Only a transmission blocks new parameters; a carrier wave or reception may go on. idle() is
    // called for its message and cannot return BRISEL_OK here.
    if (activity_ == Activity::Transmit) return idle(command);
    std::string error;
    if (!tuneChannel(params.iface, params.channel, params.freq, error)) return fail(BRISEL_BAD_ARGUMENT, command, error);
    if (params.rate >= kRateCount) {
        return fail(BRISEL_BAD_ARGUMENT, command,
                    "rate " + std::to_string(params.rate) + " is not in the rate table; give 0.." +
                        std::to_string(kRateCount - 1));
    }
    if (params.iface == 1 && params.rate < kFirstOfdmRate) {
        return fail(BRISEL_BAD_ARGUMENT, command,
                    "rate " + std::to_string(params.rate) + " is an 11b rate, which the 5 GHz radio lacks; give 4..27");
    }
    if (params.length < 1 || params.length > kMaxFrameLength) {
        return fail(BRISEL_BAD_ARGUMENT, command,
                    "length " + std::to_string(params.length) + " is out of range; give 1.." +
                        std::to_string(kMaxFrameLength) + " octets");
    }
    // Computed only after rate and length have passed their range checks. With an airtime of 300
    // us, an interval of 200 is refused while 300 and 0 pass.
    const Micros airtime = airtimeMicros(params.rate, params.length);
    if (params.interval != 0 && params.interval < airtime) {
        return fail(BRISEL_BAD_ARGUMENT, command,
                    "interval " + std::to_string(params.interval) + " us is shorter than the frame's airtime; give 0 "
                    "(back to back) or at least " + std::to_string(airtime));
    }
    // Stored after the last check, so a refused call leaves the earlier parameters in force.
    txParams_ = params;
    txFrames_ = persistFrames_;
    return BRISEL_OK;
}

int Library::txStart() {
    if (int status = ready("tx_start", Need::Radio)) return status;
    if (int status = idle("tx_start")) return status;
    if (!txParams_) return fail(BRISEL_WRONG_STATE, "tx_start", "no transmit parameters; call tx_set_params first");
    const Micros airtime = airtimeMicros(txParams_->rate, txParams_->length);
    const Micros interval = txParams_->interval != 0 ? static_cast<Micros>(txParams_->interval) : airtime;
    transmitter_ = std::make_unique<Transmitter>(txFrames_, interval, nowMicros());
    activity_ = Activity::Transmit;
    return BRISEL_OK;
}

int Library::txStop() {
    if (int status = ready("tx_stop", Need::Radio)) return status;
    if (activity_ != Activity::Transmit) {
        return fail(BRISEL_WRONG_STATE, "tx_stop", "no transmission is running; start one with tx_start");
    }
    transmitter_->stop(nowMicros());
    activity_ = Activity::None;
    return BRISEL_OK;
}

int Library::txRead(brisel_tx_counters& counters) {
    if (int status = ready("tx_read", Need::Radio)) return status;
    // The object stays after tx_stop, so a finished transmission can still be read.
    if (!transmitter_) {
        return fail(BRISEL_WRONG_STATE, "tx_read", "no transmission has been started; call tx_start first");
    }
    counters = transmitter_->counters(nowMicros());
    return BRISEL_OK;
}

int Library::rxStart(const brisel_rx_params& params) {
    if (int status = ready("rx_start", Need::Radio)) return status;
    if (int status = idle("rx_start")) return status;
    std::string error;
    const std::optional<uint16_t> centre = tuneChannel(params.iface, params.channel, params.freq, error);
    if (!centre) return fail(BRISEL_BAD_ARGUMENT, "rx_start", error);
    // Bits 0 and 1 pass in any combination; a flags value of 5 leaves bit 2 over and is refused.
    if ((params.flags & ~(BRISEL_RX_HT | BRISEL_RX_SHORT_GI)) != 0) {
        return fail(BRISEL_BAD_ARGUMENT, "rx_start",
                    "flags " + std::to_string(params.flags) + " has unknown bits; give bit 0 (11n) and bit 1 (short guard interval)");
    }
    receiver_ = std::make_unique<Receiver>(params, *centre, xtalTrim_, peer_, nowMicros());
    activity_ = Activity::Receive;
    return BRISEL_OK;
}

int Library::rxStop() {
    if (int status = ready("rx_stop", Need::Radio)) return status;
    if (activity_ != Activity::Receive) {
        return fail(BRISEL_WRONG_STATE, "rx_stop", "no reception is running; start one with rx_start");
    }
    receiver_->stop(nowMicros());
    activity_ = Activity::None;
    return BRISEL_OK;
}

int Library::rxRead(brisel_rx_counters& counters) {
    if (int status = ready("rx_read", Need::Radio)) return status;
    if (!receiver_) return fail(BRISEL_WRONG_STATE, "rx_read", "reception has not been started; call rx_start first");
    receiver_->advance(nowMicros());
    counters = receiver_->counters();
    return BRISEL_OK;
}

int Library::gpioAssign(const brisel_gpio_assignment& assignment) {
    if (int status = ready("gpio_assign", Need::Firmware)) return status;
    for (int line = 0; line < BRISEL_GPIO_LINES; ++line) {
        if (assignment.usage[line] > 2) {
            return fail(BRISEL_BAD_ARGUMENT, "gpio_assign",
                        "usage of line " + std::to_string(line) + " is " + std::to_string(assignment.usage[line]) +
                            "; give 0 (input), 1 (output) or 2 (radio function)");
        }
    }
    // A second pass, so that one bad usage leaves every line as it was. The output levels are not
    // touched: a line made an input and later an output again has its old level.
    for (int line = 0; line < BRISEL_GPIO_LINES; ++line) gpioUsage_[line] = assignment.usage[line];
    return BRISEL_OK;
}

int Library::gpioGet(brisel_gpio_levels& levels) {
    if (int status = ready("gpio_get", Need::Firmware)) return status;
    // A mask of 0 asks for all lines, and the mask used is written back for the caller.
    const uint16_t mask = levels.mask != 0 ? levels.mask : 0xFFFF;
    uint16_t value = 0;
    for (int line = 0; line < BRISEL_GPIO_LINES; ++line) {
        const uint16_t bit = static_cast<uint16_t>(1u << line);
        // Inputs have pull-ups; radio function lines read low while the radio is idle.
        const bool high = gpioUsage_[line] == 0 ? true : gpioUsage_[line] == 1 ? (gpioOutputs_ & bit) != 0 : false;
        if (high) value = static_cast<uint16_t>(value | bit);
    }
    levels.mask = mask;
    levels.value = static_cast<uint16_t>(value & mask);
    return BRISEL_OK;
}

int Library::gpioSet(const brisel_gpio_set_levels& levels) {
    if (int status = ready("gpio_set", Need::Firmware)) return status;
    const uint16_t touched = static_cast<uint16_t>(levels.mask | levels.toggle);
    for (int line = 0; line < BRISEL_GPIO_LINES; ++line) {
        if ((touched >> line & 1) != 0 && gpioUsage_[line] != 1) {
            return fail(BRISEL_BAD_ARGUMENT, "gpio_set",
                        "line " + std::to_string(line) + " is not an output; assign it with gpio_assign (usage 1) first");
        }
    }
    // Levels are set first, then toggled, so a line in both masks ends up opposite to its value
    // bit. From 0x0005, mask 0x0003, value 0x0002 and toggle 0x0001 give 0x0006, then 0x0007.
    uint16_t outputs = static_cast<uint16_t>((gpioOutputs_ & ~levels.mask) | (levels.value & levels.mask));
    gpioOutputs_ = static_cast<uint16_t>(outputs ^ levels.toggle);
    return BRISEL_OK;
}

int Library::debugCmd(const brisel_debug_request& request, brisel_debug_reply& reply) {
    if (int status = ready("debug_cmd", Need::Firmware)) return status;
    // Cleared before the command is looked at, so a refused command leaves a reply of zeros, not
    // old contents.
    reply = {};
    switch (request.command) {
    case 0:  // ping
        break;
    case 1:  // buffer of uparam0 words counting up from uparam1
        if (request.uparam0 > BRISEL_DEBUG_REPLY_WORDS) {
            return fail(BRISEL_BAD_ARGUMENT, "debug_cmd",
                        "command 1: uparam0 (words) is " + std::to_string(request.uparam0) + "; give 0.." +
                            std::to_string(BRISEL_DEBUG_REPLY_WORDS));
        }
        reply.count = request.uparam0;
        // uparam0 3 and uparam1 10 give 10, 11, 12; the cast wraps past 65535 to 0.
        for (uint16_t k = 0; k < reply.count; ++k) reply.buf[k] = static_cast<uint16_t>(request.uparam1 + k);
        break;
    case 2:  // number of debug commands since connect, this one included
        break;
    default:
        return fail(BRISEL_DUT_ERROR, "debug_cmd",
                    "the firmware does not know command " + std::to_string(request.command) +
                        "; give 0 (ping), 1 (buffer) or 2 (command count)");
    }
    // Refused commands have returned by now and are not counted. Loading firmware also sets the
    // count back to 0, through dropRadio.
    ++debugCommands_;
    reply.uval0 = request.uparam0;
    reply.uval1 = request.uparam1;
    reply.uval2 = request.uparam2;
    reply.uval3 = request.uparam3;
    reply.val0 = request.param0;
    reply.val1 = request.param1;
    reply.val2 = request.param2;
    reply.val3 = request.param3;
    // Comes after the echo, since it overwrites two of the echoed words with the low and high
    // halves of the count: 65538 gives 2 and 1.
    if (request.command == 2) {
        reply.uval0 = static_cast<uint16_t>(debugCommands_);
        reply.uval1 = static_cast<uint16_t>(debugCommands_ >> 16);
    }
    // Replaces the count alone, not the words in buf, and stays in force for later calls, unlike
    // an injected failure.
    if (seams_.debugReplyCount) reply.count = *seams_.debugReplyCount;
    return BRISEL_OK;
}

}  // namespace brisel
