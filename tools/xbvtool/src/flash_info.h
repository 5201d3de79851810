// `xbvtool flashinfo`: prints a flash image file's header and block table
// and checks every block against the file.
#pragma once

#include <ostream>

namespace xbvtool {

// 0 when the file is a whole, sound flash image (flashimage::readImage: format
// version 1, every block of a known type and mask, a 31-bit destination in
// its memory, its words right after the previous block's, the first right
// after the table, its checksum matching) with nothing after the last block;
// 1 (with the reasons on `err`, and each block's on its line) otherwise.
int flashInfo(const char* path, std::ostream& out, std::ostream& err);

}  // namespace xbvtool
