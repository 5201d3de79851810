#include "library.h"

#include <cstdio>

#include "chip_link.h"
#include "firmware_file.h"
#include "quellink.h"

namespace brisel {

namespace {

using wifichip::firmware::Command;

// The version written once, in this folder's CMakeLists.txt.
constexpr brisel_version kLibraryVersion = {BRISEL_VERSION_PARTS};

constexpr const wifichip::firmware::CommandLayout& layout(Command command) {
    return *wifichip::firmware::findCommandLayout(static_cast<uint16_t>(command));
}

// The records of brisel.h are the firmware's records, octet for octet.
static_assert(layout(Command::SetXtalTrim).requestOctets == sizeof(brisel_xtal_trim));
static_assert(layout(Command::CwStart).requestOctets == sizeof(brisel_cw_params));
static_assert(layout(Command::SetFemTxRxEn).requestOctets == sizeof(brisel_fem_txrx_en));
static_assert(layout(Command::SetDeepSleepCoex).requestOctets == sizeof(brisel_deep_sleep_coex));
static_assert(layout(Command::DeepSleep).requestOctets == sizeof(brisel_deep_sleep_params));
static_assert(layout(Command::TxSetPersistData).requestOctets == sizeof(brisel_tx_persist_data));
static_assert(layout(Command::TxSetParams).requestOctets == sizeof(brisel_tx_params));
static_assert(layout(Command::TxRead).replyOctets == sizeof(brisel_tx_counters));
static_assert(layout(Command::RxStart).requestOctets == sizeof(brisel_rx_params));
static_assert(layout(Command::RxRead).replyOctets == sizeof(brisel_rx_counters));
static_assert(sizeof(brisel_rx_counters) == 4 * wifichip::firmware::kRxCounterWords);
static_assert(layout(Command::GpioAssign).requestOctets == sizeof(brisel_gpio_assignment));
static_assert(layout(Command::GpioGet).requestOctets == sizeof(brisel_gpio_levels));
static_assert(layout(Command::GpioGet).replyOctets == sizeof(brisel_gpio_levels));
static_assert(layout(Command::GpioSet).requestOctets == sizeof(brisel_gpio_set_levels));
static_assert(layout(Command::DebugCmd).requestOctets == sizeof(brisel_debug_request));
static_assert(layout(Command::DebugCmd).replyOctets == sizeof(brisel_debug_reply));
static_assert(wifichip::firmware::setValueRequestOctets(BRISEL_VID_EXTENDED, BRISEL_VALUE_BUFFER_WORDS) ==
              sizeof(brisel_config_value));
static_assert(BRISEL_VID_EXTENDED == wifichip::firmware::kVidExtended && BRISEL_GPIO_LINES == wifichip::firmware::kGpioLines &&
              BRISEL_DEBUG_REPLY_WORDS == wifichip::firmware::kDebugReplyWords);
static_assert(BRISEL_TX_ACTIVE == wifichip::firmware::kTxActive && BRISEL_TX_CONTINUOUS == wifichip::firmware::kTxContinuous &&
              BRISEL_RX_HT == wifichip::firmware::kRxHt && BRISEL_RX_SHORT_GI == wifichip::firmware::kRxShortGi);

// NULL, "" and blanks alone all mean the transport's default.
const char* openSettings(const char* settings) {
    if (settings == nullptr) return nullptr;
    for (const char* c = settings; *c != '\0'; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return settings;
    return nullptr;
}

}  // namespace

Library& library() {
    static Library state;
    return state;
}

Library::Library() : version_(kLibraryVersion) { succeed("No error"); }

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

void Library::dropConnection() {
    if (connected_ && quell_isopen()) quell_close();
    connected_ = false;
    firmwareLoaded_ = false;
    firmwareVersion_ = 0;
}

void Library::resetForTest() {
    dropConnection();
    version_ = kLibraryVersion;
    seams_ = {};
    succeed("No error");
}

int Library::ready(const char* command, bool firmware) {
    // A transport closed under the library (by another module) ends the
    // connection: a transport opened after that is not the library's.
    if (connected_ && !quell_isopen()) dropConnection();
    if (!connected_) return fail(BRISEL_NOT_CONNECTED, command, "not connected to a DUT; call connect first");
    if (firmware && !firmwareLoaded_) {
        return fail(BRISEL_FIRMWARE, command, "no firmware is loaded; call load_firmware first");
    }
    return BRISEL_OK;
}

int Library::connect(const char* settings) {
    // A new connect drops the connection held before.
    dropConnection();
    if (quell_open(openSettings(settings), 1, -1) == 0) return fail(BRISEL_NOT_CONNECTED, "connect", transportError());
    const Outcome chip = selectWifiChip();
    if (chip.status != BRISEL_OK) {
        quell_close();
        return fail(chip.status, "connect", chip.text);
    }
    connected_ = true;
    succeed("Operation completed successfully");
    return BRISEL_OK;
}

int Library::disconnect() {
    dropConnection();
    succeed("Operation completed successfully");
    return BRISEL_OK;
}

int Library::loadFirmware(const char* path) {
    if (int status = ready("load_firmware", false)) return status;
    std::string error;
    const std::optional<FirmwareFile> file = readFirmwareFile(path, error);
    if (!file) return fail(BRISEL_FIRMWARE, "load_firmware", error);
    // The processor's reset ends the firmware that ran before.
    firmwareLoaded_ = false;
    firmwareVersion_ = 0;
    const Outcome started = startFirmware(file->octets, file->version);
    if (started.status != BRISEL_OK) return fail(started.status, "load_firmware", started.text);
    firmwareVersion_ = file->version;
    firmwareLoaded_ = true;
    return BRISEL_OK;
}

int Library::getVersion(brisel_version& version) {
    version = version_;
    return BRISEL_OK;
}

int Library::command(const char* name, Command code, std::span<const uint8_t> request, std::span<uint8_t> reply) {
    if (int status = ready(name, true)) return status;
    const Outcome outcome = exchange(code, request, reply);
    if (outcome.status != BRISEL_OK) return fail(outcome.status, name, outcome.text);
    return BRISEL_OK;
}

int Library::setValue(const brisel_config_value& value) {
    // The four words, and of buf only the words val0 counts.
    const uint16_t octets = wifichip::firmware::setValueRequestOctets(value.vid, value.val0);
    return command("set_value", Command::SetValue, octetsOf(value).first(octets));
}

int Library::deepSleep(const brisel_deep_sleep_params& sleep) {
    // A flag other than 0 or 1 is refused before anything else, connected or not.
    if (sleep.enter_deep_sleep > 1) {
        return fail(BRISEL_BAD_ARGUMENT, "deep_sleep",
                    "enter_deep_sleep is " + std::to_string(sleep.enter_deep_sleep) + "; give 0 or 1");
    }
    return command("deep_sleep", Command::DeepSleep, octetsOf(sleep));
}

int Library::debugCmd(const brisel_debug_request& request, brisel_debug_reply& reply) {
    if (int status = command("debug_cmd", Command::DebugCmd, octetsOf(request), octetsOf(reply))) return status;
    if (seams_.debugReplyCount) reply.count = *seams_.debugReplyCount;
    return BRISEL_OK;
}

}  // namespace brisel
