// Feeds arbitrary bytes to the client's reply decoder and to every result
// body it reads.  Nothing may crash or read out of bounds; what decodes
// re-encodes to a reply that decodes to the same.
#include "wire/batch_requests.h"
#include "wire/remote_protocol.h"

#include <cstdint>
#include <string>

namespace {

using namespace quellink::remote;

// Decodes the body as a hello, encodes the result as a whole new message and decodes that in two
// steps, envelope first and then body. A body that is no hello is simply passed over, since
// arbitrary bytes need not be one.
void checkHello(const Reply& reply) {
    HelloReply hello;
    std::string problem;
    if (!decodeHelloReply(reply.body, hello, problem)) return;
    const std::vector<uint8_t> again = helloReply(hello, reply.version).bytes();
    // Fresh objects, so a field the second decode fails to set cannot pass by keeping its value
    // from the first.
    Reply reread;
    HelloReply helloAgain;
    if (!decodeReply(again.data(), again.size(), reply.version, reread, problem) ||
        !decodeHelloReply(reread.body, helloAgain, problem))
        __builtin_trap();
    // The challenge counts only when a token is required; without one, a difference in it is
    // accepted.
    if (helloAgain.serverName != hello.serverName || helloAgain.instanceId != hello.instanceId ||
        helloAgain.tokenRequired != hello.tokenRequired ||
        (hello.tokenRequired && helloAgain.challenge != hello.challenge))
        __builtin_trap();
}

// The batch replies of version 3 re-encode to the same.
void checkBatches(const Reply& reply) {
    std::string problem;
    quellink::ExchangesOutcome outcome;
    if (decodeCommandExchangesReply(reply.body, outcome, problem)) {
        const std::vector<uint8_t> again = commandExchangesReply(outcome, reply.version).bytes();
        Reply reread;
        quellink::ExchangesOutcome outcomeAgain;
        if (!decodeReply(again.data(), again.size(), reply.version, reread, problem) ||
            !decodeCommandExchangesReply(reread.body, outcomeAgain, problem) ||
            outcomeAgain.completed != outcome.completed || outcomeAgain.last.result != outcome.last.result ||
            outcomeAgain.last.response != outcome.last.response)
            __builtin_trap();
    }
    // The block count comes from the caller, not the reply: a decoded count of 2 traps for 1 block
    // but passes for 3.
    for (size_t blocks : {size_t{1}, size_t{3}}) {
        SpacesWritten written;
        if (decodeWriteSpacesReply(reply.body, blocks, written, problem) && written.written > blocks) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The same bytes are tried under both versions; a refusal under one still leads on to the
    // other.
    for (uint8_t version : {uint8_t{1}, kProtocolVersion}) {
        Reply reply;
        std::string problem;
        if (!decodeReply(data, size, version, reply, problem)) {
            if (problem.empty()) __builtin_trap();
            continue;
        }
        if (reply.text.size() > kMaxText) __builtin_trap();
        // The cast matters where char is signed: byte 0xC3 would be -61 there and wrongly count as
        // below 0x20.
        for (char c : reply.text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
        if (reply.status != Status::Ok) {
            // Only a Failed reply carries a code, written before the text. The qualified name is
            // needed because the local variable hides the function.
            const std::vector<uint8_t> again =
                (reply.status == Status::Failed ? quellink::remote::reply(reply.status, reply.version).u32(reply.code)
                                                : quellink::remote::reply(reply.status, reply.version))
                    .text(reply.text)
                    .bytes();
            Reply reread;
            if (!decodeReply(again.data(), again.size(), version, reread, problem) || reread.text != reply.text ||
                reread.code != reply.code || reread.status != reply.status)
                __builtin_trap();
            continue;
        }
        checkHello(reply);
        uint16_t words[64];
        // A 10-byte body gives a count of 5; one of 200 bytes gives 100, skipped because it would
        // overrun the 64 words.
        for (size_t count : {size_t{0}, size_t{1}, reply.body.remaining() / 2})
            if (count <= 64) (void)decodeWords(reply.body, words, count, problem);
        int32_t value = 0;
        (void)decodeValue(reply.body, value, problem);
        (void)decodeNothing(reply.body, problem);
        checkBatches(reply);
    }
    return 0;
}
