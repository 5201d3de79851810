// The stand-in DSPs: a table of names and memory sizes, and one context per
// open DSP.  Nothing is shared between opens.
#include "dsplink.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

// Backs the C interface with DSPs held in memory. Opening looks the name up in a constant table
// and allocates a context with its own word array, which the caller owns until it closes it. Reads
// and writes go through one address check first; a refusal stores its reason in the context and a
// success clears it, so the error text describes the latest access. A null handle has no context
// to hold a reason, so it gets fixed answers instead.
struct dsplink_dsp {
    std::vector<std::uint16_t> memory;
    bool readOnly = false;
    std::string version;
    std::string lastError;
};

namespace {

struct DspKind {
    const char* name;
    std::uint32_t words;
    std::uint16_t id;  // at address 0
};

constexpr DspKind kDsps[] = {
    {"dsp0", 4096, 0xD5A0},
    {"dsp1", 65536, 0xD5A1},
};

constexpr const char* kVersion = "1.2.0";

const DspKind* findDsp(const char* name) {
    if (!name) return nullptr;
    for (const DspKind& k : kDsps)
        if (std::strcmp(k.name, name) == 0) return &k;
    return nullptr;
}

void refuse(dsplink_dsp* dsp, const std::string& why) { dsp->lastError = why; }

// True when address is in memory; else records why not.
bool checkAddress(dsplink_dsp* dsp, std::int64_t address) {
    // The signed 64-bit parameter holds both the int32_t address of a read and the uint32_t
    // address of a write without wrapping, so -1 stays negative and is refused rather than
    // becoming a huge index.
    if (address >= 0 && address < static_cast<std::int64_t>(dsp->memory.size())) return true;
    refuse(dsp, "address " + std::to_string(address) + " is outside the DSP's memory (0 to " +
                    std::to_string(dsp->memory.size() - 1) + ")");
    return false;
}

}  // namespace

uint32_t dsplink_probe(const char* name) {
    const DspKind* kind = findDsp(name);
    return kind ? kind->words : 0;
}

dsplink_dsp* dsplink_open(const char* name, bool read_only, void* reserved) {
    const DspKind* kind = findDsp(name);
    if (!kind || reserved) return nullptr;
    try {
        auto* dsp = new dsplink_dsp;
        dsp->memory.assign(kind->words, 0);
        dsp->memory[0] = kind->id;
        dsp->readOnly = read_only;
        dsp->version = std::string("dsplink ") + kind->name + " " + kVersion + ", " + std::to_string(kind->words) + " words";
        return dsp;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const char* dsplink_version(dsplink_dsp* dsp) { return dsp ? dsp->version.c_str() : ""; }

uint32_t dsplink_read_word(dsplink_dsp* dsp, int32_t address) {
    if (!dsp || !checkAddress(dsp, address)) return DSPLINK_NO_WORD;
    dsp->lastError.clear();
    // The stored word widens from 16 bits, so the result is at most 0xFFFF and cannot be mistaken
    // for DSPLINK_NO_WORD.
    return dsp->memory[static_cast<std::size_t>(address)];
}

dsplink_dsp* dsplink_write_word(dsplink_dsp* dsp, uint32_t address, uint16_t value) {
    if (!dsp || !checkAddress(dsp, address)) return nullptr;
    // The address is checked before this flag, so a write past the end of a read-only DSP reports
    // the address.
    if (dsp->readOnly) {
        refuse(dsp, "the DSP was opened read-only");
        return nullptr;
    }
    if (address == 0) {
        refuse(dsp, "address 0 holds the DSP's id and cannot be written");
        return nullptr;
    }
    dsp->memory[address] = value;
    dsp->lastError.clear();
    return dsp;
}

const char* dsplink_last_error(dsplink_dsp* dsp) { return dsp ? dsp->lastError.c_str() : "no DSP: the handle is NULL"; }

void dsplink_close(dsplink_dsp* dsp) { delete dsp; }
