#include "flash_info.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace xbvtool {

namespace {

constexpr uint32_t kMagic = 0x5A523031;
constexpr size_t kHeaderOctets = 8;
constexpr size_t kEntryOctets = 16;

uint16_t field16(const std::vector<uint8_t>& file, size_t at) {
    return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}

// Two 16-bit words, bits 31-16 first.
uint32_t field32(const std::vector<uint8_t>& file, size_t at) {
    return uint32_t{field16(file, at)} << 16 | field16(file, at + 2);
}

std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

}  // namespace

int flashInfo(const char* path, std::ostream& out, std::ostream& err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << "xbvtool: cannot open flash image " << path << '\n';
        return 1;
    }
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        err << "xbvtool: cannot read flash image " << path << '\n';
        return 1;
    }
    out << path << ": " << file.size() << " octets\n";
    if (file.empty()) {
        out << "empty: an image without download blocks\n";
        return 0;
    }
    if (file.size() < kHeaderOctets) {
        err << "xbvtool: " << path << ": " << file.size() << " octets is shorter than the 8-octet header\n";
        return 1;
    }
    const uint32_t magic = field32(file, 0);
    const uint16_t blocks = field16(file, 6);
    out << "magic " << hex(magic, 8) << ", format version " << field16(file, 4) << ", " << blocks << " blocks\n";
    if (magic != kMagic) {
        err << "xbvtool: " << path << ": magic " << hex(magic, 8) << " is not " << hex(kMagic, 8) << " (\"ZR01\")\n";
        return 1;
    }
    if (file.size() < kHeaderOctets + kEntryOctets * blocks) {
        err << "xbvtool: " << path << ": the table of " << blocks << " blocks runs past the file's end\n";
        return 1;
    }
    int status = 0;
    for (size_t i = 0; i < blocks; ++i) {
        const size_t entry = kHeaderOctets + kEntryOctets * i;
        const uint32_t offset = field32(file, entry + 2);
        const uint32_t destination = field32(file, entry + 6);
        const uint32_t words = field32(file, entry + 10);
        const uint16_t checksum = field16(file, entry + 14);
        out << "block " << i << ": type " << unsigned{file[entry + 1]} << ", mask " << unsigned{file[entry]}
            << ", offset " << offset << ", destination " << hex(destination, 6) << ", " << words << " words, checksum "
            << hex(checksum, 4);
        if (uint64_t{offset} + 2 * uint64_t{words} > file.size()) {
            out << " BAD: words run past the file's end\n";
            status = 1;
            continue;
        }
        uint16_t sum = 0;
        for (uint32_t w = 0; w < words; ++w) sum = static_cast<uint16_t>(sum + field16(file, offset + 2 * size_t{w}));
        if (sum == checksum) {
            out << " ok\n";
        } else {
            out << " BAD: words sum to " << hex(sum, 4) << '\n';
            status = 1;
        }
    }
    if (status != 0) err << "xbvtool: " << path << ": some blocks do not match their table entries\n";
    return status;
}

}  // namespace xbvtool
