// Image descriptions: a small line-based text that names what an XBV image
// holds, turned into a chunk tree for the image writer.  The format is
// documented in kDescriptionHelp (printed by `xbvtool --help`).
#pragma once

#include <string>
#include <string_view>

#include "xbvwriter/image_writer.h"

namespace xbvwriter {

extern const char* const kDescriptionHelp;

// Parses `text` into the image's top chunk.  `source` names the text in error
// messages ("fw.txt:12: ..."); relative `binary` paths are taken from
// `baseDir` (empty: the current folder).  False with a message on error.
bool parseDescription(std::string_view text, std::string_view source, const std::string& baseDir, Chunk& image,
                      std::string& error);

// Reads the description file at `path` and parses it, with binary paths
// relative to the file's own folder.
bool readDescriptionFile(const std::string& path, Chunk& image, std::string& error);

}  // namespace xbvwriter
