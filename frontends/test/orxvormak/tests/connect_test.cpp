// connect's progress lines and status, with and without a firmware image.
#include <gtest/gtest.h>

#include <string>

#include "vormak_fixture.h"

namespace orxvormak_test {
namespace {

class Connect : public vormak_testing::FreshProcess {};

TEST_F(Connect, FailedConnectionPrintsFailureAndDoesNotDownload) {
    const std::vector<Value> arguments = {std::string("connect"), std::string("fw.xbv"), std::string("NOTATRANSPORT")};
    const CallOutcome raised = vormak(0, arguments);
    EXPECT_EQ(raised.console, "Connecting to DUT...failure\n");
    EXPECT_EQ(raised.error, "Vormak error: Unable to connect, bad transport settings");

    const CallOutcome returned = vormak(1, arguments);
    ASSERT_EQ(returned.rc, 0) << returned.error;
    EXPECT_EQ(returned.console, "Connecting to DUT...failure\n");
    EXPECT_EQ(returned.number(0), 1.0);
}

TEST_F(Connect, FailedDownloadReportsItsStatus) {
    const std::string missing = std::string(BENCHKIT_BUILD_DIR) + "/no-such-image.xbv";
    const CallOutcome outcome = vormak(1, {std::string("connect"), missing});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.console, "Connecting to DUT...success\nDownloading firmware...failure\n");
    EXPECT_NE(outcome.number(0).value_or(0), 0.0);
    vormak(0, {std::string("disconnect")});

    const CallOutcome raised = vormak(0, {std::string("connect"), missing, std::string("SPITRANS=SIM")});
    EXPECT_EQ(raised.console, "Connecting to DUT...success\nDownloading firmware...failure\n");
    EXPECT_EQ(raised.error.rfind("Vormak error: ", 0), 0u);
    EXPECT_EQ(raised.error, "Vormak error: " + std::string(vormak_get_last_error()));
}

}  // namespace
}  // namespace orxvormak_test
