// connect's progress lines and status, with and without a firmware image.
#include <gtest/gtest.h>

#include <string>

#include "vormak_fixture.h"

namespace orxvormak_test {
namespace {

// Runs connect with bad transport settings and with a firmware image that does not exist, and
// compares its progress lines and status with vormak_get_last_error(). The first argument of
// vormak() is the number of outputs asked for: with 0 a failure comes back as an error text, with
// 1 as a status number while the call itself succeeds. Both forms must print the same lines.
class Connect : public vormak_testing::FreshProcess {};

TEST_F(Connect, FailedConnectionPrintsFailureAndItsReasonAndDoesNotDownload) {
    struct Case {
        const char* transport;
        std::string reasonStart;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"NOTATRANSPORT", "Unable to connect, bad transport settings", ""},
        {"", "Unable to connect, bad transport settings", ""},
        {"SPITRANS=FOO", "Unable to connect, transport did not open: ", "FOO"},
        {"SPITRANS=LPT", "Unable to connect, transport did not open: ", "LPT"},
        {"SPITRANS=SIM SIMPER=abc", "Unable to connect, transport did not open: ", "SIMPER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transport);
        const std::vector<Value> arguments = {std::string("connect"), std::string("fw.xbv"), std::string(c.transport)};
        const CallOutcome raised = vormak(0, arguments);
        const std::string reason = vormak_get_last_error();
        EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << reason;
        // An empty reasonPart is found at position 0, so this check only bites in the cases that
        // name a part.
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
        EXPECT_EQ(raised.console, "Connecting to DUT...failure\n" + reason + "\n");
        EXPECT_EQ(raised.error, "Vormak error: " + reason);
        // A refused transport must leave no connection object behind, or the next pass would not
        // start from the same state.
        EXPECT_EQ(vormak::library().connection, nullptr);

        const CallOutcome returned = vormak(1, arguments);
        ASSERT_EQ(returned.rc, 0) << returned.error;
        EXPECT_EQ(returned.console, "Connecting to DUT...failure\n" + reason + "\n");
        EXPECT_EQ(returned.number(0), 1.0);
    }
}

TEST_F(Connect, FailedDownloadReportsItsStatusAndReason) {
    const std::string missing = std::string(BENCHKIT_BUILD_DIR) + "/no-such-image.xbv";
    const CallOutcome outcome = vormak(1, {std::string("connect"), missing});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.console, "Connecting to DUT...success\nDownloading firmware...failure\n" +
                                   std::string(vormak_get_last_error()) + "\n");
    // value_or(0) turns a missing status into 0, so an absent output fails here too.
    EXPECT_NE(outcome.number(0).value_or(0), 0.0);
    // Connecting itself succeeded, so the connection is dropped before the second connect.
    vormak(0, {std::string("disconnect")});

    const CallOutcome raised = vormak(0, {std::string("connect"), missing, std::string("SPITRANS=SIM")});
    EXPECT_EQ(raised.console, "Connecting to DUT...success\nDownloading firmware...failure\n" +
                                  std::string(vormak_get_last_error()) + "\n");
    EXPECT_EQ(raised.error.rfind("Vormak error: Firmware download failed: ", 0), 0u) << raised.error;
    EXPECT_EQ(raised.error, "Vormak error: " + std::string(vormak_get_last_error()));
}

}  // namespace
}  // namespace orxvormak_test
