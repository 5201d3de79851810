/*
 * Writes hellos as bytes and reads replies back, refusing a reply that is too short, too long or
 * out of range. decodeReply takes the version and status off the front; for an Ok status it leaves
 * the rest unread in reply.body, which the caller hands to the decoder that fits its request, such
 * as decodeHelloReply or decodeWords. The reply decoders return false with a text in `problem`,
 * while decodeHelloRequest only returns false.
 */
#include "wire/remote_protocol.h"

namespace quellink::remote {

using benchkit::ByteCursor;

Writer helloRequest(const HelloRequest& hello, uint8_t version) {
    Writer w = request(Op::Hello, version);
    // The size byte is written even without a proof, as 0, so the reader can tell whether proof
    // bytes follow.
    w.u32(hello.waitMs).u8(hello.proof ? static_cast<uint8_t>(hello.proof->size()) : 0);
    if (hello.proof) w.raw(hello.proof->data(), hello.proof->size());
    return w;
}

Writer helloReply(const HelloReply& hello, uint8_t version) {
    Writer w = reply(Status::Ok, version);
    w.text(hello.serverName).u64(hello.instanceId).u8(hello.tokenRequired ? 1 : 0);
    if (hello.tokenRequired) w.raw(hello.challenge.data(), hello.challenge.size());
    return w;
}

bool decodeHelloRequest(ByteCursor& in, HelloRequest& hello) {
    uint8_t proofSize = 0;
    if (!in.readU32(hello.waitMs) || !in.readU8(proofSize)) return false;
    // A reused `hello` must not keep the proof of an earlier request when this one carries none.
    hello.proof.reset();
    if (proofSize != 0) {
        Proof proof{};
        // A proof is either absent or exactly the size of Proof; a size of 7 is refused even when
        // 7 bytes follow.
        if (proofSize != proof.size() || !in.readBytes(proof.data(), proof.size())) return false;
        hello.proof = proof;
    }
    return in.atEnd();
}

bool readWordList(ByteCursor& in, size_t count, std::vector<uint16_t>& words) {
    // Checked before the resize, so a large count with few bytes behind it allocates nothing.
    // Halving the remaining bytes, rather than doubling `count`, cannot overflow; 5 bytes left
    // allow 2 words.
    if (count > in.remaining() / 2) return false;
    words.resize(count);
    return in.readWords(words.data(), count);
}

bool readText(ByteCursor& in, std::string& text) {
    uint16_t length = 0;
    if (!in.readU16(length) || length > kMaxText || length > in.remaining()) return false;
    text.resize(length);
    if (!in.readBytes(text.data(), length)) return false;
    // The cast keeps bytes from 0x80 up, which are negative where char is signed, from counting as
    // control characters.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return true;
}

bool decodeReply(const uint8_t* data, size_t size, uint8_t version, Reply& reply, std::string& problem) {
    ByteCursor in(data, size);
    uint8_t status = 0;
    reply = Reply{};
    if (!in.readU8(reply.version) || !in.readU8(status)) {
        problem = "reply of " + std::to_string(size) + " bytes is shorter than its 2-byte header";
        return false;
    }
    // A refusal is read whatever its version, so that a client of another version still learns the
    // reason.
    if (status != static_cast<uint8_t>(Status::Refused) && reply.version != version) {
        problem = "quellinkd answered in protocol version " + std::to_string(reply.version) +
                  ", this connection speaks version " + std::to_string(version) + "; use a matching quellinkd";
        return false;
    }
    const bool closingKnown = reply.version >= 2;
    switch (status) {
        case static_cast<uint8_t>(Status::Ok):
            reply.status = Status::Ok;
            // The body starts after the two header bytes and is not checked here, as its layout
            // depends on the request.
            reply.body = in;
            return true;
        case static_cast<uint8_t>(Status::Failed):
            reply.status = Status::Failed;
            if (in.readU32(reply.code) && readText(in, reply.text) && in.atEnd()) return true;
            problem = "failure reply of " + std::to_string(size) + " bytes does not decode (code, text, nothing after)";
            return false;
        case static_cast<uint8_t>(Status::Refused):
        case static_cast<uint8_t>(Status::Closing):
            // Leaves the switch for the unknown-status text below, since version 1 has no closing
            // notice.
            if (status == static_cast<uint8_t>(Status::Closing) && !closingKnown) break;
            reply.status = static_cast<Status>(status);
            if (readText(in, reply.text) && in.atEnd()) return true;
            problem = std::string(status == static_cast<uint8_t>(Status::Refused) ? "refusal" : "closing notice") +
                      " of " + std::to_string(size) + " bytes does not decode (a text, nothing after)";
            return false;
        default: break;
    }
    problem =
        "reply status " + std::to_string(status) + " unknown in protocol version " + std::to_string(reply.version);
    return false;
}

// The cursor comes by value, so reading here does not move the caller's reply.body.
bool decodeHelloReply(ByteCursor body, HelloReply& hello, std::string& problem) {
    hello = HelloReply{};
    uint8_t tokenRequired = 0;
    uint32_t low = 0, high = 0;
    const size_t size = body.remaining();
    if (readText(body, hello.serverName) && body.readU32(low) && body.readU32(high) && body.readU8(tokenRequired) &&
        tokenRequired <= 1) {
        // The id comes low half first: 0x55667788 then 0x11223344 give 0x1122334455667788. The
        // high half is widened before the shift, which would be undefined on 32 bits.
        hello.instanceId = static_cast<uint64_t>(high) << 32 | low;
        hello.tokenRequired = tokenRequired == 1;
        if ((!hello.tokenRequired || body.readBytes(hello.challenge.data(), hello.challenge.size())) && body.atEnd())
            return true;
    }
    problem = "hello reply of " + std::to_string(size) +
              " bytes does not decode (name, instance id, token flag 0 or 1, its challenge, nothing after)";
    return false;
}

bool decodeWords(ByteCursor body, uint16_t* words, size_t count, std::string& problem) {
    // The size must match exactly: 4 bytes are refused for 1 word, not cut to fit.
    if (body.remaining() == 2 * count && body.readWords(words, count)) return true;
    problem = "reply of " + std::to_string(body.remaining()) + " bytes for " + std::to_string(count) + " words";
    return false;
}

bool decodeValue(ByteCursor body, int32_t& value, std::string& problem) {
    uint32_t raw = 0;
    if (body.remaining() == 4 && body.readU32(raw)) {
        value = static_cast<int32_t>(raw);
        return true;
    }
    problem = "value reply of " + std::to_string(body.remaining()) + " bytes (a value is 4)";
    return false;
}

bool decodeNothing(const ByteCursor& body, std::string& problem) {
    if (body.atEnd()) return true;
    problem = "reply carries " + std::to_string(body.remaining()) + " bytes where none are expected";
    return false;
}

}  // namespace quellink::remote
