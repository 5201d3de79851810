// Connect settings: the transport's default (no text) or SPITRANS=SIM with
// the simulated peer's items.
#pragma once

#include <optional>
#include <string>

#include "radio.h"

namespace brisel {

// Parses `settings` (nullptr or "" for the default); nullopt with the
// reason in `error` for another transport, an unknown item or a bad value.
std::optional<PeerSettings> parseConnectSettings(const char* settings, std::string& error);

}  // namespace brisel
