// `xbvtool flash`: downloads an image so that its firmware runs, then
// programs the image into the DUT's serial flash.
#pragma once

#include <ostream>

namespace xbvtool {

// Connects with `settings` ("SPITRANS=SIM" when empty), downloads and starts
// `image`, flashes it with progress on `out` (a redrawn bar when `terminal`,
// plain lines otherwise) and, on the virtual DUT, compares the flash contents
// with flashImage.bin.  0 when all of it worked; 1 with the reason on `err`.
int flashDevice(const char* image, const char* settings, bool terminal, std::ostream& out, std::ostream& err);

}  // namespace xbvtool
