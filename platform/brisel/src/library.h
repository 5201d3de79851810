// The library's process-wide state: the connection with the Wi-Fi DUT, its
// firmware, the radio's state machine, GPIO and configuration values, the
// last-error text, and what tests read back or inject.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel.h"
#include "radio.h"

namespace brisel {

inline constexpr std::size_t kLastErrorSize = 256;
inline constexpr brisel_version kLibraryVersion = {BRISEL_VERSION_PARTS};

class Library {
public:
    Library();

    int connect(const char* settings);
    int disconnect();
    int loadFirmware(const char* path);
    int getVersion(brisel_version& version);
    uint32_t firmwareVersion() const { return firmwareVersion_; }
    const char* lastError() const { return lastError_; }

    int setValue(const brisel_config_value& value);
    int initRadio();
    int deinitRadio();
    int setXtalTrim(const brisel_xtal_trim& trim);
    int cwStart(const brisel_cw_params& params);
    int cwStop();
    int setFemTxRxEn(const brisel_fem_txrx_en& enables);
    int setDeepSleepCoex(const brisel_deep_sleep_coex& coex);
    int deepSleep(const brisel_deep_sleep_params& sleep);

    int txSetPersistData(const brisel_tx_persist_data& data);
    int txSetParams(const brisel_tx_params& params);
    int txStart();
    int txStop();
    int txRead(brisel_tx_counters& counters);
    int rxStart(const brisel_rx_params& params);
    int rxStop();
    int rxRead(brisel_rx_counters& counters);

    int gpioAssign(const brisel_gpio_assignment& assignment);
    int gpioGet(brisel_gpio_levels& levels);
    int gpioSet(const brisel_gpio_set_levels& levels);
    int debugCmd(const brisel_debug_request& request, brisel_debug_reply& reply);

    // Writes "<command>: <text>" into the last-error buffer (cut to fit)
    // and returns status.
    int fail(int status, const char* command, const std::string& text);
    void succeed(const char* text);

    // What tests read back or inject.
    struct Injected {
        int status;
        std::string text;
    };
    struct TestSeams {
        std::map<std::string, std::vector<unsigned char>> lastRecords;
        std::map<std::string, Injected> failNext;
        std::optional<uint16_t> debugReplyCount;
    };
    TestSeams& seams() { return seams_; }
    void setVersion(const brisel_version& version) { version_ = version; }
    // Back to a freshly loaded library.
    void resetForTest();

private:
    enum class Need { Connection, Firmware, Radio };
    enum class Activity { None, CarrierWave, Transmit, Receive };

    // BRISEL_OK, or the status of the refusal of a command whose
    // prerequisites are missing.
    int ready(const char* command, Need need);
    // BRISEL_OK, or the refusal of a start while another activity runs.
    int idle(const char* command);
    void dropRadio();

    char lastError_[kLastErrorSize] = {};
    brisel_version version_ = kLibraryVersion;
    TestSeams seams_;

    bool connected_ = false;
    PeerSettings peer_;
    uint32_t firmwareVersion_ = 0;
    bool firmwareLoaded_ = false;
    bool radioOn_ = false;
    bool deepSleep_ = false;
    Activity activity_ = Activity::None;
    uint16_t xtalTrim_ = 64;
    uint32_t persistFrames_ = 0;
    std::optional<brisel_tx_params> txParams_;
    uint32_t txFrames_ = 0;  // persistent count taken over by tx_set_params
    std::unique_ptr<Transmitter> transmitter_;
    std::unique_ptr<Receiver> receiver_;
    uint16_t gpioUsage_[BRISEL_GPIO_LINES] = {};
    uint16_t gpioOutputs_ = 0;
    std::map<uint16_t, std::vector<uint16_t>> configValues_;
    uint32_t debugCommands_ = 0;
};

// The one library state of the process.
Library& library();

}  // namespace brisel
