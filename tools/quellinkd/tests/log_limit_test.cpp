// The log's limit under a test clock: a flood becomes one counting line.
#include "log_limit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellinkd {
namespace {

TEST(LogLimit, PassesABurstThenCountsTheRestInOneLine) {
    int64_t now = 5000;
    std::vector<std::string> written;
    LogLimit log([&](const std::string& line) { written.push_back(line); }, 3, [&] { return now; });
    EXPECT_EQ(log.summaryDueMs(), -1);
    for (int i = 0; i < 10; ++i)
        log("line " + std::to_string(i));
    EXPECT_EQ(written, (std::vector<std::string>{"line 0", "line 1", "line 2"}));
    EXPECT_EQ(log.summaryDueMs(), 6000) << "at the end of the second";
    now = 5999;
    log.summarize();
    EXPECT_EQ(written.size(), 3u) << "not due yet";
    now = 6000;
    log.summarize();
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[3], "7 log lines left out (more than 3 lines a second)");
    EXPECT_EQ(log.summaryDueMs(), -1);
    // The counting line takes its place in the new second.
    log("a");
    log("b");
    log("c");
    EXPECT_EQ(written.size(), 6u);
    log.summarize(true);
    EXPECT_EQ(written.back(), "1 log lines left out (more than 3 lines a second)");
}

TEST(LogLimit, AQuietLogPassesEveryLine) {
    int64_t now = 0;
    std::vector<std::string> written;
    LogLimit log([&](const std::string& line) { written.push_back(line); }, 2, [&] { return now; });
    for (int i = 0; i < 6; ++i) {
        log("line");
        now += 600;
    }
    EXPECT_EQ(written.size(), 6u);
    log.summarize(true);
    EXPECT_EQ(written.size(), 6u) << "nothing left out, nothing to count";
}

}  // namespace
}  // namespace quellinkd
