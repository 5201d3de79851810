// `xbvtool flash`: downloads an image so that its firmware runs, programs
// the image into the DUT's serial flash and reads it back to verify it.
#pragma once

#include <ostream>

#include "console/stop_request.h"

namespace xbvtool {

// Exit statuses of flashDevice; a run stopped on request ends with
// console::stopExitStatus of its signal.
inline constexpr int kFlashDone = 0;         // programmed and verified
inline constexpr int kFlashFailed = 1;       // a step failed, or the flash differs from the image
inline constexpr int kFlashNotVerified = 3;  // programmed, but the firmware has no flash read command

// Connects with `settings` ("SPITRANS=SIM" when empty), downloads and starts
// `image`, flashes it with progress on `out` (a redrawn bar when `terminal`,
// a line per tenth otherwise), then reads the flash back through the
// firmware, on whatever transport the settings name, and compares it with
// flashImage.bin.  The result says "verified" on `out`, or why not on `err`.
// `stop` is asked between two commands; when it asks, the run ends there and
// says on `err` what the flash holds and what to run next.
int flashDevice(const char* image, const char* settings, bool terminal, const console::StopRequest& stop,
                std::ostream& out, std::ostream& err);

}  // namespace xbvtool
