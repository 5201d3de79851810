// Command words, VERBOSE, OPEN, SETVAR, SUBSYS, the packed-word configuration
// and the rules of the transport connection.
#include <dlfcn.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "buslink_fixture.h"
#include "bytes_testing/scratch_dir.h"
#include "loaded_modules.h"
#include "vdut/serial_flash.h"

namespace orxbuslink_test {
namespace {

using quellink::testing::lastOpenSettings;

// Makes a USB adapter visible on the virtual DUT; without one, opening the USB transport fails.
void declareUsb(uint32_t port, const char* name) { vdut::dut().declareAdapter({"USB", port, name}); }

struct WordCase {
    const char* word;
    // Whether the transport must be closed after the word has run.
    bool closes;
};

class CommandWords : public Buslink, public ::testing::WithParamInterface<WordCase> {};

// The transport is opened directly first, so that a closing word has something to close and the
// other words can be seen to leave it open.
TEST_P(CommandWords, UpperCasedPrefixesClose) {
    ASSERT_NE(quell_open(nullptr, -1, -1), 0);
    const Outcome outcome = buslink(0, {std::string(GetParam().word)});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(quell_isopen() == 0, GetParam().closes);
}

// ResetNow and closeit carry extra letters after the command, which are ignored; mixed and lower
// case match too.
INSTANTIATE_TEST_SUITE_P(Buslink, CommandWords,
                         ::testing::Values(WordCase{"reset", true}, WordCase{"ResetNow", true},
                                           WordCase{"CLOSE", true}, WordCase{"closeit", true},
                                           WordCase{"state", false}, WordCase{"help", false}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.word); });

// LISTDEV is shorter than the command word and therefore does not match. An empty text is an
// unrecognised word, unlike a call with no arguments, which resets the processor.
TEST_F(Buslink, ListDevicePrefixListsAndUnknownWordsAreRefused) {
    EXPECT_EQ(buslink(0, {std::string("listdevice")}).console, "No devices attached!\n");
    EXPECT_EQ(buslink(0, {std::string("LISTDEV")}).error, "Unrecognised input\n");
    EXPECT_EQ(buslink(0, {std::string("")}).error, "Unrecognised input\n");
}

TEST_F(Buslink, VerboseSyntaxAndConfirmations) {
    // The four wrong forms are a missing state, an unknown state, a number in place of text and
    // one argument too many. They share one syntax message.
    for (const std::vector<Value>& wrong :
         {std::vector<Value>{std::string("VERBOSE")}, {std::string("VERBOSE"), std::string("maybe")},
          {std::string("VERBOSE"), 1.0}, {std::string("VERBOSE"), std::string("on"), std::string("on")}})
        EXPECT_EQ(buslink(0, wrong).error, "Syntax is: VERBOSE on|off\n");

    // The flag lives in the loaded module and carries over from call to call: OPEN and CLOSE
    // confirm themselves while it is on, and the last OPEN is silent again after OFF.
    EXPECT_EQ(buslink(0, {std::string("verbose"), std::string("On")}).console, "Verbose mode is ON\n");
    EXPECT_EQ(buslink(0, {std::string("OPEN")}).console, "Quellink opened successfully\n");
    EXPECT_EQ(buslink(0, {std::string("CLOSE")}).console, "Quellink closed\n");
    EXPECT_EQ(buslink(0, {std::string("VERBOSE"), std::string("OFF")}).console, "Verbose mode is OFF\n");
    EXPECT_EQ(buslink(0, {std::string("OPEN")}).console, "");
}

// A name and value pair and a NAME=VALUE item may be mixed in one call. Names are upper-cased
// while values pass through unchanged, so spitrans, usb and SpiPort=2 become "SPITRANS=usb
// SPIPORT=2 ", with a space after each setting.
TEST_F(Buslink, OpenListFormUpperCasesNamesAndPairsThemWithValues) {
    declareUsb(2, "Tolvar 1234");
    const Outcome outcome =
        buslink(0, {std::string("OPEN"), std::string("spitrans"), std::string("usb"), std::string("SpiPort=2")});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(lastOpenSettings(), "SPITRANS=usb SPIPORT=2 ");
    EXPECT_NE(quell_isopen(), 0);
    EXPECT_STREQ(quell_getvar("SPITRANS"), "USB") << "the transport matches its kind without case";
}

// A file named in a setting keeps its case in every form that sets it: the
// store creates exactly that file, and no warning calls SIMFLASH unknown.
struct FileSettingCase {
    const char* name;
    bool openFirst;  // the SETVAR forms need an open transport
    // Builds the argument list for one form of the call. It takes the path as a parameter because
    // the scratch folder is looked up when the test runs; the lambdas below capture nothing, so
    // they convert to this plain function pointer.
    std::vector<Value> (*call)(const std::string& path);
};

class FileSettings : public Buslink, public ::testing::WithParamInterface<FileSettingCase> {};

TEST_P(FileSettings, KeepTheCaseOfTheFileName) {
    const FileSettingCase& c = GetParam();
    // The case name is part of the file name, so the cases do not find each other's files, and the
    // mixed case exposes any upper or lower casing on the way.
    const std::string path = bytes_testing::processScratchFolder() + "MiXeD-" + c.name + ".Bin";
    if (c.openFirst) {
        ASSERT_EQ(buslink(0, {std::string("OPEN")}).rc, 0);
    }
    const Outcome set = buslink(0, c.call(path));
    ASSERT_EQ(set.rc, 0) << set.error;
    // An unknown variable would print a warning here even with verbose mode off, so an empty
    // console shows that the name was recognised.
    EXPECT_EQ(set.console, "");
    EXPECT_EQ(quell_getvar("SIMFLASH"), path);
    // A store is written back only when it changed: change one octet.
    const uint8_t octet = 0x12;
    ASSERT_EQ(vdut::dut().serialFlash()->program(0, std::span<const uint8_t>(&octet, 1)), 0);
    std::string error;
    ASSERT_TRUE(vdut::dut().serialFlash()->flush(error)) << error;
    // Checked on disk as well as through the variable: on a file system that distinguishes case, a
    // name with altered letters would be a different file.
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

// OPEN takes its settings as pairs, as items or as a structure, and SETVAR as pairs or items. The
// setting name varies in case between the forms, but the path must come through unchanged in each.
INSTANTIATE_TEST_SUITE_P(
    Buslink, FileSettings,
    ::testing::Values(
        FileSettingCase{"OpenPairs", false,
                        [](const std::string& path) {
                            return std::vector<Value>{std::string("OPEN"), std::string("SPITRANS"),
                                                      std::string("SIM"), std::string("SimFlash"), path};
                        }},
        FileSettingCase{"OpenItems", false,
                        [](const std::string& path) {
                            return std::vector<Value>{std::string("OPEN"), std::string("SPITRANS=sim"),
                                                      "simflash=" + path};
                        }},
        FileSettingCase{"OpenStructure", false,
                        [](const std::string& path) {
                            return std::vector<Value>{std::string("OPEN"),
                                                      OrderedFields{{"SPITRANS", textField("SIM")},
                                                                    {"SIMFLASH", textField(path.c_str())}}};
                        }},
        FileSettingCase{"SetvarPairs", true,
                        [](const std::string& path) {
                            return std::vector<Value>{std::string("SETVAR"), std::string("simFlash"), path};
                        }},
        FileSettingCase{"SetvarItems", true,
                        [](const std::string& path) {
                            return std::vector<Value>{std::string("SETVAR"), "SIMFLASH=" + path};
                        }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The empty SPIPORT field is left out of the settings altogether instead of being passed on with
// an empty value.
TEST_F(Buslink, OpenStructureFormSkipsEmptyFieldsAndKeepsCase) {
    declareUsb(0, "Tolvar 1");
    const Outcome outcome =
        buslink(0, {std::string("OPEN"), OrderedFields{{"SPITRANS", textField("usb")}, {"SPIPORT", FieldValue()}}});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(lastOpenSettings(), "SPITRANS=usb ");

    // A second argument that is neither text nor a structure is refused; a bare number is not
    // taken as a port.
    EXPECT_EQ(buslink(0, {std::string("OPEN"), 5.0}).error,
              "OPEN: the second argument must be an option text or a structure of option texts");
}

// The text "(null)" records an open without a settings string, which differs from "(none)", the
// state before any open.
TEST_F(Buslink, OpenWithoutOptionsOpensTheDefaultTransport) {
    ASSERT_EQ(buslink(0, {std::string("open")}).rc, 0);
    EXPECT_EQ(lastOpenSettings(), "(null)");
    EXPECT_NE(quell_isopen(), 0);
}

TEST_F(Buslink, OpenFailuresRaiseAndLeaveTheTransportClosed) {
    // Starting from an open transport shows that a failed OPEN does not fall back to the earlier
    // connection: it is closed afterwards.
    ASSERT_NE(quell_open(nullptr, -1, -1), 0);
    const Outcome failed = buslink(0, {std::string("OPEN"), std::string("SPITRANS=USB")});
    EXPECT_EQ(failed.error, "Unable to open transport USB: no USB adapter found");
    EXPECT_EQ(quell_isopen(), 0);

    // An odd name left at the end of the list has no value to pair with and is reported by name.
    EXPECT_EQ(buslink(0, {std::string("OPEN"), std::string("SPITRANS=SIM"), std::string("SPIPORT")}).error,
              "OPEN: option SPIPORT has no value; give 'NAME', 'VALUE' or 'NAME=VALUE'");
    // Each item is 5 + 600 = 605 characters, so one would fit within 1023 but two together do not.
    // The options are refused, not cut short.
    const std::string longItem = "SIMX=" + std::string(600, 'A');
    EXPECT_EQ(buslink(0, {std::string("OPEN"), longItem, longItem}).error,
              "OPEN: the options do not fit in 1023 characters; give fewer or shorter options");
    // After these refusals a valid structure still opens, so no failed call leaves a state that
    // blocks the next one.
    EXPECT_EQ(buslink(0, {std::string("OPEN"), OrderedFields{{"SPITRANS", textField("SIM")}, {"SPIPORT", textField("2")}}}).rc, 0);
}

// SETVAR does not open the transport by itself, unlike an access call.
TEST_F(Buslink, SetvarNeedsAnOpenTransportThenSetsAndWarns) {
    EXPECT_EQ(buslink(0, {std::string("SETVAR"), std::string("SPIPORT=1")}).error,
              "You need to open the library before setting variables.\n");

    ASSERT_EQ(buslink(0, {std::string("OPEN"), std::string("SPITRANS=SIM"), std::string("SPIPORT=1")}).rc, 0);
    buslink(0, {std::string("VERBOSE"), std::string("on")});
    // One pair and one item in the same call are handled in order. An unknown name only draws a
    // warning, printed before its setting line, and the variable is still stored, as the MYSTERY
    // check below confirms.
    const Outcome set = buslink(0, {std::string("setvar"), std::string("spiport"), std::string("3"),
                                    std::string("Mystery=abc")});
    ASSERT_EQ(set.rc, 0) << set.error;
    EXPECT_EQ(set.console,
              "Setting variable \"SPIPORT\" to \"3\"\n"
              "Warning: Unknown Quellink variable \"MYSTERY\"\n"
              "Setting variable \"MYSTERY\" to \"abc\"\n");
    EXPECT_STREQ(quell_getvar("SPIPORT"), "3");
    EXPECT_STREQ(quell_getvar("MYSTERY"), "abc");

    // Simulator variables of the table are known, also those whose value is "".
    const Outcome simulator = buslink(
        0, {std::string("SETVAR"), std::string("SIMFAILREAD="), std::string("simfailwrite"), std::string("0x2A")});
    ASSERT_EQ(simulator.rc, 0) << simulator.error;
    EXPECT_EQ(simulator.console,
              "Setting variable \"SIMFAILREAD\" to \"\"\n"
              "Setting variable \"SIMFAILWRITE\" to \"0x2A\"\n");
    // Goes past the module straight to the transport: the write to 0x2A must fail, which shows
    // that SETVAR changed the simulator's behaviour and not just a stored text.
    EXPECT_NE(quell_write(0x2A, 1), 0) << "the fault is in force";

    EXPECT_EQ(buslink(0, {std::string("SETVAR"), std::string("SPIPORT")}).error,
              "SETVAR: variable SPIPORT has no value; give 'NAME', 'VALUE' or 'NAME=VALUE'");
}

// A refused variable stops SETVAR with the transport's reason, is not
// warned about, and the pairs after it are not set.
TEST_F(Buslink, SetvarFailuresSayWhy) {
    // SPIPORT=3 is the marker for the loop below. Each call tries to set it to 4 after the refused
    // item, so a value still at 3 proves that SETVAR stopped at the failure.
    ASSERT_EQ(buslink(0, {std::string("OPEN"), std::string("SPITRANS=SIM"), std::string("SPIPORT=3")}).rc, 0);
    // The reason is only a fragment of the message, since the list of known settings that follows
    // it may grow.
    const struct {
        const char* item;
        const char* reason;
    } cases[] = {
        {"SIMNOSUCH=1", "unknown setting 'SIMNOSUCH' (SIM knows SIMCHIPID, "},
        {"SIMPER=abc", "'abc' is not a packet error rate in percent (0 to 100)"},
        {"SIMFLASH=/no/such/folder/f.bin", "its folder '/no/such/folder' does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const Outcome failed = buslink(0, {std::string("SETVAR"), std::string(c.item), std::string("SPIPORT=4")});
        // The variable's name is the part of the item before the equals sign.
        const std::string name = std::string(c.item).substr(0, std::string(c.item).find('='));
        // Calling rfind with position 0 can only match at the start, so this tests that the
        // message begins with the given prefix.
        EXPECT_EQ(failed.error.rfind("Failed to set variable \"" + name + "\": ", 0), 0u) << failed.error;
        EXPECT_NE(failed.error.find(c.reason), std::string::npos) << failed.error;
        EXPECT_EQ(failed.console, "");
        EXPECT_STREQ(quell_getvar("SPIPORT"), "3");
    }
}

// Several subsystems may be named in one call and are selected in turn, each with its own
// confirmation that repeats the name as it was typed.
TEST_F(Buslink, SubsysSelectsByNameIgnoresNumbersAndRefusesUnknownNames) {
    ASSERT_EQ(buslink(0, {std::string("OPEN")}).rc, 0);
    buslink(0, {std::string("VERBOSE"), std::string("on")});
    EXPECT_EQ(buslink(0, {std::string("SUBSYS"), std::string("WLAN"), std::string("hostio")}).console,
              "Switched to subsystem \"WLAN\"\nSwitched to subsystem \"hostio\"\n");
    EXPECT_EQ(buslink(0, {std::string("SUBSYS"), std::string("zigbee")}).error, "Unrecognised subsystem\n");
    // A numeric argument selects nothing and is not an error: even in verbose mode it prints no
    // confirmation.
    const Outcome numeric = buslink(0, {std::string("SUBSYS"), 2.0});
    EXPECT_EQ(numeric.rc, 0);
    EXPECT_EQ(numeric.console, "");

    // Closing the transport behind the module's back makes the selection itself fail, and the
    // error raised is then the transport's own text.
    quell_close();
    EXPECT_EQ(buslink(0, {std::string("SUBSYS"), std::string("bt")}).error,
              "quell_subsystem_select_type: transport not open");
}

// A number that packs four one-byte LPT settings, with the exact settings string it must open
// with.
struct PackedCase {
    const char* name;
    double word;
    const char* settings;
};

class PackedWord : public Buslink, public ::testing::WithParamInterface<PackedCase> {};

// A number followed by an empty second argument is read as a configuration word and not as an
// address. The LPT adapter must be declared for the open to succeed; the result 0 means success.
TEST_P(PackedWord, OpensLptWithTheBytesThatAreNotFF) {
    vdut::dut().declareAdapter({"LPT", 0, "LPT1"});
    const Outcome outcome = buslink(1, {Row{GetParam().word}, Row{}});
    ASSERT_EQ(outcome.rc, 0) << outcome.error;
    EXPECT_EQ(outcome.numbers(), std::vector<double>{0.0});
    EXPECT_EQ(lastOpenSettings(), GetParam().settings);
    EXPECT_STREQ(quell_getvar("SPITRANS"), "LPT");
}

// Starting from the lowest byte, the word holds SPIMUL, SPICMDBITS, SPIPORT and SPI_DELAY, and a
// byte of FF leaves its setting out. 0x04000201 gives 1, 2, 0 and 4. -16777215.7 is cut to
// -16777215, which is 0xFF000001 as 32 bits: SPIMUL=1, two zeros and no SPI_DELAY. -1 is FF in all
// four bytes, so only the transport remains.
INSTANTIATE_TEST_SUITE_P(
    Buslink, PackedWord,
    ::testing::Values(PackedCase{"AllFF", -1, "SPITRANS=LPT "},
                      PackedCase{"Two", 2, "SPITRANS=LPT SPIMUL=2 SPICMDBITS=0 SPIPORT=0 SPI_DELAY=0 "},
                      PackedCase{"BytesInOrder", 0x04000201, "SPITRANS=LPT SPIMUL=1 SPICMDBITS=2 SPIPORT=0 SPI_DELAY=4 "},
                      PackedCase{"TruncatedAndTopByteFF", -16777215.7,
                                 "SPITRANS=LPT SPIMUL=1 SPICMDBITS=0 SPIPORT=0 "}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The same failure shows in two ways: a caller that asks for a result gets a status to test, while
// one that does not gets an error raised.
TEST_F(Buslink, PackedWordFailuresAndRefusedWords) {
    // No LPT adapter: 1 with a result, the transport's text without.
    EXPECT_EQ(buslink(1, {Row{-1}, Row{}}).numbers(), std::vector<double>{1.0});
    EXPECT_EQ(buslink(0, {Row{-1}, Row{}}).error, "Unable to open transport LPT: no LPT adapter found");
    EXPECT_EQ(quell_isopen(), 0);

    // With both arguments empty there is no word to unpack, so the call is refused.
    EXPECT_EQ(buslink(1, {Row{}, Row{}}).error, "first parameter was null");
    // Clears the settings recorded by the failed opens above, so that "(none)" in the loop proves
    // that no open was tried.
    quellink::testing::resetForTest();
    // The word must fit a signed 32-bit number, a narrower range than addresses have: 2147483648
    // is a valid address but is one too large here. NaN and infinity are refused in the same way.
    for (double word : {2147483648.0, -2147483649.0, kNaN, HUGE_VAL}) {
        const Outcome refused = buslink(1, {Row{word}, Row{}});
        EXPECT_NE(refused.error.find("is not a signed 32-bit number; give -2147483648 to 2147483647"),
                  std::string::npos)
            << word << ": " << refused.error;
        EXPECT_EQ(lastOpenSettings(), "(none)") << "refused before any open";
    }
}

TEST_F(Buslink, WrongTransportVersionStopsAccessCallsOnly) {
    // The library now reports 0x105 while the module was built against header version 0x104.
    quellink::testing::setVersionForTest(0x105);
    const Outcome refused = buslink(1, {Row{0}});
    const std::string prefix =
        "Wrong version of libquellink.so found. Header ver 0x104, library ver 0x105. Library path '";
    // Only the fixed part of the message is compared in full, because the library path after it
    // depends on where the build lives; the next checks make sure that a path was found.
    ASSERT_EQ(refused.error.rfind(prefix, 0), 0u) << refused.error;
    EXPECT_NE(refused.error.find("libquellink.so"), std::string::npos) << refused.error;
    EXPECT_EQ(refused.error.find("(not found)"), std::string::npos) << refused.error;
    // A processor reset goes through the same version check as a read, with an identical message,
    // and neither call opens the transport.
    EXPECT_EQ(buslink(0, {}).error, refused.error);
    EXPECT_EQ(quell_isopen(), 0);

    // Commands still work, and once open, access calls proceed.
    ASSERT_EQ(buslink(0, {std::string("OPEN")}).rc, 0);
    // A known word in memory shows that the read really reaches the DUT despite the differing
    // version, which is checked only when an access call finds the transport closed.
    vdut::dut().poke(0x10, 0xBEEF);
    EXPECT_EQ(buslink(1, {Row{0x10}}).numbers(), std::vector<double>{0xBEEF});
}

// The file name is compared without regard to case, so the upper-case spelling finds the library.
// It must be the full name with its extension: "libquellink" alone finds nothing. This test needs
// no module call, so it does without the fixture.
TEST(LoadedModules, FindsTheTransportLibraryByFileNameOnly) {
    // This program carries the transport's code itself; load the shared
    // library as a module would.
    const std::string file = std::string(BENCHKIT_BUILD_DIR) + "/lib/libquellink.so";
    void* library = dlopen(file.c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto path = orxbuslink::loadedModulePath("LIBQUELLINK.SO");
    ASSERT_TRUE(path.has_value());
    EXPECT_NE(path->find("libquellink.so"), std::string::npos) << *path;
    EXPECT_FALSE(orxbuslink::loadedModulePath("libquellink").has_value()) << "whole file names only";
    // Balances the dlopen above, so the test does not keep its own hold on the library.
    dlclose(library);
    EXPECT_FALSE(orxbuslink::loadedModulePath("libnosuchlibrary.so").has_value());
    EXPECT_FALSE(orxbuslink::loadedModulePath("").has_value());
}

TEST_F(Buslink, AccessCallsOpenByDefaultAndRegisterTheCloseAtUnload) {
    // No OPEN comes first: the access call opens the transport itself, without a settings string.
    ASSERT_EQ(buslink(1, {Row{0}}).rc, 0);
    EXPECT_EQ(lastOpenSettings(), "(null)");
    ASSERT_NE(quell_isopen(), 0);
    // Unloading the module runs the close that the access call registered, so the connection does
    // not outlive it.
    orvana_unload_all();
    EXPECT_EQ(quell_isopen(), 0);

    // A command alone does not register the close.
    ASSERT_EQ(buslink(0, {std::string("OPEN")}).rc, 0);
    orvana_unload_all();
    // The transport stays open after the unload here; the fixture resets it before the next test.
    EXPECT_NE(quell_isopen(), 0);
}

// With one argument and one result, a NaN in the first element is refused with its own message,
// even though a valid address follows it. Without a result the same NaN meets the ordinary address
// check, which names the element and the allowed range.
TEST_F(Buslink, LoneNaNWithOneResultIsRefused) {
    EXPECT_EQ(buslink(1, {Row{kNaN, 1}}).error, "First and only input is NaN.\n");
    EXPECT_EQ(buslink(0, {Row{kNaN}}).error, "ADDR element 1 is nan; give numbers from -2147483648 to 4294967295");
}

}  // namespace
}  // namespace orxbuslink_test
