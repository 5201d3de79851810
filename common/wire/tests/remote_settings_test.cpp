// Values of the link's settings: seconds and ports.
#include "wire/remote_settings.h"

#include <gtest/gtest.h>

namespace quellink::remote {
namespace {

struct SecondsCase {
    const char* name;
    const char* text;
    bool parses;
    uint32_t ms;
};

class Seconds : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(Seconds, ParseWholeTextsInRange) {
    uint32_t ms = 12345;
    ASSERT_EQ(parseSeconds(GetParam().text, 1, 600000, ms), GetParam().parses) << GetParam().text;
    EXPECT_EQ(ms, GetParam().parses ? GetParam().ms : 12345u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Seconds,
    ::testing::Values(SecondsCase{"whole", "5", true, 5000}, SecondsCase{"fraction", "0.25", true, 250},
                      SecondsCase{"one_ms", "0.001", true, 1}, SecondsCase{"rounds_half_up", "0.0015", true, 2},
                      SecondsCase{"below_minimum", "0.0004", false, 0}, SecondsCase{"maximum", "600", true, 600000},
                      SecondsCase{"above_maximum", "600.001", false, 0},
                      SecondsCase{"huge", "99999999999999999999", false, 0}, SecondsCase{"empty", "", false, 0},
                      SecondsCase{"sign", "-1", false, 0}, SecondsCase{"plus", "+1", false, 0},
                      SecondsCase{"exponent", "1e3", false, 0}, SecondsCase{"trailing_point", "5.", false, 0},
                      SecondsCase{"leading_point", ".5", false, 0}, SecondsCase{"blank", "5 ", false, 0},
                      SecondsCase{"nan", "nan", false, 0}),
    [](const ::testing::TestParamInfo<SecondsCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(Seconds, ZeroWhenTheRangeStartsThereAndFormatsBack) {
    uint32_t ms = 1;
    ASSERT_TRUE(parseSeconds("0", 0, 1000, ms));
    EXPECT_EQ(ms, 0u);
    EXPECT_EQ(formatSeconds(5000), "5 s");
    EXPECT_EQ(formatSeconds(250), "0.25 s");
    EXPECT_EQ(formatSeconds(1), "0.001 s");
    EXPECT_EQ(formatSeconds(60010), "60.01 s");
}

TEST(Ports, DecimalFromTheLowestToTheHighest) {
    uint16_t port = 7;
    EXPECT_TRUE(parsePort("10122", 1, port));
    EXPECT_EQ(port, 10122);
    EXPECT_TRUE(parsePort("65535", 1, port));
    EXPECT_EQ(port, 65535);
    EXPECT_TRUE(parsePort("0", 0, port));
    EXPECT_EQ(port, 0);
    for (const char* bad : {"0", "65536", "", "0x10", "-1", "99999999", " 1"})
        EXPECT_FALSE(parsePort(bad, 1, port)) << bad;
}

}  // namespace
}  // namespace quellink::remote
