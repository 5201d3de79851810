/*
 * Raises real signals in the test process to check that they are noted, that the earlier handling
 * returns and that an ignored signal stays ignored. Signal handling belongs to the whole process,
 * so each test that changes it sets the default again for those that follow.
 */
#include "console/stop_request.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

int seenByEarlierHandler = 0;
extern "C" void earlierHandler(int number) {
    seenByEarlierHandler = number;
}

class SignalStopTest : public ::testing::TestWithParam<int> {};

// The test raises the signal itself: the handler notes it at once.
TEST_P(SignalStopTest, NotesTheSignalOnceThenGivesItBack) {
    const int number = GetParam();
    std::signal(number, earlierHandler);
    {
        // The inner scope ends the object's life, so the checks after it see what its destructor
        // restored.
        console::SignalStop stop;
        EXPECT_FALSE(stop.requested());
        ASSERT_EQ(std::raise(number), 0);
        EXPECT_EQ(stop.signal(), number);
        struct sigaction now {};
        sigaction(number, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "a second signal would end the program";
    }
    // Cleared first, so that only the next raise can set it.
    seenByEarlierHandler = 0;
    ASSERT_EQ(std::raise(number), 0);
    EXPECT_EQ(seenByEarlierHandler, number) << "the earlier handler is back";
    std::signal(number, SIG_DFL);
    console::SignalStop fresh;
    EXPECT_EQ(fresh.signal(), 0) << "each starts without a request";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalStopTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& row) { return console::signalName(row.param); });

TEST(SignalStopIgnored, ASignalIgnoredFromTheStartStaysIgnored) {
    std::signal(SIGTERM, SIG_IGN);
    {
        console::SignalStop stop;
        // Had the ignored signal been taken over, this raise would be noted and the next check
        // would fail.
        ASSERT_EQ(std::raise(SIGTERM), 0);
        EXPECT_FALSE(stop.requested());
    }
    // Looks again after the destructor, which must put back the ignoring it found.
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL);
}

TEST(StopExitStatus, FollowsTheShellConvention) {
    EXPECT_EQ(console::stopExitStatus(SIGINT), 130);
    EXPECT_EQ(console::stopExitStatus(SIGTERM), 143);
    EXPECT_EQ(console::signalName(SIGHUP), "signal 1");
    EXPECT_FALSE(console::NeverStop().requested());
}

}  // namespace
