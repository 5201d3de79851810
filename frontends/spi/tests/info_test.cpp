// LISTDEVICES, TOLVARTOPORT, STATE, VERSION and HELP, printed and returned.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "buslink_fixture.h"

namespace orxbuslink_test {
namespace {

// Runs the informational commands through buslink, whose first argument is the number of results
// requested: with 0 the tests compare console text, with 1 the returned array, and errors arrive
// as text beside a return code. Adapters come either from declare, which registers them on the
// virtual DUT, or from the QUELLINK_SIM_ADAPTERS environment variable, which a test has to clear
// again because it belongs to the whole process. The help tests compare the printed topics with
// the structures the commands really return.
void declare(const char* kind, uint32_t port, const char* name) { vdut::dut().declareAdapter({kind, port, name}); }

TEST_F(Buslink, ListDevicesWithoutAdapters) {
    EXPECT_EQ(buslink(0, {std::string("LISTDEVICES")}).console, "No devices attached!\n");

    const Outcome listed = buslink(1, {std::string("LISTDEVICES")});
    ASSERT_EQ(listed.rc, 0) << listed.error;
    const ovaArray* list = listed.result();
    // One element per transport kind, present even with no adapter attached. Scripts can therefore
    // index by kind, as the next test does with 1 for USB and 5 for DSPEMU.
    ASSERT_EQ(ovaGetNumberOfElements(list), 6u);
    ASSERT_EQ(ovaGetNumberOfFields(list), 3);
    EXPECT_STREQ(ovaGetFieldNameByNumber(list, 0), "trans");
    EXPECT_STREQ(ovaGetFieldNameByNumber(list, 1), "numDevices");
    EXPECT_STREQ(ovaGetFieldNameByNumber(list, 2), "devices");
    const char* kinds[] = {"LPT", "USB", "PCI", "SDIO", "REMOTE", "DSPEMU"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(text(ovaGetField(list, i, "trans")), kinds[i]);
        EXPECT_EQ(ovaGetScalar(ovaGetField(list, i, "numDevices")), 0.0);
        const ovaArray* devices = ovaGetField(list, i, "devices");
        // An empty device list may be a missing field value or an array without elements. The null
        // test has to come first, because only an existing array can be counted.
        EXPECT_TRUE(devices == nullptr || ovaGetNumberOfElements(devices) == 0);
    }
}

TEST_F(Buslink, ListDevicesWithAdapters) {
    declare("USB", 3, "Tolvar 1234");
    declare("USB", 7, "Tolvar 99");
    declare("DSPEMU", 1, "emu");
    // Unlike the returned structure, the printed listing leaves out kinds without adapters: LPT,
    // PCI, SDIO and REMOTE get no heading here.
    EXPECT_EQ(buslink(0, {std::string("LISTDEVICES")}).console,
              "Transport USB:\n  Port:   3, Tolvar 1234\n  Port:   7, Tolvar 99\n"
              "Transport DSPEMU:\n  Port:   1, emu\n");

    // The lower-case spelling also shows that command words are matched without regard to case.
    const Outcome listed = buslink(1, {std::string("listdevices")});
    ASSERT_EQ(listed.rc, 0) << listed.error;
    const ovaArray* usb = ovaGetField(listed.result(), 1, "devices");
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(ovaGetScalar(ovaGetField(listed.result(), 1, "numDevices")), 2.0);
    // Fatal on purpose: the checks below read elements 0 and 1, which follow the order of the
    // declare calls, port 3 and then port 7.
    ASSERT_EQ(ovaGetNumberOfElements(usb), 2u);
    EXPECT_EQ(ovaGetScalar(ovaGetField(usb, 1, "port")), 7.0);
    EXPECT_EQ(text(ovaGetField(usb, 0, "name")), "Tolvar 1234");
    EXPECT_EQ(ovaGetScalar(ovaGetField(listed.result(), 5, "numDevices")), 1.0);
}

// A malformed adapter setting lists nothing of its kind, as before, but no
// longer silently.
TEST_F(Buslink, AdapterSettingThatCannotBeReadIsWarnedAbout) {
    ::setenv("QUELLINK_SIM_ADAPTERS", "LPT:x", 1);
    // The outcome keeps the texts, so the variable is needed for this one call only. It is cleared
    // before the fatal check below, which could otherwise leave the test early and pass the
    // malformed setting on to later tests.
    const Outcome listed = buslink(0, {std::string("LISTDEVICES")});
    ::unsetenv("QUELLINK_SIM_ADAPTERS");
    // The unreadable setting is a warning, not an error: the return code stays 0 and the listing
    // still runs to its normal end.
    ASSERT_EQ(listed.rc, 0) << listed.error;
    EXPECT_NE(listed.console.find("Warning: orxbuslink: adapters of kind LPT could not be listed: "), std::string::npos)
        << listed.console;
    EXPECT_NE(listed.console.find("KIND:PORT"), std::string::npos) << "the text shows the format: " << listed.console;
    EXPECT_NE(listed.console.find("No devices attached!\n"), std::string::npos) << listed.console;
}

TEST_F(Buslink, TolvarToPort) {
    // With no adapter the outcome depends on the results requested: none raises an error, while
    // one returns NaN so that a script can test for it.
    EXPECT_EQ(buslink(0, {std::string("TOLVARTOPORT"), std::string("1234")}).error, "There are no tolvars attached.\n");
    // NaN is unequal to itself, hence isnan instead of an equality check. at(0) throws if no
    // number came back, so a missing result cannot pass.
    EXPECT_TRUE(std::isnan(buslink(1, {std::string("TOLVARTOPORT"), std::string("1234")}).numbers().at(0)));
    EXPECT_EQ(buslink(0, {std::string("TOLVARTOPORT")}).error,
              "TOLVARTOPORT needs the Tolvar ID as its second argument, e.g. orxbuslink('TOLVARTOPORT', '1234')");

    declare("USB", 3, "Tolvar 51234");
    declare("USB", 5, "Tolvar 1234");
    // 1234.9 is cut to 1234, not rounded to 1235. The ID is then searched for inside the adapter
    // names, and "Tolvar 51234", declared first, already contains it, so the answer is port 3 and
    // not 5.
    EXPECT_EQ(buslink(0, {std::string("TOLVARTOPORT"), 1234.9}).console, "Tolvar, ID: 1234, is on port: 3\n");
    // The full name is not contained in "Tolvar 51234", so this text reaches the second adapter.
    EXPECT_EQ(buslink(1, {std::string("tolvartoport"), std::string("Tolvar 1234")}).numbers(),
              std::vector<double>{5});
    // Names are compared with case, unlike command words: "tolvar" does not match "Tolvar 1234".
    EXPECT_EQ(buslink(0, {std::string("TOLVARTOPORT"), std::string("tolvar")}).console,
              "Unable to find matching Tolvar ID.\n");
    EXPECT_TRUE(std::isnan(buslink(1, {std::string("TOLVARTOPORT"), std::string("777")}).numbers().at(0)));
    EXPECT_NE(buslink(0, {std::string("TOLVARTOPORT"), kNaN}).rc, 0);
    // IDs that would match the wrong adapter: "" is in every name, [] read as
    // 0, a row by its first element.
    EXPECT_EQ(buslink(1, {std::string("TOLVARTOPORT"), std::string("")}).error,
              "TOLVARTOPORT: the Tolvar ID is empty; give it as text or a number, e.g. '1234'");
    // An empty row, a row of two and a structure are each refused before any search. Taken by its
    // first element, the row of two would have found 51234 on port 3.
    for (const Value& id : {Value{Row{}}, Value{Row{51234, 1234}}, Value{OrderedFields{{"id", textField("1234")}}}})
        EXPECT_EQ(buslink(1, {std::string("TOLVARTOPORT"), id}).error,
                  "TOLVARTOPORT: the Tolvar ID must be text or one number, e.g. '1234' or 1234");
}

TEST_F(Buslink, StateClosedAndOpen) {
    EXPECT_EQ(buslink(0, {std::string("STATE")}).console, "\n   Not Connected\n\n");
    const std::vector<std::string> names{"SPITRANS", "SPIPORT", "SPI_DELAY", "SPICMDBITS", "SPIMUL"};
    // Collects the names by field number, so comparing the vectors checks their order as well as
    // their spelling.
    const auto fieldNames = [](const ovaArray* a) {
        std::vector<std::string> found;
        for (int k = 0; k < ovaGetNumberOfFields(a); ++k) found.emplace_back(ovaGetFieldNameByNumber(a, k));
        return found;
    };
    const Outcome closed = buslink(1, {std::string("STATE")});
    ASSERT_EQ(closed.rc, 0) << closed.error;
    // While closed, STATE returns a structure array with no elements that still carries the field
    // names, so a script can test for emptiness without an error.
    EXPECT_EQ(ovaGetNumberOfElements(closed.result()), 0u);
    EXPECT_EQ(fieldNames(closed.result()), names);

    ASSERT_EQ(buslink(0, {std::string("OPEN"), std::string("SPITRANS=SIM"), std::string("SPIPORT=2")}).rc, 0);
    // Values are right-aligned to a common column. The three settings OPEN was not given are
    // listed too, with blanks in place of a value.
    EXPECT_EQ(buslink(0, {std::string("STATE")}).console,
              "ORXBUSLINK state:\n"
              "  SPITRANS                              SIM\n"
              "  SPIPORT                                 2\n"
              "  SPI_DELAY                                \n"
              "  SPICMDBITS                               \n"
              "  SPIMUL                                   \n");
    const Outcome open = buslink(1, {std::string("STATE")});
    EXPECT_EQ(fieldNames(open.result()), names);
    // The port comes back as text, the way it was written in the OPEN argument, not as a number.
    EXPECT_EQ(text(ovaGetField(open.result(), 0, "SPIPORT")), "2");
}

TEST_F(Buslink, VersionTexts) {
    const Outcome printed = buslink(0, {std::string("VERSION")});
    EXPECT_EQ(printed.console,
              "Product Name: orxbuslink, SPI debug access for Orvana (bench toolkit)\n"
              "Legal Copyright: Copyright (c) the bench toolkit developers\n"
              "Product Version: 7.4.1.15\n"
              "Special Build: \n");
    const Outcome returned = buslink(1, {std::string("version")});
    ASSERT_EQ(returned.rc, 0) << returned.error;
    ASSERT_EQ(ovaGetNumberOfFields(returned.result()), 4);
    EXPECT_STREQ(ovaGetFieldNameByNumber(returned.result(), 3), "SpecialBuild");
    EXPECT_EQ(text(ovaGetField(returned.result(), 0, "ProductVersion")), "7.4.1.15");
}

TEST_F(Buslink, HelpText) {
    const std::string help = buslink(0, {std::string("HELP")}).console;
    // rfind with position 0 can match only at the very start, so a result of 0 means the help
    // begins with this line.
    EXPECT_EQ(help.rfind(" ORXBUSLINK exposes the SPI debug interface to Orvana.\n", 0), 0u);
    EXPECT_NE(help.find("                             where <subsystem> is one of [bt,wlan,audio,nfc,curator,hostio]\n"
                        "        VERBOSE <on|off>   - When On, outputs messages for successful operations (default is Off)\n"
                        "        HELP               - display this message.\n\n"),
              std::string::npos);
    const std::string end = "    required they will return a Orvana array of values.\n";
    EXPECT_EQ(help.substr(help.size() - end.size()), end);
    // The line count catches a line added or lost between the passages compared above.
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 55);
    // The packed word's bytes from the least significant, as it is read.
    EXPECT_NE(help.find("                    Byte 0      Byte 1     Byte 2          Byte 3\n"
                        "        word 1:   [ SPIMUL | SPICMDBITS | SPIPORT  |   SPI_DELAY   ]\n"),
              std::string::npos);
}

// HELP with a command word gives that command's details; the structures the
// informational commands return are described with their real field names.
TEST_F(Buslink, HelpTopicForEveryCommandWord) {
    // topic is what the script types, in mixed case and in the short form "listdevice"; keyword is
    // the heading expected in the answer.
    const struct {
        const char* topic;
        const char* keyword;
        const char* returning;  // the command returning a structure, or nullptr
    } cases[] = {
        {"reset", "RESET", nullptr},          {"close", "RESET", nullptr},  // one help for both
        {"listdevice", "LISTDEVICES", "LISTDEVICES"}, {"State", "STATE", "STATE"},
        {"HELP", "HELP", nullptr},            {"tolvartoport", "TOLVARTOPORT", nullptr},
        {"version", "VERSION", "VERSION"},    {"verbose", "VERBOSE", nullptr},
        {"open", "OPEN", nullptr},            {"setvar", "SETVAR", nullptr},
        {"subsys", "SUBSYS", nullptr},        {"access", "ACCESS", nullptr},
    };
    // quell_open reports success with a non-zero value, the reverse of the return codes checked
    // elsewhere in this test.
    ASSERT_NE(quell_open(nullptr, -1, -1), 0);  // STATE returns its fields while open
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        const Outcome help = buslink(0, {std::string("HELP"), std::string(c.topic)});
        ASSERT_EQ(help.rc, 0) << help.error;
        const std::string& text = help.console;
        // "close" shares its help with RESET but is headed by the word that was asked for, and the
        // usage line shows both spellings.
        if (std::string(c.topic) == "close") {
            EXPECT_EQ(text.rfind("\n    CLOSE\n\n    Usage:\n      orxbuslink('CLOSE'), orxbuslink('RESET')\n", 0), 0u);
        } else {
            EXPECT_EQ(text.rfind("\n    " + std::string(c.keyword) + "\n\n    Usage:\n      ", 0), 0u) << text;
        }
        EXPECT_NE(text.find("\n    Example:\n      "), std::string::npos) << text;
        if (c.returning == nullptr) continue;
        const Outcome returned = buslink(1, {std::string(c.returning)});
        ASSERT_EQ(returned.rc, 0) << returned.error;
        std::string names;
        // Joins the names from the live structure, for VERSION ending in "SpecialBuild", so a
        // field renamed in the code but not in the help fails here.
        for (int k = 0; k < ovaGetNumberOfFields(returned.result()); ++k)
            names += std::string(k == 0 ? "" : ", ") + ovaGetFieldNameByNumber(returned.result(), k);
        // The newline after the last name matters: without it, help that lists extra fields at the
        // end would still match.
        const std::string section = "\n    Fields of the returned structure:\n      " + names + "\n";
        EXPECT_NE(text.find(section), std::string::npos) << text;
    }
    // SUBSYS names the subsystems the overview lists.
    const std::string overview = buslink(0, {std::string("HELP")}).console;
    // "one of [" is 8 characters long, so first is the position just after the bracket and the
    // next line cuts out the text up to "]".
    const size_t first = overview.find("one of [") + 8;
    std::istringstream names(overview.substr(first, overview.find(']', first) - first));
    const std::string subsys = buslink(0, {std::string("HELP"), std::string("SUBSYS")}).console;
    for (std::string name; std::getline(names, name, ',');) {
        // The leading space keeps a name from matching the tail of a longer word.
        EXPECT_NE(subsys.find(" " + name), std::string::npos) << name;
    }
    // A topic that is no command word, and a numeric topic (the overview).
    EXPECT_EQ(buslink(0, {std::string("HELP"), std::string("peek")}).error,
              "HELP: 'peek' is not a command word or topic; orxbuslink('HELP') lists them");
    EXPECT_EQ(buslink(0, {std::string("HELP"), 3.0}).console, overview);
    // ACCESS is a help topic only.
    EXPECT_EQ(buslink(0, {std::string("ACCESS")}).error, "Unrecognised input\n");
}

}  // namespace
}  // namespace orxbuslink_test

