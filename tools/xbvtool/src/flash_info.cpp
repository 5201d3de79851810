#include "flash_info.h"

#include "bytes/file_bytes.h"
#include "flashimage/flash_image.h"
#include "vormak/xbv.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace xbvtool {

namespace {

namespace flashimage = benchkit::flashimage;

// An image never outgrows the flash: 32 sectors of 64 KiB.
constexpr size_t kLargestImage = size_t{32} << 16;

std::string hex(uint32_t value, int digits) {
    char text[16];
    // digits is a minimum width: larger values print in full. Eight digits, the prefix and the
    // final zero take 11 of the 16 characters.
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

}  // namespace

int flashInfo(const char* path, std::ostream& out, std::ostream& err) {
    std::vector<uint8_t> file;
    std::string error;
    bool larger = false;
    if (!benchkit::readFileBytes(path, file, error, kLargestImage, &larger)) {
        err << "xbvtool: flashinfo: " << error << '\n';
        return 1;
    }
    if (larger) {
        err << "xbvtool: " << path << " is larger than the " << kLargestImage
            << "-octet flash (32 sectors of 64 KiB): not a flash image\n";
        return 1;
    }
    out << path << ": " << file.size() << " octets\n";
    if (file.empty()) {
        out << "empty: an image without download blocks\n";
        return 0;
    }
    const flashimage::Image image = flashimage::readImage(file);
    // Without the magic the other header fields are bytes of another file.
    if (image.hasHeader() && image.magic == flashimage::kMagic)
        out << "magic " << hex(image.magic, 8) << ", format version " << image.version << ", " << image.blockCount
            << " blocks\n";
    if (!image.unreadable.empty()) {
        err << "xbvtool: " << path << ": not a flash image: " << image.unreadable << '\n';
        if (vormak::XbvFile(file.data(), file.size(), path).status() == vormak::kXbvOk)
            err << "xbvtool: " << path << " is an XBV firmware image: 'xbvtool dump' shows it, 'xbvtool flash' "
                << "programs it and writes its flash image\n";
        return 1;
    }
    for (const std::string& problem : image.problems)
        err << "xbvtool: " << path << ": " << problem << '\n';
    for (size_t i = 0; i < image.blocks.size(); ++i) {
        const flashimage::Block& block = image.blocks[i];
        const flashimage::Entry& entry = block.entry;
        out << "block " << i << ": type " << unsigned{entry.type} << ", mask " << unsigned{entry.mask} << ", offset "
            << entry.offset << ", destination " << hex(entry.destination, 6) << ", " << entry.words
            << " words, checksum " << hex(entry.checksum, 4);
        if (block.problems.empty()) out << " ok";
        for (const std::string& problem : block.problems)
            out << " BAD: " << problem;
        out << '\n';
    }
    if (image.trailingOctets() != 0)
        err << "xbvtool: " << path << ": " << image.trailingOctets()
            << " octets follow the last block's words (from octet " << image.end << ")\n";
    if (image.sound() && image.trailingOctets() == 0) return 0;
    err << "xbvtool: " << path << ": the image is damaged\n";
    return 1;
}

}  // namespace xbvtool
