/*
 * Reads a whole flash image into memory, prints its header and one line for each block, and
 * compares each block with the file. Faults that make the rest unreadable, such as a wrong magic
 * or a cut table, end the run at once. Faults inside a block are added to its line and the walk
 * goes on, so one run shows as many as it can. The running offset expectedOffset ties the blocks
 * together: each must start where the previous one ended.
 */
#include "flash_info.h"

#include "bytes/file_bytes.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace xbvtool {

namespace {

constexpr uint32_t kMagic = 0x5A523031;
constexpr size_t kHeaderOctets = 8;
constexpr size_t kEntryOctets = 16;
// An image never outgrows the flash: 32 sectors of 64 KiB.
constexpr size_t kLargestImage = size_t{32} << 16;
constexpr uint16_t kFormatVersion = 1;
constexpr uint32_t kLargestDestination = 0x7FFFFFFF;  // destinations hold 31 bits

// Low octet first. The caller must have checked that at + 1 lies inside the file, as nothing is
// checked here.
uint16_t field16(const std::vector<uint8_t>& file, size_t at) {
    return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}

// Two 16-bit words, bits 31-16 first.
uint32_t field32(const std::vector<uint8_t>& file, size_t at) {
    // The octets 52 5A 31 30 give the words 0x5A52 and 0x3031, and so 0x5A523031, which is kMagic.
    return uint32_t{field16(file, at)} << 16 | field16(file, at + 2);
}

// Block types and memory masks that go together: program memory (type 7) of
// either processor, data memory (type 13) of either processor.
bool knownMemory(uint8_t type, uint8_t mask) {
    return (type == 7 && (mask == 1 || mask == 4)) || (type == 13 && (mask == 2 || mask == 8));
}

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
    if (file.size() < kHeaderOctets) {
        err << "xbvtool: " << path << ": " << file.size() << " octets is shorter than the 8-octet header\n";
        return 1;
    }
    const uint32_t magic = field32(file, 0);
    const uint16_t blocks = field16(file, 6);
    // Printed ahead of the checks, so that a refused file still shows what its header holds.
    out << "magic " << hex(magic, 8) << ", format version " << field16(file, 4) << ", " << blocks << " blocks\n";
    if (magic != kMagic) {
        err << "xbvtool: " << path << ": magic " << hex(magic, 8) << " is not " << hex(kMagic, 8) << " (\"ZR01\")\n";
        return 1;
    }
    // From here on the loop can read each table entry without checking its bounds.
    if (file.size() < kHeaderOctets + kEntryOctets * blocks) {
        err << "xbvtool: " << path << ": the table of " << blocks << " blocks runs past the file's end\n";
        return 1;
    }
    int status = 0;
    const uint16_t version = field16(file, 4);
    if (version != kFormatVersion) {
        err << "xbvtool: " << path << ": format version " << version << " is not " << kFormatVersion << '\n';
        status = 1;
    }
    // The blocks' words follow the table back to back, in table order.
    uint64_t expectedOffset = kHeaderOctets + kEntryOctets * blocks;
    for (size_t i = 0; i < blocks; ++i) {
        const size_t entry = kHeaderOctets + kEntryOctets * i;
        const uint8_t mask = file[entry];
        const uint8_t type = file[entry + 1];
        const uint32_t offset = field32(file, entry + 2);
        const uint32_t destination = field32(file, entry + 6);
        const uint32_t words = field32(file, entry + 10);
        const uint16_t checksum = field16(file, entry + 14);
        // unsigned{} makes the stream print numbers; a uint8_t would come out as a character.
        out << "block " << i << ": type " << unsigned{type} << ", mask " << unsigned{mask} << ", offset " << offset
            << ", destination " << hex(destination, 6) << ", " << words << " words, checksum " << hex(checksum, 4);
        std::string problems;
        if (!knownMemory(type, mask))
            problems += " BAD: type " + std::to_string(type) + " with mask " + std::to_string(mask) +
                        " is no memory of the chip (7 with mask 1 or 4, 13 with mask 2 or 8)";
        if (destination > kLargestDestination) problems += " BAD: the destination exceeds 31 bits";
        // With 2 blocks the first words belong at 8 + 2 * 16 = 40; if that block has 10 words, the
        // second belongs at 60.
        if (offset != expectedOffset)
            problems += " BAD: the words start at offset " + std::to_string(offset) + ", not " +
                        std::to_string(expectedOffset) + " where the previous block ends";
        // Counts on from the stated offset, not the expected one, so a single misplaced block is
        // not reported again for its successors. 64 bits hold the sum for any two 32-bit fields.
        expectedOffset = uint64_t{offset} + 2 * uint64_t{words};
        // Must come before the checksum loop, which reads up to this offset without further
        // checks.
        if (expectedOffset > file.size()) {
            out << problems << " BAD: words run past the file's end\n";
            status = 1;
            continue;
        }
        uint16_t sum = 0;
        // The sum is kept modulo 65536: 0xFFFF and 0x0002 add up to 0x0001.
        for (uint32_t w = 0; w < words; ++w) sum = static_cast<uint16_t>(sum + field16(file, offset + 2 * size_t{w}));
        if (sum != checksum) problems += " BAD: words sum to " + hex(sum, 4);
        out << (problems.empty() ? " ok" : problems) << '\n';
        if (!problems.empty()) status = 1;
    }
    // After a last block that runs past the end, expectedOffset exceeds the size and this stays
    // quiet.
    if (expectedOffset < file.size()) {
        err << "xbvtool: " << path << ": " << (file.size() - expectedOffset)
            << " octets follow the last block's words\n";
        status = 1;
    }
    if (status != 0) err << "xbvtool: " << path << ": the image is damaged\n";
    return status;
}

}  // namespace xbvtool