namespace orxbuslink_test {
namespace {

// A bench script written for a parallel-port adapter runs unchanged against
// the virtual DUT when the environment puts the DUT behind one.
TEST_F(Buslink, EnvironmentAdaptersServeBenchScripts) {
    // Entries are separated by semicolons and the name is optional: "LPT:0" is listed under the
    // default name "Virtual DUT LPT 0".
    setenv("QUELLINK_SIM_ADAPTERS", "LPT:0;USB:3:Tolvar 4321", 1);
    EXPECT_EQ(buslink(0, {std::string("LISTDEVICES")}).console,
              "Transport LPT:\n  Port:   0, Virtual DUT LPT 0\nTransport USB:\n  Port:   3, Tolvar 4321\n");
    EXPECT_EQ(buslink(1, {std::string("TOLVARTOPORT"), 4321.0}).numbers(), std::vector<double>{3});
    // This call has to come before the read below, which returns the virtual DUT's default chip
    // ID.
    const Outcome configured = buslink(1, {Row{-1}, Row{}});
    EXPECT_EQ(configured.numbers(), std::vector<double>{0});
    EXPECT_EQ(buslink(1, {Row{0xFE81}}).numbers(), std::vector<double>{vdut::kDefaultChipId});
    // The checks above are all non-fatal, so a failed one still reaches this line and the setting
    // does not leak into other tests.
    unsetenv("QUELLINK_SIM_ADAPTERS");
}

}  // namespace
}  // namespace orxbuslink_test
