// Pieces of the plug-in that tests reach directly (hidden in the .so).
#ifndef NETSPAN_INTERNAL_H
#define NETSPAN_INTERNAL_H

#include <array>
#include <cstdint>

namespace netspan {

// Four numbers from an address text: each an unsigned decimal number (an
// empty or non-numeric part reads as 0) of which the low 8 bits count,
// followed by any one separator character.  False when the text runs out
// before the fourth number ("10.0.0"); a trailing separator reads the
// missing number as 0 ("10.0.0." is 10.0.0.0).
bool parseAddress(const char* text, std::array<uint8_t, 4>& bytes);
// A text with a letter in it names a host, looked up (IPv4) instead of
// read as numbers.
bool namesHost(const char* text);

// How long a command waits for its reply before it fails with 1287 (and
// closes the connection).  30 000 ms unless a test sets a short one.
inline constexpr int kDefaultReplyTimeoutMs = 30000;
void setReplyTimeoutMs(int ms);

// Back to the state at load: closed, error 1280, default variables and
// time-outs, no latest connection.
void resetForTest();

} // namespace netspan

#endif
