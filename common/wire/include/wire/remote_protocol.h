// The request encoding of the REMOTE transport, shared by the client (the
// REMOTE back end of libquellink.so) and the server (tools/quellinkd).
// Byte by byte in tools/quellinkd/PROTOCOL.md.  Each message travels as one
// frame (length_frame.h); numbers are little-endian.
//
//   request: version u8, operation u8, operation fields
//   reply:   version u8, status u8, body
#ifndef WIRE_REMOTE_PROTOCOL_H
#define WIRE_REMOTE_PROTOCOL_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace quellink::remote {

// Raised when an encoding changes, so that an old client and a new server
// refuse each other with a clear text instead of misreading.
inline constexpr uint8_t kProtocolVersion = 1;

// Largest request or reply payload: the plug-in's reply buffer.
inline constexpr uint32_t kMaxMessage = 32768;
// Words per block request, so that a reply (2 header bytes + words) fits.
inline constexpr uint32_t kMaxBlockWords = 16000;
// Longest error text in a reply, and longest variable name and value.
inline constexpr uint32_t kMaxText = 1024;

enum class Op : uint8_t {
    Hello = 1,           // -> text (server name and version)
    ReadBlock = 2,       // address u16, count u16, verify u8 -> count words
    WriteBlock = 3,      // address u16, count u16, verify u8, count words
    WriteSpace = 4,      // space u32, byte address u32, count u32, count words (always verified)
    SetCoreType = 5,     // type i32
    GetCoreType = 6,     // -> type i32
    SetProcType = 7,     // type i32
    Processor = 8,       // 0 reset and stop, 1 go, 2 stop
    Stopped = 9,         // -> i32: 1 stopped, 0 running
    ZqcmdInit = 10,      // doorbell u16, command buffer u16
    SelectSubsystem = 11, // type i32
    SetVariable = 12,    // name (u8 length, bytes), value (u16 length, bytes)
    Sequence = 13,       // item count u16, items (kind u8, address u16, count u16, write words) -> read words
};

// Kinds of a sequence item.
inline constexpr uint8_t kSequenceRead = 1;
inline constexpr uint8_t kSequenceWrite = 2;

enum class Status : uint8_t {
    Ok = 0,      // body: the operation's result
    Failed = 1,  // body: error code u32, text (u16 length, bytes); the connection stays
    Refused = 2, // body: text (u16 length, bytes); the server closes the connection
};

// Builds one message.
class Writer {
public:
    Writer& u8(uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    Writer& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    Writer& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    Writer& words(const uint16_t* w, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) u16(w[i]);
        return *this;
    }
    // u16 length, then the bytes (cut at kMaxText).
    Writer& text(std::string_view t) {
        if (t.size() > kMaxText) t = t.substr(0, kMaxText);
        u16(static_cast<uint16_t>(t.size()));
        bytes_.insert(bytes_.end(), t.begin(), t.end());
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

inline Writer request(Op op) {
    Writer w;
    w.u8(kProtocolVersion).u8(static_cast<uint8_t>(op));
    return w;
}

inline Writer reply(Status status) {
    Writer w;
    w.u8(kProtocolVersion).u8(static_cast<uint8_t>(status));
    return w;
}

} // namespace quellink::remote

#endif
