// Connection, the library version and configuration values.
#include <cstdint>
#include <optional>
#include <string>

#include "brisel.h"
#include "handlers.h"
#include "kit/arguments.h"
#include "kit/library_commands.h"
#include "kit/records.h"
#include "quellink.h"
#include "records.h"

namespace orxbrisel {
namespace {

// The library version, or nullopt after reporting the failed status in
// slot 0 (and in slot 1 when the script asked for two results).
std::optional<brisel_version> libraryVersion(kit::Call& call) {
    brisel_version version{};
    const int status = brisel_get_version(&version);
    if (status == BRISEL_OK) return version;
    kit::reportFailedValue(call, status);
    return std::nullopt;
}

}  // namespace

void connect(kit::Call& call) {
    const kit::ConnectArguments arguments = kit::readConnectArguments(call);
    // A transport left open (by another module or an earlier session) is
    // closed so that the connection starts from this call's settings.
    if (quell_isopen()) quell_close();
    int status = brisel_connect(arguments.transport ? arguments.transport->c_str() : nullptr);
    if (status == BRISEL_OK) status = brisel_load_firmware(arguments.firmwarePath.c_str());
    call.reportStatus(status, 0);
}

// Member 0 in the top byte, the low bytes of members 1..3 below it.
void getVersion(kit::Call& call) {
    if (const std::optional<brisel_version> v = libraryVersion(call)) {
        const std::uint32_t packed = static_cast<std::uint32_t>(v->major) << 24 | (v->minor & 0xFFu) << 16 |
                                     (v->release & 0xFFu) << 8 | (v->build & 0xFFu);
        kit::reportPackedVersion(call, packed);
    }
}

// The four members in full.
void getVersionText(kit::Call& call) {
    if (const std::optional<brisel_version> v = libraryVersion(call)) {
        const std::string text = kit::message("%d.%d.%d.%d", v->major, v->minor, v->release, v->build);
        kit::reportValue(call, ovaCreateString(text.c_str()));
    }
}

// vid with val0..val2, or a buffer of words sent with vid VID_EXTENDED and
// its word count in val0.
void setValue(kit::Call& call) {
    const ovaArray* parameters = kit::structureArgument(call, "set_value");
    kit::warnUnreadFields(call, "set_value", parameters, records::kConfigNames);
    brisel_config_value value{};
    const std::optional<std::size_t> words = kit::readFieldArray(
        call, "set_value", parameters, records::kConfigBuffer[0].field, value.buf, kit::ArrayCount::AtMost);
    const std::optional<std::uint16_t> vid = kit::optionalFieldWord(call, 2, "vid");
    if (!words) {
        if (!vid) kit::raise("Brisel 'set_value': structure must have 'vid' field if it doesn't have a 'buf' field");
        kit::fillRecord(call, "set_value", parameters, records::kConfigValue, value);
    } else {
        if (vid != BRISEL_VID_EXTENDED) {
            kit::warn("Brisel 'set_value': overriding 'vid' to VID_EXTENDED because 'buf' is specified");
        }
        value.vid = BRISEL_VID_EXTENDED;
        value.val0 = static_cast<std::uint16_t>(*words);
    }
    call.reportStatus(brisel_set_value(&value), 0);
}

}  // namespace orxbrisel
