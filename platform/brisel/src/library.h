// The library's process-wide state: whether it holds the transport open on
// the Wi-Fi chip, the firmware it loaded, the last-error text, and what
// tests read back or inject.  The radio's state lives in the chip's
// firmware; every radio, GPIO, configuration and debug operation is one
// command through the firmware's mailbox (chip_link.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brisel.h"
#include "wifichip/firmware_commands.h"

namespace brisel {

inline constexpr std::size_t kLastErrorSize = 256;

template <typename Record>
std::span<const uint8_t> octetsOf(const Record& record) {
    return {reinterpret_cast<const uint8_t*>(&record), sizeof record};
}
template <typename Record>
std::span<uint8_t> octetsOf(Record& record) {
    return {reinterpret_cast<uint8_t*>(&record), sizeof record};
}

class Library {
public:
    Library();

    int connect(const char* settings);
    int disconnect();
    int loadFirmware(const char* path);
    int getVersion(brisel_version& version);
    uint32_t firmwareVersion() const { return firmwareVersion_; }
    const char* lastError() const { return lastError_; }

    // A command for the firmware, once connected with firmware loaded: the
    // request octets go to the chip, and on BRISEL_OK the reply fills
    // `reply` (the command's reply record).  `name` heads the last error.
    int command(const char* name, wifichip::firmware::Command code, std::span<const uint8_t> request = {},
                std::span<uint8_t> reply = {});

    int setValue(const brisel_config_value& value);
    int deepSleep(const brisel_deep_sleep_params& sleep);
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
    // Back to a freshly loaded library: a transport it held open is closed.
    void resetForTest();

private:
    // BRISEL_OK, or the refusal of a command that needs the connection (and
    // the firmware, when `firmware`).
    int ready(const char* command, bool firmware);
    // Closes the transport when this library opened it.
    void dropConnection();

    char lastError_[kLastErrorSize] = {};
    brisel_version version_;
    TestSeams seams_;

    bool connected_ = false;
    bool firmwareLoaded_ = false;
    uint32_t firmwareVersion_ = 0;
};

// The one library state of the process.
Library& library();

}  // namespace brisel
