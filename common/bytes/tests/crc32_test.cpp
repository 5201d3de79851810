/*
 * Compares the CRC-32 table and the functions built on it with a bitwise calculation and with
 * known check values. Octets, 16-bit words and input fed in steps must agree on the same data.
 */
#include "bytes/crc32.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

// One table entry computed bit by bit, independently of the table's code.
std::uint32_t referenceEntry(std::uint32_t n) {
    std::uint32_t c = n;
    // The negated low bit is either all ones or zero, so the polynomial is mixed in only when a 1
    // is shifted out. For n = 1 the first step gives 0xEDB88320 and the other seven work on that.
    for (int k = 0; k < 8; ++k)
        c = (c >> 1) ^ ((0u - (c & 1u)) & 0xEDB88320u);
    return c;
}

std::vector<std::uint8_t> octetsOf(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Crc32, TableMatchesTheBitwiseDefinitionAndPublishedEntries) {
    for (std::uint32_t n = 0; n < 256; ++n)
        EXPECT_EQ(benchkit::kCrc32Table[n], referenceEntry(n)) << "entry " << n;
    EXPECT_EQ(benchkit::kCrc32Table[1], 0x77073096u);
    EXPECT_EQ(benchkit::kCrc32Table[255], 0x2D02EF8Du);
}

TEST(Crc32, CheckValuesOfOctetsAndOfWords) {
    struct Case {
        std::string_view text;
        std::uint32_t crc;
    };
    const Case cases[] = {{"", 0x00000000u}, {"123456789", 0xCBF43926u}, {"12345678", 0x9AE0DAAFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(benchkit::crc32(octetsOf(c.text)), c.crc);
    }
    // Words are taken low octet first: "12345678" again.
    EXPECT_EQ(benchkit::crc32OfWords(std::vector<std::uint16_t>{0x3231, 0x3433, 0x3635, 0x3837}), 0x9AE0DAAFu);
    // No words at all is valid input and gives 0.
    EXPECT_EQ(benchkit::crc32OfWords(std::vector<std::uint16_t>{}), 0u);
    // Fed in steps, the same as in one go.
    benchkit::Crc32 steps;
    steps.add(octetsOf("1234")).add(octetsOf("56789"));
    EXPECT_EQ(steps.value(), 0xCBF43926u);
    // A wrong value here stops the build instead of failing a test run.
    static_assert(benchkit::crc32(std::array<std::uint8_t, 1>{0x00}) == 0xD202EF8Du, "computable at build time");
}

}  // namespace
