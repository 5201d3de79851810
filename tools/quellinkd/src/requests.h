// One request of the REMOTE transport, decoded with the bounds-checked byte
// reader and carried out on the daemon's transport (the virtual DUT, opened
// through the quell_* API).
#ifndef QUELLINKD_REQUESTS_H
#define QUELLINKD_REQUESTS_H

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

Handled handleRequest(const uint8_t* data, size_t size);

} // namespace quellinkd

#endif
