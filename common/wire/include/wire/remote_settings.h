// Values of the REMOTE transport's settings and of quellinkd's options,
// read alike by the plug-in, the transport and the daemon.
#ifndef WIRE_REMOTE_SETTINGS_H
#define WIRE_REMOTE_SETTINGS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace quellink::remote {

// Seconds, whole or with a fraction ("5", "0.25"), in milliseconds; false
// unless the whole text is such a number from minMs to maxMs.
[[nodiscard]] bool parseSeconds(std::string_view text, uint32_t minMs, uint32_t maxMs, uint32_t& ms);
// "5 s", "0.25 s", "0.001 s".
std::string formatSeconds(uint32_t ms);
// A decimal TCP port from minPort to 65535.
[[nodiscard]] bool parsePort(std::string_view text, uint16_t minPort, uint16_t& port);

}  // namespace quellink::remote

#endif
