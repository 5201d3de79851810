// Feeds arbitrary bytes to quellinkd's request decoder, then through the
// admission of a request (versions, the access token) and its executor on
// a closed transport.  Nothing may crash, leak or read out of bounds; an
// accepted request keeps every limit; every reply the server gives is one
// the client decodes.
#include "requests.h"

#include "quellink_testing.h"
#include "wire/access_token.h"
#include "wire/remote_protocol.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace quellink::remote;

const AccessToken& fuzzToken() {
    static const AccessToken token = [] {
        char path[] = "/tmp/remote_request_fuzzer_XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0 || ::write(fd, "fuzz-token", 10) != 10) std::abort();
        ::close(fd);
        AccessToken loaded;
        std::string error, warning;
        if (!AccessToken::load(path, loaded, error, warning)) std::abort();
        ::unlink(path);
        return loaded;
    }();
    return token;
}

void checkReply(const quellinkd::Handled& handled, uint8_t version) {
    Reply reply;
    std::string problem;
    if (!decodeReply(handled.reply.data(), handled.reply.size(), version, reply, problem)) __builtin_trap();
    if (handled.reply.size() > kMaxMessage) __builtin_trap();
    if ((reply.status == Status::Refused) != !handled.refusal.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quellinkd::Request request;
    std::string refusal;
    if (quellinkd::decodeRequest(data, size, request, refusal)) {
        if (request.count > kMaxBlockWords || request.words.size() > kMaxBlockWords) __builtin_trap();
        size_t read = 0, written = 0;
        for (const auto& item : request.items) {
            (item.write ? written : read) += item.count;
            if (item.write && item.words.size() != item.count) __builtin_trap();
        }
        if (read > kMaxBlockWords || written > kMaxBlockWords) __builtin_trap();
        if (request.name.size() > 255 || request.text.size() > kMaxText) __builtin_trap();
        size_t exchangeWords = 0;
        for (const auto& e : request.exchanges.exchanges) {
            exchangeWords += e.request.size();
            if (!e.expectedStart.empty() && e.wanted != quellink::ResponseWanted::Words) __builtin_trap();
        }
        if (exchangeWords > kMaxBlockWords || request.exchanges.timing.signalAttempts == 0) __builtin_trap();
        size_t spaceWords = 0;
        for (const auto& block : request.spaceWrites) spaceWords += block.words.size();
        if (spaceWords > kMaxBlockWords) __builtin_trap();
    } else if (refusal.empty()) {
        __builtin_trap();
    }
    // A first request, and one after a hello, with and without a token.
    for (bool asksToken : {false, true}) {
        quellinkd::ServerIdentity server{0x0123456789ABCDEFull, asksToken ? &fuzzToken() : nullptr};
        quellinkd::Session first;
        first.challenge.fill(0x5A);
        const quellinkd::Handled once = quellinkd::handleRequest(data, size, first, server);
        checkReply(once, first.version != 0 ? first.version : once.reply[0]);
        quellinkd::Session later = first;
        later.version = kProtocolVersion;
        later.accessGranted = true;
        const quellinkd::Handled again = quellinkd::handleRequest(data, size, later, server);
        checkReply(again, later.version);
    }
    quellink::testing::resetForTest();  // settings the executors left pending
    return 0;
}
