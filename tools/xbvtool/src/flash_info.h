// `xbvtool flashinfo`: prints a flash image file's header and block table
// and checks every block against the file.
#pragma once

#include <ostream>

namespace xbvtool {

// 0 when the file is a whole flash image: format version 1, every block of
// a known type and mask, a 31-bit destination, its words right after the
// previous block's (the first right after the table), its checksum matching,
// and nothing after the last block; 1 (with the reason on `err`) otherwise.
int flashInfo(const char* path, std::ostream& out, std::ostream& err);

}  // namespace xbvtool
