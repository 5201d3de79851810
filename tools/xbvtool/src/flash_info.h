// `xbvtool flashinfo`: prints a flash image file's header and block table
// and checks every block against the file.
#pragma once

#include <ostream>

namespace xbvtool {

// 0 when the file is a whole flash image whose block checksums all match;
// 1 (with the reason on `err`) otherwise.
int flashInfo(const char* path, std::ostream& out, std::ostream& err);

}  // namespace xbvtool
