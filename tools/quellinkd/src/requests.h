// One request of the REMOTE transport, decoded with the bounds-checked byte
// reader and carried out on the daemon's transport (the virtual DUT, opened
// through the quell_* API).  The operations are one table (requests.cpp):
// name, the protocol version that brought it, how its fields decode and what
// it does; a new operation is a new row.
#ifndef QUELLINKD_REQUESTS_H
#define QUELLINKD_REQUESTS_H

#include "wire/access_token.h"
#include "wire/batch_requests.h"
#include "wire/remote_protocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quellinkd {

struct Handled {
    std::vector<uint8_t> reply; // the reply payload, always set
    // Empty while the connection goes on; else why the request was refused
    // (the reply says so, then the connection is closed).
    std::string refusal;
};

// What the server knows of one connection's requests.
struct Session {
    uint8_t version = 0;                      // fixed by the connection's first request
    bool accessGranted = false;               // the token's proof was accepted
    quellink::remote::Challenge challenge{};  // sent with the hello reply when the token is asked for
};

// The server's side of every session.
struct ServerIdentity {
    uint64_t instanceId = 0;
    const quellink::remote::AccessToken* token = nullptr;  // none, or empty: no token asked for
    // The newest protocol version served: ours, or older for tests that
    // need a daemon of an earlier version.
    uint8_t newestVersion = quellink::remote::kProtocolVersion;
    bool asksToken() const { return token != nullptr && !token->empty(); }
};

// A request's fields: those of its operation; the others stay as they are.
struct Request {
    struct Item {
        bool write = false;
        uint16_t address = 0;
        uint16_t count = 0;
        std::vector<uint16_t> words;  // a write's
    };
    uint8_t version = 0;
    quellink::remote::Op op = quellink::remote::Op::Hello;
    quellink::remote::HelloRequest hello;  // from version 2 on
    uint16_t address = 0;                  // read and write block
    uint16_t count = 0;                    // read block
    bool verify = false;                   // read and write block
    uint32_t space = 0, byteAddress = 0;   // write space
    std::vector<uint16_t> words;           // write block, write space
    int32_t value = 0;                     // core, processor and subsystem type
    uint8_t control = 0;                   // processor control: 0 reset and stop, 1 go, 2 stop
    uint16_t doorbell = 0, commandBuffer = 0;
    std::string name, text;   // set variable
    std::vector<Item> items;  // sequence
    quellink::CommandExchanges exchanges;                            // command exchanges
    std::vector<quellink::remote::SpaceWriteWords> spaceWrites;      // write spaces
};

// Decodes a request whole: a version this server serves, an operation of
// that version, its fields and nothing after, every count within its
// limit.  False with `refusal` saying what is wrong.  Nothing is allocated
// beyond what the bytes there can fill.
// `newestVersion`: the newest version served.
[[nodiscard]] bool decodeRequest(const uint8_t* data, size_t size, Request& request, std::string& refusal,
                                 uint8_t newestVersion = quellink::remote::kProtocolVersion);

// Decodes, admits (the connection's version, the access token) and carries
// out one request.
Handled handleRequest(const uint8_t* data, size_t size, Session& session, const ServerIdentity& server);

// A refusal in the given protocol version.
Handled refusal(std::string reason, uint8_t version);

} // namespace quellinkd

#endif
