// GPIO lines, crystal trim, PCIe transmit settings and raw firmware
// configuration values.
#include <algorithm>
#include <cstring>

#include "radio_command.h"
#include "vormak/library.h"
#include "vormak/radio.h"

namespace {

using vormak::AnswerDecoder;
using vormak::missingRecord;
using vormak::octets16;
using vormak::Payload;
using vormak::runGet;
using vormak::runSet;

constexpr uint16_t kVarGpioAssign = 211;
constexpr uint16_t kVarGpioLevels = 212;
constexpr uint16_t kVarXtalTrim = 214;
constexpr uint16_t kVarPcieTxLevel = 285;
constexpr uint16_t kVarPcieDeEmphasis = 286;

// One 16-bit setting followed by six zero octets.
int setWord(uint16_t varId, uint16_t value) {
    Payload<8> payload;
    payload.put16(value).padToEnd();
    return runSet(varId, payload, vormak::kMsgObjectNull);
}

class GpioLevelsDecoder final : public AnswerDecoder {
public:
    explicit GpioLevelsDecoder(vormak_gpio_levels& levels) : levels_(levels) {}
    bool decode(std::span<const uint8_t> octets) override {
        if (octets.size() < 4) return false;
        levels_.value = static_cast<uint16_t>(octets16(octets, 2) & levels_.mask);
        return true;
    }

private:
    vormak_gpio_levels& levels_;
};

// Copies the answer only when the caller's buffer holds all of it; an answer
// too large is remembered so that the caller can be told the size needed.
class MibValueDecoder final : public AnswerDecoder {
public:
    MibValueDecoder(uint8_t* buffer, uint16_t& length) : buffer_(buffer), length_(length) {}
    bool decode(std::span<const uint8_t> octets) override {
        if (octets.size() > length_) {
            needed_ = octets.size();
            return false;
        }
        if (!octets.empty()) std::memcpy(buffer_, octets.data(), octets.size());
        length_ = static_cast<uint16_t>(octets.size());
        return true;
    }
    // The answer's size when it did not fit, else 0.
    size_t needed() const { return needed_; }

private:
    uint8_t* buffer_;
    uint16_t& length_;
    size_t needed_ = 0;
};

}  // namespace

extern "C" {

VORMAK_API int vormak_gpio_assign(const vormak_gpio_assignment* assignment) {
    if (assignment == nullptr) return missingRecord();
    return setWord(kVarGpioAssign, assignment->direction);
}

VORMAK_API int vormak_gpio_set(const vormak_gpio_levels* levels) {
    if (levels == nullptr) return missingRecord();
    Payload<8> payload;
    payload.put16(levels->mask).put16(levels->value).padToEnd();
    return runSet(kVarGpioLevels, payload, vormak::kMsgObjectNull);
}

VORMAK_API int vormak_gpio_get(vormak_gpio_levels* levels) {
    if (levels == nullptr) return missingRecord();
    GpioLevelsDecoder decoder(*levels);
    return runGet(kVarGpioLevels, decoder);
}

VORMAK_API int vormak_set_xtal_trim(const vormak_xtal_trim* trim) {
    if (trim == nullptr) return missingRecord();
    return setWord(kVarXtalTrim, trim->trim);
}

VORMAK_API int vormak_set_pcie_tx_level(const vormak_pcie_tx_level* level) {
    if (level == nullptr) return missingRecord();
    return setWord(kVarPcieTxLevel, level->pcieTxLevel);
}

VORMAK_API int vormak_set_pcie_de_emphasis(const vormak_pcie_de_emphasis* deEmphasis) {
    if (deEmphasis == nullptr) return missingRecord();
    return setWord(kVarPcieDeEmphasis, deEmphasis->pcieDeEmphasis);
}

VORMAK_API int vormak_mib_set(int varId, const uint8_t* octets, int length) {
    // Both travel as 16-bit numbers: anything else would be sent cut to
    // another length or another variable.
    if (length < 0 || length > 0xFFFF) {
        vormak::formatLastError("vormak_mib_set: length %d is outside 0..65535; nothing sent", length);
        return VORMAK_NO_CONNECTION;
    }
    if (varId < 0 || varId > 0xFFFF) {
        vormak::formatLastError("vormak_mib_set: variable id %d is outside 0..65535; nothing sent", varId);
        return VORMAK_NO_CONNECTION;
    }
    const auto count = static_cast<uint16_t>(length);
    if (octets == nullptr && count != 0) return missingRecord();
    return runSet(static_cast<uint16_t>(varId), octets, count, vormak::kMsgObjectNull);
}

VORMAK_API int vormak_mib_get(int varId, uint8_t* buffer, uint16_t* length) {
    if (length == nullptr || (buffer == nullptr && *length != 0)) return missingRecord();
    const uint16_t room = *length;
    MibValueDecoder decoder(buffer, *length);
    const int status = runGet(static_cast<uint16_t>(varId & 0xFFFF), decoder);
    if (decoder.needed() != 0) {
        // The status stays that of a bad read length; the text and *length
        // tell the caller how large a buffer to retry with.
        vormak::formatLastError("the answer of %zu octets does not fit the buffer of %u octets", decoder.needed(),
                                static_cast<unsigned>(room));
        *length = static_cast<uint16_t>(decoder.needed());
    }
    return status;
}

}  // extern "C"
