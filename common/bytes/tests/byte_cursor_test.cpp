/*
 * Exercises a bounds-checked reader over raw octets, each test on a small buffer of its own. A
 * read or a skip either succeeds whole or returns false with the position unchanged. Splitting off
 * a piece gives a second cursor over that piece and moves the first one past it.
 */
#include "bytes/byte_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using benchkit::ByteCursor;

TEST(ByteCursor, ReadsLittleEndianAndRefusesWhatIsNotThere) {
    const std::uint8_t bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA};
    ByteCursor cursor(bytes, sizeof bytes);
    std::uint16_t half = 0;
    std::uint32_t word = 0;
    ASSERT_TRUE(cursor.readU16(half));
    EXPECT_EQ(half, 0x1234);
    ASSERT_TRUE(cursor.readU32(word));
    EXPECT_EQ(word, 0x12345678u);
    EXPECT_FALSE(cursor.readU16(half)) << "one byte left";
    EXPECT_EQ(cursor.remaining(), 1u) << "a refused read moves nothing";
    std::uint16_t words[1];
    EXPECT_FALSE(cursor.readWords(words, 1));
    // In octets this count is SIZE_MAX + 1, which wraps to 0 in size_t, so a check that doubled
    // the count before comparing would accept it.
    EXPECT_FALSE(cursor.readWords(words, SIZE_MAX / 2 + 1)) << "a huge count does not overflow the check";
}

TEST(ByteCursor, TakeSplitsOffAtMostWhatIsLeft) {
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    ByteCursor cursor(bytes, sizeof bytes);
    ByteCursor head = cursor.take(3);
    EXPECT_EQ(head.remaining(), 3u);
    // Asking for 100 with one octet left is no failure: the result is cut to that one octet.
    ByteCursor tail = cursor.take(100);
    EXPECT_EQ(tail.remaining(), 1u);
    EXPECT_TRUE(cursor.atEnd());
}

TEST(ByteCursor, SkipMovesOnlyOverWhatIsThereAndOffsetCounts) {
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    ByteCursor cursor(bytes, sizeof bytes);
    std::uint8_t octet = 0;
    ASSERT_TRUE(cursor.readU8(octet));
    EXPECT_EQ(octet, 1);
    ASSERT_TRUE(cursor.skip(1));
    EXPECT_EQ(cursor.offset(), 2u);
    std::uint16_t half = 0;
    ASSERT_TRUE(cursor.readU16(half));
    EXPECT_EQ(half, 0x0403);
    EXPECT_EQ(cursor.offset(), 4u);
    EXPECT_FALSE(cursor.skip(2)) << "one byte left";
    EXPECT_FALSE(cursor.skip(SIZE_MAX));
    EXPECT_EQ(cursor.offset(), 4u) << "a refused skip moves nothing";
    EXPECT_TRUE(cursor.skip(1));
    EXPECT_TRUE(cursor.atEnd());
    EXPECT_FALSE(cursor.readU8(octet));
}

TEST(ByteCursor, TakeUntilSplitsLines) {
    const std::string text = "one\ntwo\r\n\nlast";
    ByteCursor cursor(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::vector<std::string> lines;
    while (!cursor.atEnd()) lines.emplace_back(cursor.takeUntil('\n').text());
    // The line feed is dropped but a carriage return stays in its line; the last line needs no
    // line feed to end it.
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two\r", "", "last"}));
    ByteCursor empty(nullptr, 0);
    EXPECT_TRUE(empty.takeUntil('\n').atEnd());
}

}  // namespace
