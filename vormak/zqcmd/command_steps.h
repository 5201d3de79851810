// The two shapes every command export takes (radio tests, flash programming,
// ...): one set command with a packed payload, or one get command whose
// answer is decoded.  Both check the connection first and write the shared
// failure texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vormak {

inline constexpr const char* kMsgBadReadLength = "Bad read length, check correct firmware version loaded";

// Payload octets packed least significant octet first, in member order.
// Packing past the declared size is an error: the payload remembers it and
// runSet refuses to send it (nothing is cut off silently).
template <size_t N>
class Payload {
public:
    Payload& put16(uint16_t value) {
        put8(static_cast<uint8_t>(value & 0xFF));
        return put8(static_cast<uint8_t>(value >> 8));
    }
    Payload& put32(uint32_t value) {
        put16(static_cast<uint16_t>(value & 0xFFFF));
        return put16(static_cast<uint16_t>(value >> 16));
    }
    Payload& put8(uint8_t value) {
        if (size_ < N)
            octets_[size_++] = value;
        else
            overflowed_ = true;
        return *this;
    }
    // Zero octets up to the full declared size.
    Payload& padToEnd() {
        while (size_ < N) octets_[size_++] = 0;
        return *this;
    }
    const uint8_t* data() const { return octets_; }
    uint16_t size() const { return static_cast<uint16_t>(size_); }
    static constexpr size_t capacity() { return N; }
    // Something was packed past the end.
    bool overflowed() const { return overflowed_; }

private:
    uint8_t octets_[N] = {};
    size_t size_ = 0;
    bool overflowed_ = false;
};

// Sends set `varId` with `count` octets.  No connection: `noConnectionText`,
// status 1.  A failed command: the command failure text, status 3.
int runSet(uint16_t varId, const uint8_t* octets, uint16_t count, const char* noConnectionText);

// A payload packed past its end: a text naming the variable, status 3, and
// nothing is sent.
int refuseOverflowedPayload(uint16_t varId, size_t capacity);

template <size_t N>
int runSet(uint16_t varId, const Payload<N>& payload, const char* noConnectionText) {
    if (payload.overflowed()) return refuseOverflowedPayload(varId, N);
    return runSet(varId, payload.data(), payload.size(), noConnectionText);
}

// Decodes an answer's octets into the caller's record; returns false to
// report a bad read length (nothing may be written then).
class AnswerDecoder {
public:
    virtual bool decode(std::span<const uint8_t> octets) = 0;

protected:
    ~AnswerDecoder() = default;
};

// Sends get `varId` and hands the answer to `decoder`, releasing the octets
// afterwards.  No connection: "Object NULL pointer", 1.  A failed command: the
// command failure text, 2.  A rejected length: the bad read length text, 2.
int runGet(uint16_t varId, AnswerDecoder& decoder);

// A missing record fails like a missing connection, before any command:
// "Object NULL pointer", status 1.
int missingRecord();

// Reads the little-endian words of an answer; the decoder has checked the size.
inline uint16_t octets16(std::span<const uint8_t> octets, size_t at) {
    return static_cast<uint16_t>(octets[at] | octets[at + 1] << 8);
}
inline uint32_t octets32(std::span<const uint8_t> octets, size_t at) {
    return uint32_t{octets[at]} | uint32_t{octets[at + 1]} << 8 | uint32_t{octets[at + 2]} << 16 |
           uint32_t{octets[at + 3]} << 24;
}

}  // namespace vormak
