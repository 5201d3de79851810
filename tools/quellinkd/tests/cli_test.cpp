// quellinkd's command line: every argument error names the argument and
// what is accepted.
#include "cli.h"

#include <gtest/gtest.h>

namespace quellinkd {
namespace {

// One row of the table: the arguments to parse, the outcome expected and a piece of the message.
// The arguments leave out the program name, so an empty list stands for a start without options
// and must parse as Run.
struct CliCase {
    const char* name;
    std::vector<std::string> args;
    Parsed parsed;
    const char* message; // part of the message ("" none)
};

// Holds no state of its own; it only ties the row type to the parameterized test below.
class QuellinkdCli : public ::testing::TestWithParam<CliCase> {};

// Each row parses into a fresh configuration, so nothing set by one row can hide a failure in
// another. Only the outcome and the message are judged here; the stored values are checked in
// ReachTheConfiguration.
TEST_P(QuellinkdCli, ParsesOrRefusesWithAClearMessage) {
    ServerConfig config;
    std::string message;
    EXPECT_EQ(parseArguments(GetParam().args, config, message), GetParam().parsed) << message;
    // An empty expectation is strict: the message must be empty too, so a Run row with "" also
    // proves that no warning was given. A Run row with a text, such as other_listen_warns, checks
    // that a warning can come with a successful parse.
    if (*GetParam().message == '\0') {
        EXPECT_EQ(message, "");
    } else {
        // A substring is enough, so a row can quote just the part that matters and leave the rest
        // of the wording free.
        EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    }
}

// Several rows sit right at a limit: 65536 is one more than a 16-bit port can hold, 1000000
// microseconds pass while 1000001 do not, and 0.0001 s lies below the 0.001 s minimum. "nan" has a
// row because comparisons with NaN are false, so a plain below-or-above check would let it
// through. The names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, QuellinkdCli,
    ::testing::Values(
        CliCase{"defaults", {}, Parsed::Run, ""}, CliCase{"help", {"--help"}, Parsed::Help, "usage: quellinkd"},
        CliCase{"loopback_listen_no_warning", {"--listen", "127.0.0.5", "--port", "2000"}, Parsed::Run, ""},
        CliCase{"other_listen_warns",
                {"--listen", "0.0.0.0"},
                Parsed::Run,
                "anyone who can reach this port controls the DUT"},
        CliCase{"bad_listen", {"--listen", "localhost"}, Parsed::Error, "--listen 'localhost' is not an IPv4 address"},
        CliCase{"port_zero_any_free_one", {"--port", "0"}, Parsed::Run, ""},
        CliCase{"port_too_big",
                {"--port", "65536"},
                Parsed::Error,
                "--port '65536' is not a port from 1 to 65535 (or 0: any free port)"},
        CliCase{"port_not_a_number", {"--port", "0x10"}, Parsed::Error, "is not a port from 1 to 65535"},
        CliCase{"port_missing", {"--port"}, Parsed::Error, "--port needs a value"},
        CliCase{"allow_network", {"--allow", "127.0.0.0/8", "--allow", "127.0.0.9"}, Parsed::Run, ""},
        CliCase{"allow_bits_too_big", {"--allow", "127.0.0.0/33"}, Parsed::Error, "BITS 0 to 32"},
        CliCase{"allow_not_address", {"--allow", "x/8"}, Parsed::Error, "--allow 'x/8'"},
        CliCase{"idle_nan", {"--idle-timeout", "nan"}, Parsed::Error, "from 0.001 to 86400"},
        CliCase{"idle_negative", {"--idle-timeout", "-1"}, Parsed::Error, "from 0.001 to 86400"},
        CliCase{"idle_fraction", {"--idle-timeout", "0.25"}, Parsed::Run, ""},
        CliCase{"idle_below_a_millisecond", {"--idle-timeout", "0.0001"}, Parsed::Error, "from 0.001 to 86400"},
        CliCase{"token_file", {"--token-file", "/etc/quellinkd/token"}, Parsed::Run, ""},
        CliCase{"token_file_empty", {"--token-file", ""}, Parsed::Error, "--token-file needs the name of a file"},
        CliCase{"token_file_missing", {"--token-file"}, Parsed::Error, "--token-file needs a value"},
        CliCase{"reply_delay_of_a_second", {"--reply-delay-us", "1000000"}, Parsed::Run, ""},
        CliCase{"reply_delay_too_long",
                {"--reply-delay-us", "1000001"},
                Parsed::Error,
                "--reply-delay-us '1000001' is not a number of microseconds from 0 to 1000000"},
        CliCase{"reply_delay_in_seconds", {"--reply-delay-us", "0.5"}, Parsed::Error, "microseconds from 0 to"},
        CliCase{"store_files", {"--flash-file", "b1/flash.bin", "--eeprom-file", "b1/eeprom.bin"}, Parsed::Run, ""},
        CliCase{"flash_file_empty",
                {"--flash-file", ""},
                Parsed::Error,
                "--flash-file needs the name of a file that keeps the serial flash"},
        CliCase{"eeprom_file_empty",
                {"--eeprom-file", ""},
                Parsed::Error,
                "--eeprom-file needs the name of a file that keeps the EEPROM"},
        CliCase{"eeprom_file_missing", {"--eeprom-file"}, Parsed::Error, "--eeprom-file needs a value"},
        CliCase{"one_file_for_both_stores",
                {"--flash-file", "store.bin", "--eeprom-file", "store.bin"},
                Parsed::Error,
                "--flash-file and --eeprom-file both name 'store.bin': each store needs a file of its own"},
        CliCase{"unknown", {"--verbose"}, Parsed::Error, "unknown argument '--verbose'"}),
    [](const ::testing::TestParamInfo<CliCase>& caseInfo) { return std::string(caseInfo.param.name); });

// The table shows that arguments are accepted; this test shows that each value lands in its own
// field, in the unit and byte order the server expects.
TEST(QuellinkdCliValues, ReachTheConfiguration) {
    ServerConfig config;
    std::string message;
    // Stops here on failure, since the fields checked below would mean nothing after a refused
    // command line.
    ASSERT_EQ(parseArguments({"--listen", "127.0.0.5", "--port", "2000", "--allow", "127.0.0.0/8", "--idle-timeout",
                              "0.25", "--token-file", "Tokens/Bench-3", "--reply-delay-us", "200", "--flash-file",
                              "Bench-3/Flash.BIN", "--eeprom-file", "Bench-3/Eeprom.bin"},
                             config, message),
              Parsed::Run);
    // Host byte order: 127 is 0x7F in the top byte and the final 5 is the lowest byte.
    EXPECT_EQ(config.listenAddress, 0x7F000005u);
    EXPECT_EQ(config.port, 2000);
    // Must be an ASSERT: the next lines index the first entry, which an empty list does not have.
    ASSERT_EQ(config.allow.size(), 1u);
    EXPECT_TRUE(config.allow[0].contains(0x7F0A0B0Cu));
    EXPECT_FALSE(config.allow[0].contains(0x0A000001u));
    // The argument is in seconds and the field in milliseconds: 0.25 becomes 250.
    EXPECT_EQ(config.idleTimeoutMs, 250);
    EXPECT_EQ(config.tokenFile, "Tokens/Bench-3") << "a file name keeps its case";
    EXPECT_EQ(config.replyDelayUs, 200u);
    EXPECT_EQ(config.flashFile, "Bench-3/Flash.BIN");
    EXPECT_EQ(config.eepromFile, "Bench-3/Eeprom.bin");
}

// Guards the parts of the help a user depends on, including the SPIREMOTE settings, which belong
// to the client and not to this command line.
TEST(QuellinkdHelp, SaysHowClientsReachAnotherPort) {
    const std::string help = helpText();
    EXPECT_NE(help.find("SPIREMOTEPORT=N"), std::string::npos) << help;
    EXPECT_NE(help.find("--token-file FILE"), std::string::npos) << help;
    EXPECT_NE(help.find("SPIREMOTEWAIT"), std::string::npos) << help;
    // The run of spaces is part of the text searched for, so moving the column of descriptions in
    // the help breaks this check and the one for --flash-file.
    EXPECT_NE(help.find("--reply-delay-us N       a measuring aid"), std::string::npos) << help;
    EXPECT_NE(help.find("--flash-file FILE        keep the DUT's serial flash"), std::string::npos) << help;
    EXPECT_NE(help.find("--eeprom-file FILE"), std::string::npos) << help;
}

} // namespace
} // namespace quellinkd
