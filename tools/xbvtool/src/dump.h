// `xbvtool dump`: prints an image's chunk tree and its look-up table.
#pragma once

#include <ostream>

namespace xbvtool {

// Prints the tree of the image at `path` to `out`.  For an image the reader
// refuses, prints the reader's message to `err` and returns 1; otherwise 0.
int dumpImage(const char* path, std::ostream& out, std::ostream& err);

}  // namespace xbvtool
