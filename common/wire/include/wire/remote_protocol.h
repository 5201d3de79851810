// The request encoding of the REMOTE transport, shared by the client (the
// REMOTE back end of libquellink.so) and the server (tools/quellinkd).
// Byte by byte in tools/quellinkd/PROTOCOL.md.  Each message travels as one
// frame (length_frame.h); numbers are little-endian.
//
//   request: version u8, operation u8, operation fields
//   reply:   version u8, status u8, body
#ifndef WIRE_REMOTE_PROTOCOL_H
#define WIRE_REMOTE_PROTOCOL_H

#include "bytes/byte_cursor.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellink::remote {

// The newest protocol version: the one the client speaks and the highest
// the server serves.  Raised when an encoding changes, so that an old peer
// and a new one refuse each other with a clear text instead of misreading.
inline constexpr uint8_t kProtocolVersion = 3;
// The oldest version the server still serves (clients without tokens).
inline constexpr uint8_t kOldestServedVersion = 1;
// The oldest version a client falls back to when a server refuses its
// newest: the one that brought the hello's wait and token.
inline constexpr uint8_t kOldestSpokenVersion = 2;

// Largest request or reply payload: the plug-in's reply buffer.
inline constexpr uint32_t kMaxMessage = 32768;
// Words per block request (read or written), so that a reply (2 header
// bytes + words) fits.
inline constexpr uint32_t kMaxBlockWords = 16000;
// Longest error text in a reply, and longest variable name and value.
inline constexpr uint32_t kMaxText = 1024;
// Longest a client may ask to wait for a DUT served to another client.
inline constexpr uint32_t kMaxWaitMs = 3600u * 1000u;

enum class Op : uint8_t {
    Hello = 1,             // version 2: wait u32, proof (u8 length 0 or 32, bytes) -> HelloReply
    ReadBlock = 2,         // address u16, count u16, verify u8 -> count words
    WriteBlock = 3,        // address u16, count u16, verify u8, count words
    WriteSpace = 4,        // space u32, byte address u32, count u32, count words (always verified)
    SetCoreType = 5,       // type i32
    GetCoreType = 6,       // -> type i32
    SetProcType = 7,       // type i32
    Processor = 8,         // 0 reset and stop, 1 go, 2 stop
    Stopped = 9,           // -> i32: 1 stopped, 0 running
    ZqcmdInit = 10,        // doorbell u16, command buffer u16
    SelectSubsystem = 11,  // type i32
    SetVariable = 12,      // name (u8 length, bytes), value (u16 length, bytes)
    Sequence = 13,         // item count u16, items (kind u8, address u16, count u16, write words) -> read words
    CommandExchanges = 14, // version 3: wire/batch_requests.h
    WriteSpaces = 15,      // version 3: wire/batch_requests.h
};

// Kinds of a sequence item.
inline constexpr uint8_t kSequenceRead = 1;
inline constexpr uint8_t kSequenceWrite = 2;

enum class Status : uint8_t {
    Ok = 0,       // body: the operation's result
    Failed = 1,   // body: error code u32, text (u16 length, bytes); the connection stays
    Refused = 2,  // body: text; the server closes the connection
    Closing = 3,  // version 2: body: text; sent unasked before the server closes a connection itself
};

// The access token's challenge and the proof that answers it
// (HMAC-SHA256, access_token.h).
inline constexpr size_t kChallengeBytes = 32;
using Challenge = std::array<uint8_t, kChallengeBytes>;
using Proof = std::array<uint8_t, 32>;

// Builds one message.
class Writer {
public:
    Writer& u8(uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    Writer& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    Writer& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    Writer& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
    Writer& raw(const void* data, size_t size) {
        // resize and copy: g++ 12 warns falsely on the inlined vector insert.
        const size_t at = bytes_.size();
        bytes_.resize(at + size);
        if (size != 0) std::memcpy(bytes_.data() + at, data, size);
        return *this;
    }
    // Little-endian words: one copy where that is the machine's order (as
    // ByteCursor::readWords reads them).
    Writer& words(const uint16_t* w, uint32_t count) {
        if constexpr (std::endian::native == std::endian::little) return raw(w, 2 * size_t{count});
        for (uint32_t i = 0; i < count; ++i) u16(w[i]);
        return *this;
    }
    // u16 length, then the bytes (cut at kMaxText).
    Writer& text(std::string_view t) {
        if (t.size() > kMaxText) t = t.substr(0, kMaxText);
        u16(static_cast<uint16_t>(t.size()));
        return raw(t.data(), t.size());
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

inline Writer request(Op op, uint8_t version = kProtocolVersion) {
    Writer w;
    w.u8(version).u8(static_cast<uint8_t>(op));
    return w;
}

inline Writer reply(Status status, uint8_t version = kProtocolVersion) {
    Writer w;
    w.u8(version).u8(static_cast<uint8_t>(status));
    return w;
}

// The hello's fields from version 2 on.
struct HelloRequest {
    uint32_t waitMs = 0;         // how long to wait for a DUT served to another client
    std::optional<Proof> proof;  // the answer to the connection's challenge
};

struct HelloReply {
    std::string serverName;
    uint64_t instanceId = 0;     // new at every start of the server: its DUT starts afresh
    bool tokenRequired = false;  // true: prove the token, with `challenge`
    Challenge challenge{};
};

Writer helloRequest(const HelloRequest& hello, uint8_t version = kProtocolVersion);
Writer helloReply(const HelloReply& hello, uint8_t version = kProtocolVersion);
// The hello's fields after the request header, all of them and nothing after.
[[nodiscard]] bool decodeHelloRequest(benchkit::ByteCursor& in, HelloRequest& hello);

// `count` little-endian words into `words`, when the bytes are there
// (checked before anything is allocated).
[[nodiscard]] bool readWordList(benchkit::ByteCursor& in, size_t count, std::vector<uint16_t>& words);

// A text of a reply: u16 length (at most kMaxText), bytes.  Control
// characters read as '?', so a peer cannot put them into our messages.
[[nodiscard]] bool readText(benchkit::ByteCursor& in, std::string& text);

// A reply as the client reads it: the header, and for every status but Ok
// its whole body.
struct Reply {
    uint8_t version = 0;
    Status status = Status::Ok;
    uint32_t code = 0;                      // Failed: the server's error code
    std::string text;                       // Failed, Refused, Closing
    benchkit::ByteCursor body{nullptr, 0};  // Ok: the result, not read yet
};

// False with `problem` when the bytes are no reply of protocol `version`.
// A refusal decodes whatever its version: a server refuses a client of
// another version in its own version.
[[nodiscard]] bool decodeReply(const uint8_t* data, size_t size, uint8_t version, Reply& reply, std::string& problem);
// The result bodies the client expects, each whole and nothing after.
[[nodiscard]] bool decodeHelloReply(benchkit::ByteCursor body, HelloReply& hello, std::string& problem);
[[nodiscard]] bool decodeWords(benchkit::ByteCursor body, uint16_t* words, size_t count, std::string& problem);
[[nodiscard]] bool decodeValue(benchkit::ByteCursor body, int32_t& value, std::string& problem);
[[nodiscard]] bool decodeNothing(const benchkit::ByteCursor& body, std::string& problem);

} // namespace quellink::remote

#endif
