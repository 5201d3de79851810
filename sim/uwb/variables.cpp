// Request PDUs: decoding, dispatch by variable id, and the variables the
// firmware serves itself (register file, MIB store).
#include "vdut/uwb_firmware.h"

#include <algorithm>

namespace vdut {
namespace {

// A PDU opens with five words: type, sequence, id low octet, id high octet and status. Payload
// starts at index 5.
constexpr size_t kHeaderWords = 5;

// The caller must have checked that at + 1 is inside the span. Octets 0x34, 0x12 give 0x1234.
uint16_t littleEndian(std::span<const uint8_t> octets, size_t at) {
    return static_cast<uint16_t>(octets[at] | (octets[at + 1] << 8));
}

void appendLittleEndian(std::vector<uint8_t>& octets, uint16_t value) {
    octets.push_back(static_cast<uint8_t>(value & 0xFF));
    octets.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

void UwbFirmware::installRegisterHandlers() {
    // Set: (regId, word1, word2) written and regId selected.  Get: the selected register.
    handlers_[kVarRegisterAccess] = VariableHandler{
        [](UwbFirmware& fw) {
            // The id is read once and reused for the lookup, so the id and words in the reply
            // belong to the same register even if the selection changes in between.
            const uint16_t id = fw.selectedRegister();
            const auto [word1, word2] = fw.registerWords(id);
            VariableReply reply;
            // The reply has eight octets, low octet first, ending in a zero word. Register 0x0102
            // holding 0x0304 and 0 gives 02 01 04 03 00 00 00 00.
            for (uint16_t value : {id, word1, word2, uint16_t{0}}) appendLittleEndian(reply.octets, value);
            return reply;
        },
        [](UwbFirmware& fw, std::span<const uint8_t> octets) -> uint16_t {
            // Checked before the first read, because littleEndian does not test bounds. Octets
            // past the sixth are ignored, so a get reply can be sent back unchanged as a set.
            if (octets.size() < 6) return kStatusBadLength;
            const uint16_t id = littleEndian(octets, 0);
            fw.setRegisterWords(id, littleEndian(octets, 2), littleEndian(octets, 4));
            fw.selectRegister(id);
            return kStatusOk;
        }};
    handlers_[kVarRegisterSelect] = VariableHandler{
        [](UwbFirmware& fw) {
            VariableReply reply;
            appendLittleEndian(reply.octets, fw.selectedRegister());
            return reply;
        },
        [](UwbFirmware& fw, std::span<const uint8_t> octets) -> uint16_t {
            if (octets.size() < 2) return kStatusBadLength;
            fw.selectRegister(littleEndian(octets, 0));
            return kStatusOk;
        }};
}

// Replaces an earlier handler for the id. From then on the handler hides a MIB value stored under
// the same id.
void UwbFirmware::setVariableHandler(uint16_t varId, VariableHandler handler) {
    std::lock_guard lock(mutex_);
    handlers_[varId] = std::move(handler);
}

void UwbFirmware::removeVariableHandler(uint16_t varId) {
    std::lock_guard lock(mutex_);
    handlers_.erase(varId);
}

// Returns a copy, so the caller keeps nothing that points into mib_ once the lock is gone. A
// stored empty value differs from nullopt.
std::optional<std::vector<uint8_t>> UwbFirmware::mibValue(uint16_t varId) const {
    std::lock_guard lock(mutex_);
    auto it = mib_.find(varId);
    if (it == mib_.end()) return std::nullopt;
    return it->second;
}

void UwbFirmware::setMibValue(uint16_t varId, std::vector<uint8_t> octets) {
    std::lock_guard lock(mutex_);
    mib_[varId] = std::move(octets);
}

// A register that was never written reads as two zeros, and looking it up adds no entry.
std::pair<uint16_t, uint16_t> UwbFirmware::registerWords(uint16_t regId) const {
    std::lock_guard lock(mutex_);
    auto it = registers_.find(regId);
    return it == registers_.end() ? std::pair<uint16_t, uint16_t>{0, 0} : it->second;
}

void UwbFirmware::setRegisterWords(uint16_t regId, uint16_t word1, uint16_t word2) {
    std::lock_guard lock(mutex_);
    registers_[regId] = {word1, word2};
}

uint16_t UwbFirmware::selectedRegister() const {
    std::lock_guard lock(mutex_);
    return selectedRegister_;
}

void UwbFirmware::selectRegister(uint16_t regId) {
    std::lock_guard lock(mutex_);
    selectedRegister_ = regId;
}

// Handlers come before the MIB store. A handler without a get function answers kStatusBadRequest
// and does not fall through to a MIB value.
VariableReply UwbFirmware::dispatchGet(uint16_t varId) {
    if (auto it = handlers_.find(varId); it != handlers_.end()) {
        return it->second.get ? it->second.get(*this) : VariableReply{kStatusBadRequest, {}};
    }
    if (auto it = mib_.find(varId); it != mib_.end()) return {kStatusOk, it->second};
    return {kStatusUnknownVariable, {}};
}

// Unlike a get, a set to an unknown id succeeds: it creates the MIB entry, which a later get then
// returns.
uint16_t UwbFirmware::dispatchSet(uint16_t varId, std::span<const uint8_t> octets) {
    if (auto it = handlers_.find(varId); it != handlers_.end()) {
        return it->second.set ? it->second.set(*this, octets) : kStatusBadRequest;
    }
    mib_[varId].assign(octets.begin(), octets.end());
    return kStatusOk;
}

// Builds the response PDU for one request, then bends it as the faults ask.
std::vector<uint16_t> UwbFirmware::answer(const std::vector<uint16_t>& request) {
    // A short request is padded with zeros so the fields below can be read; the size checks
    // further down still refuse it.
    std::vector<uint16_t> header(kHeaderWords, 0);
    std::copy_n(request.begin(), std::min(request.size(), kHeaderWords), header.begin());
    const uint16_t type = header[0];
    const uint16_t sequence = header[1] & 0xFF;
    const uint16_t varId = static_cast<uint16_t>((header[2] & 0xFF) | ((header[3] & 0xFF) << 8));

    // This answer, with type 0 and kStatusBadRequest, stands when the request is too short or its
    // type is neither get nor set.
    std::vector<uint16_t> response{0, sequence, static_cast<uint16_t>(varId & 0xFF),
                                   static_cast<uint16_t>(varId >> 8), kStatusBadRequest};
    if (request.size() >= kHeaderWords && type == static_cast<uint16_t>(PduType::GetRequest)) {
        VariableReply reply = dispatchGet(varId);
        response[0] = static_cast<uint16_t>(PduType::GetResponse);
        response[4] = reply.status;
        if (reply.status == kStatusOk) response.insert(response.end(), reply.octets.begin(), reply.octets.end());
    } else if (request.size() >= kHeaderWords && type == static_cast<uint16_t>(PduType::SetRequest)) {
        std::vector<uint8_t> octets;
        for (size_t i = kHeaderWords; i < request.size(); ++i) octets.push_back(static_cast<uint8_t>(request[i] & 0xFF));
        response[0] = static_cast<uint16_t>(PduType::SetResponse);
        response[4] = dispatchSet(varId, octets);
    }

    if (faults_.wrongType) response[0] = type;
    // The sequence is one octet, so 0xFF wraps to 0.
    if (faults_.wrongSequence) response[1] = (sequence + 1) & 0xFF;
    if (faults_.wrongVariableId) {
        // The id is raised as a whole before it is split, so the carry reaches the high octet:
        // 0x00FF becomes 0x0100, sent as 0x00, 0x01.
        const uint16_t other = static_cast<uint16_t>(varId + 1);
        response[2] = other & 0xFF;
        response[3] = other >> 8;
    }
    // Zero means no forced status. The payload is cut off, but a set request has already stored
    // its value by now.
    if (faults_.forcedStatus != 0) {
        response.resize(kHeaderWords);
        response[4] = faults_.forcedStatus;
    }
    return response;
}

}  // namespace vdut
