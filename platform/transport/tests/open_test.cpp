/*
 * Opens, reopens and closes the transport with many settings texts, and checks which are accepted,
 * what the variables then read and what the virtual DUT keeps. Return values point two ways:
 * quell_open and quell_isopen give nonzero for yes, while the read, write, setvar and enumerate
 * calls give 0 for success. Two kinds of state are kept apart: a connection's variables and
 * faults, which a new open replaces, and the chip's memory and identity, which outlive it. The
 * simulated packet error rate is shared beyond one DUT object, so tests that raise it set it back
 * to 0. The last tests put the DUT behind hardware kinds through an environment variable.
 */
#include "bytes_testing/scratch_dir.h"
#include "fixture.h"
#include "sim_transport.h"
#include "vdut/power_on.h"
#include "vdut/serial_flash.h"
#include "vdut/uwb_radio.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

namespace {

// One settings text and what must come of it. A null `settings` is a case of its own, different
// from an empty text: null opens, empty is refused.
struct OpenCase {
    const char* settings;
    bool opens;
    const char* errorPart; // expected in the last error when the open fails
};

class OpenTest : public QuellinkTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTest, SettingsSelectTheTransport) {
    const OpenCase& c = GetParam();
    // Starting closed makes quell_isopen afterwards report on this open alone and not on the
    // connection the fixture may have left.
    quell_close();
    const int opened = quell_open(c.settings, -1, -1);
    EXPECT_EQ(opened != 0, c.opens) << (c.settings ? c.settings : "(null)") << ": " << lastError();
    EXPECT_EQ(quell_isopen() != 0, c.opens);
    if (!c.opens) {
        EXPECT_NE(lastError().find(c.errorPart), std::string::npos) << lastError();
        uint16_t word;
        EXPECT_EQ(quell_read(0, &word), 1) << "a failed open leaves the transport closed";
    }
}

// Besides texts that open, the table holds one case for each way a text can be wrong: blank,
// SPITRANS not first, an unknown kind or name, an item without NAME=VALUE, and values just out of
// range, such as 0x10000 for a 16-bit chip id or 100.5 for a percentage. The hardware kinds are
// well formed and fail because no adapter is declared. `simcorrupTread` shows that a name is
// reported in capitals however it was typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenTest,
    ::testing::Values(OpenCase{nullptr, true, ""}, OpenCase{"", false, "Unable to connect, bad transport settings"},
                      OpenCase{"   ", false, "Unable to connect, bad transport settings"},
                      OpenCase{"SPITRANS=SIM", true, ""}, OpenCase{"SPITRANS=sim SPIPORT=1  SIMCHIPID=0x1001 ", true, ""},
                      OpenCase{"SPITRANS=LPT SPIMUL=2", false, "Unable to open transport LPT: no LPT adapter found"},
                      OpenCase{"SPITRANS=usb SPIPORT=2", false, "Unable to open transport USB"},
                      OpenCase{"SPITRANS=PCI", false, "PCI"}, OpenCase{"SPITRANS=SDIO", false, "SDIO"},
                      OpenCase{"SPITRANS=DSPEMU", false, "DSPEMU"},
                      OpenCase{"SPITRANS=REMOTE SPIREMOTEIP=10.0.0", false, "Couldn't parse IP address (10.0.0)"},
                      OpenCase{"SPIPORT=1 SPITRANS=SIM", false, "must begin with SPITRANS="},
                      OpenCase{"SPITRANS=SERIAL", false, "unknown transport 'SERIAL' (SIM, REMOTE, LPT, USB"},
                      OpenCase{"SPITRANS=SIM verbose", false, "'verbose' is not NAME=VALUE"},
                      OpenCase{"SPITRANS=SIM =3", false, "'=3' is not NAME=VALUE"},
                      OpenCase{"SPITRANS=SIM SIMCHIPID=0x10000", false, "SIMCHIPID"},
                      OpenCase{"SPITRANS=SIM SIMPER=100.5", false, "SIMPER"},
                      OpenCase{"SPITRANS=SIM SIMPER=2%", false, "SIMPER"},
                      OpenCase{"SPITRANS=SIM SIMPR=25", false, "unknown setting 'SIMPR' (SIM knows SIMCHIPID, "},
                      OpenCase{"SPITRANS=SIM SIMPER=abc", false, "SIMPER=abc: 'abc' is not a packet error rate in percent (0 to 100)"},
                      OpenCase{"SPITRANS=SIM SIMFAILREAD=0x10000", false, "SIMFAILREAD=0x10000: '0x10000' is not a number from 0 to 65535"},
                      OpenCase{"SPITRANS=SIM simcorrupTread=x", false, "SIMCORRUPTREAD=x"},
                      OpenCase{"SPITRANS=SIM SIMCHIPID=", false, "SIMCHIPID=: '' is not a number"},
                      OpenCase{"SPITRANS=SIM SIMSEED=0x-1", false, "SIMSEED=0x-1: '0x-1' is not a seed (a whole number 0 to 2^64-1)"},
                      OpenCase{"SPITRANS=SIM SIMCORETYPE=radio", false,
                               "SIMCORETYPE=radio: 'radio' is not combo or a core type from 0 to 255"}),
    [](const ::testing::TestParamInfo<OpenCase>& caseInfo) {
        // Named after the settings text: letters and digits kept, the rest '_'.
        if (caseInfo.param.settings == nullptr) return std::string("null");
        // Null has returned by now, since building a std::string from a null pointer is undefined.
        std::string name = caseInfo.param.settings;
        for (char& c : name) {
            // std::isalnum is undefined for negative values, which a plain char can hold, hence
            // the cast.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        // GoogleTest wants unique names of letters, digits and underscores. The index keeps two
        // texts apart that become equal once their signs are replaced, and gives the empty text a
        // name: case 1 is "1_", case 3 is "3_SPITRANS_SIM".
        return std::to_string(caseInfo.index) + "_" + name;
    });

TEST_F(QuellinkTest, ReopenKeepsTheDutAndAppliesSimItems) {
    // Written straight into the DUT and read back through the transport after a reopen, so the
    // value can have survived only in the DUT.
    dut.poke(0x1234, 0xABCD);
    quell_close();
    ASSERT_NE(quell_open("SPITRANS=SIM SIMCHIPID=0x1001", 1, -1), 0) << lastError();
    uint16_t word = 0;
    ASSERT_EQ(quell_read(0x1234, &word), 0);
    EXPECT_EQ(word, 0xABCD) << "the DUT lives across close/open";
    ASSERT_EQ(quell_read(vdut::kChipIdRegister, &word), 0);
    EXPECT_EQ(word, 0x1001);
    // Decimal or 0x hexadecimal: a leading 0 is no octal prefix.
    for (const auto& [setting, id] : {std::pair{"SIMCHIPID=010", 10}, {"SIMCHIPID=09", 9}, {"SIMCHIPID=0X1f", 0x1F}}) {
        // Read as octal, 010 would be 8 and 09 would be no number at all; here they give 10 and 9,
        // and 0X1f gives 31.
        ASSERT_NE(quell_open((std::string("SPITRANS=SIM ") + setting).c_str(), 1, -1), 0) << setting << ": " << lastError();
        EXPECT_EQ(dut.chipId(), id) << setting;
    }
    // Only hexadecimal digits may follow the prefix. No digits, a sign, a space and a second
    // prefix are each refused, though common C conversions would let some of them through.
    for (const char* setting : {"SIMCHIPID=0x", "SIMCHIPID=0x-1", "SIMCHIPID=0x 1", "SIMCHIPID=0x0x1"})
        EXPECT_EQ(quell_open((std::string("SPITRANS=SIM ") + setting).c_str(), 1, -1), 0) << setting;
    // Sets a known identity again after the loops above, and leaves the transport open so that the
    // next call is a true reopen.
    ASSERT_NE(quell_open("SPITRANS=SIM SIMCHIPID=0x1001", 1, -1), 0) << lastError();
    // Opening while open reopens.
    ASSERT_NE(quell_open("SPITRANS=SIM", 0, 0), 0);
    EXPECT_EQ(dut.chipId(), 0x1001) << "a reopen without SIMCHIPID leaves the chip as it is";
}

// Names are matched without case and values are data: a file keeps its
// case (the store creates exactly that file); the kind reads as its table name.
TEST_F(QuellinkTest, SettingValuesKeepTheirCase) {
    // Mixed case in the file name shows any folding of the value; the folder belongs to this
    // process, so test programs running side by side do not share the file.
    const std::string path = bytes_testing::processScratchFolder() + "MiXeD.Bin";
    quell_close();
    // Three values, three outcomes: the kind `Sim` reads back as the table's SIM, the path comes
    // back letter for letter, and 0x1f stays text and is not turned into 31.
    ASSERT_NE(quell_open(("spitrans=Sim SimFlash=" + path + " SPIPORT=0x1f").c_str(), -1, -1), 0) << lastError();
    EXPECT_STREQ(quell_getvar("SPITRANS"), "SIM");
    EXPECT_EQ(quell_getvar("SIMFLASH"), path);
    EXPECT_STREQ(quell_getvar("SPIPORT"), "0x1f");
    // A store is written back only when it changed: change one octet.
    const uint8_t octet = 0x12;
    // Both program and flush must succeed before the file check means anything: the first makes
    // the store differ from its file, the second writes it out.
    ASSERT_EQ(dut.serialFlash()->program(0, std::span<const uint8_t>(&octet, 1)), 0);
    std::string error;
    ASSERT_TRUE(dut.serialFlash()->flush(error)) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

// The settings page is made from the variables table: every SIM row says
// what it means and what it takes, and its own default opens a chip as it
// powers up and reads back.
TEST_F(QuellinkTest, EverySimVariableStatesItsValuesAndItsDefaultOpens) {
    // Starts from the chip as it powers up, because the defaults in the table describe that state
    // and an earlier identity would otherwise remain.
    vdut::powerOn(dut);
    // Walks the table itself, so a variable added there is checked without a change here.
    for (const quellink::TransportVariable& variable : quellink::simVariables()) {
        SCOPED_TRACE(variable.name);
        EXPECT_STRNE(variable.meaning, "");
        EXPECT_STRNE(variable.accepted, "");
        quell_close();
        // The default goes through the same parser as a user's text and must read back unchanged,
        // so a default that its own variable refuses or rewrites fails here.
        const std::string settings = std::string("SPITRANS=SIM ") + variable.name + "=" + variable.defaultValue;
        ASSERT_NE(quell_open(settings.c_str(), -1, -1), 0) << lastError();
        EXPECT_STREQ(quell_getvar(variable.name), variable.defaultValue);
    }
}

TEST_F(QuellinkTest, SimPerSetsThePeersPacketErrorRate) {
    // The setting is in percent and the simulator counts in parts per million: 2.5 x 10,000 =
    // 25,000. The fraction shows that the value is not cut to a whole number.
    ASSERT_NE(quell_open("SPITRANS=SIM SIMPER=2.5", 1, -1), 0) << lastError();
    EXPECT_EQ(vdut::simulatedPacketErrorRate(), 25000u) << "parts per million";
    // The rate is set through a free function and not through `dut`, so it is put back by hand for
    // the tests that follow.
    vdut::setSimulatedPacketErrorRate(0);
}

// Decimal or 0x hexadecimal up to 2^64-1, a leading 0 no octal prefix; every
// open starts from seed 1.
TEST_F(QuellinkTest, SimSeedSetsThePeersFrameSequence) {
    // 18446744073709551615 is 2^64-1, the largest seed, equal to ~0ull. Both 010 and 0XA give 10,
    // and 0 is a seed of its own that is not replaced by the default 1.
    const struct {
        const char* setting;
        uint64_t seed;
    } cases[] = {{"SIMSEED=010", 10}, {"SIMSEED=0XA", 10}, {"SIMSEED=18446744073709551615", ~0ull}, {"SIMSEED=0", 0}};
    for (const auto& c : cases) {
        ASSERT_NE(quell_open((std::string("SPITRANS=SIM ") + c.setting).c_str(), 1, -1), 0) << lastError();
        EXPECT_EQ(dut.peerSeed(), c.seed) << c.setting;
    }
    // The last case left seed 0, so reading 1 here shows that an open without SIMSEED returns to
    // the default and does not keep the seed.
    ASSERT_NE(quell_open(nullptr, 1, -1), 0) << lastError();
    EXPECT_EQ(dut.peerSeed(), 1u);
    EXPECT_STREQ(quell_getvar("SIMSEED"), "1");
}

// Ports 2 and 5 leave a gap, so port 3 shows that a port must match exactly, while an open without
// SPIPORT finds an adapter by itself. A USB adapter does not help LPT.
TEST_F(QuellinkTest, HardwareTransportsNeedADeclaredAdapter) {
    dut.declareAdapter({"USB", 2, "bench adapter 2"});
    dut.declareAdapter({"USB", 5, "bench adapter 5"});
    quell_close();
    EXPECT_NE(quell_open("SPITRANS=USB", 0, 0), 0) << lastError();
    EXPECT_NE(quell_open("SPITRANS=USB SPIPORT=5", 0, 0), 0) << lastError();
    EXPECT_EQ(quell_open("SPITRANS=USB SPIPORT=3", 0, 0), 0);
    EXPECT_NE(lastError().find("no USB adapter at port 3"), std::string::npos) << lastError();
    EXPECT_EQ(quell_open("SPITRANS=LPT", 0, 0), 0);

    quell_device_entry* list = nullptr;
    // -1 is no possible count, so a call that succeeds without filling it in is noticed.
    int count = -1;
    ASSERT_EQ(quell_enumerate("usb", &list, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[1].port, 5u);
    EXPECT_STREQ(list[1].name, "bench adapter 5");
    quell_enumerate_free(list, count);
    for (const char* kind : {"LPT", "PCI", "SDIO", "REMOTE", "DSPEMU"}) {
        // Any non-null address will do here, and it is not read through: the call has to replace
        // it with null for the check below to pass.
        list = reinterpret_cast<quell_device_entry*>(&count);
        ASSERT_EQ(quell_enumerate(kind, &list, &count), 0) << kind;
        EXPECT_EQ(count, 0) << kind;
        EXPECT_EQ(list, nullptr) << kind;
    }
    // A known kind without adapters succeeds with a count of 0, as in the loop above; an unknown
    // kind is an error. A null place for the list is refused as well.
    EXPECT_NE(quell_enumerate("SERIAL", &list, &count), 0);
    EXPECT_NE(lastError().find("unknown transport 'SERIAL'"), std::string::npos);
    EXPECT_NE(quell_enumerate("USB", nullptr, &count), 0);
}

TEST_F(QuellinkTest, VariablesFromSettingsAndSetvar) {
    quell_close();
    // Names are given in mixed case and one value is empty, which is accepted and reads back as
    // "".
    ASSERT_NE(quell_open("SPITRANS=SIM SPIPORT=3 spi_delay=10 SPIREMOTEIP=", 1, -1), 0) << lastError();
    EXPECT_STREQ(quell_getvar("SPITRANS"), "SIM");
    EXPECT_STREQ(quell_getvar("SPIPORT"), "3");
    EXPECT_STREQ(quell_getvar("SPI_DELAY"), "10") << "names are compared without case";
    EXPECT_STREQ(quell_getvar("spiport"), "3");
    EXPECT_STREQ(quell_getvar("SPIREMOTEIP"), "");
    EXPECT_STREQ(quell_getvar("SPIDEBUG_REPRODUCIBLE"), "") << "unknown names give \"\"";
    EXPECT_STREQ(quell_getvar(nullptr), "");
    EXPECT_STREQ(quell_getvar("SIMCHIPID"), "0x0020") << "simulator variables have table defaults";

    // A name outside the simulator's is stored without being known beforehand, but it must still
    // be a proper name: one with a space, an empty one and null are refused.
    EXPECT_EQ(quell_setvar("SPIDEBUG_REPRODUCIBLE", "on"), 0);
    EXPECT_STREQ(quell_getvar("SPIDEBUG_REPRODUCIBLE"), "on");
    EXPECT_NE(quell_setvar("BAD NAME", "1"), 0);
    EXPECT_NE(quell_setvar("", "1"), 0);
    EXPECT_NE(quell_setvar(nullptr, "1"), 0);

    // Simulator variables act on the DUT at once while open...
    EXPECT_EQ(quell_setvar("SIMCHIPID", "0x0122"), 0);
    EXPECT_EQ(dut.chipId(), 0x0122);
    // The refusal must leave both the chip and the variable at 0x0122, the last value accepted.
    EXPECT_NE(quell_setvar("SIMCHIPID", "chip"), 0);
    EXPECT_NE(lastError().find("SIMCHIPID"), std::string::npos) << lastError();
    EXPECT_STREQ(quell_getvar("SIMCHIPID"), "0x0122") << "a rejected value is not stored";
    // ...and at the next open while closed; variables outlive close.
    quell_close();
    // Accepted while closed, but the chip keeps 0x0122 until the open below applies the pending
    // 0x1001.
    EXPECT_EQ(quell_setvar("SIMCHIPID", "0x1001"), 0);
    EXPECT_EQ(dut.chipId(), 0x0122);
    ASSERT_NE(quell_open(nullptr, 1, -1), 0);
    EXPECT_EQ(dut.chipId(), 0x1001);
    EXPECT_STREQ(quell_getvar("SPIDEBUG_REPRODUCIBLE"), "") << "a variable of the last connection is gone";
    EXPECT_STREQ(quell_getvar("SIMCHIPID"), "0x1001") << "the device's own state stays";
    // SPIPORT was 3 on the first connection; an open without it does not inherit the value.
    EXPECT_STREQ(quell_getvar("SPIPORT"), "");

    // An unknown SIM name is refused at once, open or closed.
    EXPECT_NE(quell_setvar("SIMPR", "25"), 0);
    EXPECT_NE(lastError().find("unknown setting 'SIMPR'"), std::string::npos) << lastError();
    quell_close();
    EXPECT_NE(quell_setvar("simpr", "25"), 0);
}

// A connection with a lossy peer and injected faults, then a default open:
// the link is fresh, while the chip keeps its memory and identity.
TEST_F(QuellinkTest, EveryOpenStartsFromTheDefaults) {
    // Added through the DUT and not through a setting. It serves as the contrast to the
    // SIMFAILREAD fault below: this one has to survive the reopen.
    dut.addFault(vdut::Fault::failWrite(0x20));
    quell_close();
    // Changes everything at once, then checks that the read fault and the rate are in force, so
    // that their absence after the next open means something.
    ASSERT_NE(quell_open("SPITRANS=SIM SIMPER=50 SIMFAILREAD=0x10 SIMCORRUPTREAD=0x11 SIMCHIPID=0x0122", 1, -1), 0)
        << lastError();
    uint16_t word = 0;
    EXPECT_EQ(quell_read(0x10, &word), 1);
    EXPECT_EQ(vdut::simulatedPacketErrorRate(), 500000u);
    ASSERT_EQ(quell_write(0x30, 0x5A5A), 0);
    ASSERT_NE(quell_open("SPITRANS=SIM", 1, -1), 0) << lastError();
    EXPECT_EQ(vdut::simulatedPacketErrorRate(), 0u);
    EXPECT_STREQ(quell_getvar("SIMPER"), "0");
    EXPECT_EQ(quell_read(0x10, &word), 0) << "the settings' faults ended with their connection";
    // A verified read would fail while word 0x11 was still being corrupted.
    EXPECT_EQ(quell_read_verify(0x11, &word), 0);
    EXPECT_EQ(quell_write(0x20, 1), 1) << "a fault of the test API stays";
    ASSERT_EQ(quell_read(0x30, &word), 0);
    EXPECT_EQ(word, 0x5A5A) << "the chip's memory stays";
    EXPECT_EQ(dut.chipId(), 0x0122) << "and so does its identity";

    // A failed open changes nothing of the link and keeps pending variables.
    quell_close();
    // Set while closed, so it waits for the next successful open. The failed open in between
    // neither applies the 10 nor discards it: the rate stays 0, and the plain open then brings 10
    // percent, or 100,000 parts per million.
    ASSERT_EQ(quell_setvar("SIMPER", "10"), 0);
    EXPECT_EQ(quell_open("SPITRANS=SIM SIMPER=abc", 1, -1), 0);
    EXPECT_EQ(vdut::simulatedPacketErrorRate(), 0u);
    ASSERT_NE(quell_open(nullptr, 1, -1), 0) << lastError();
    EXPECT_EQ(vdut::simulatedPacketErrorRate(), 100000u);
    vdut::setSimulatedPacketErrorRate(0);
}

TEST_F(QuellinkTest, SimFaultVariables) {
    ASSERT_EQ(quell_setvar("SIMFAILREAD", "0x10"), 0);
    // Decimal 17 is word 0x11, next to the failing word 0x10. Its corruption shows when a verified
    // write reads the word back; word 0x12 beside it works.
    ASSERT_EQ(quell_setvar("SIMCORRUPTREAD", "17"), 0);
    uint16_t word;
    EXPECT_EQ(quell_read(0x10, &word), 1);
    EXPECT_EQ(quell_write_verify(0x11, 0x40), 1);
    EXPECT_EQ(quell_write_verify(0x12, 0x40), 0);
    ASSERT_EQ(quell_setvar("SIMFAILWRITE", ""), 0) << "empty clears every fault";
    EXPECT_EQ(quell_read(0x10, &word), 0);
    // 0x1FFFF needs 17 bits and is no word address.
    EXPECT_NE(quell_setvar("SIMFAILWRITE", "0x1FFFF"), 0);
}

TEST(QuellinkPlain, VersionAndLastError) {
    EXPECT_EQ(quell_get_version(), 0x104);
    // This test has no fixture, so it closes the transport itself to be sure that the read fails
    // for that reason and sets the text compared below.
    quell_close();
    uint16_t word;
    ASSERT_EQ(quell_read(0x10, &word), 1);
    const char* text = nullptr;
    EXPECT_NE(quell_get_last_error(0, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "quell_read: transport not open");
    // The text pointer may be null when only the error code is wanted.
    EXPECT_NE(quell_get_last_error(0, nullptr), 0);
}

} // namespace

namespace {

// Sets QUELLINK_SIM_ADAPTERS for one test and removes it after.
class EnvironmentAdapters : public QuellinkTest {
protected:
    // Removed before the base class cleans up, so that neither it nor a later test sees the
    // adapters.
    void TearDown() override {
        unsetenv("QUELLINK_SIM_ADAPTERS");
        QuellinkTest::TearDown();
    }
    // Returns the number of adapters, or -1 when the listing is refused. Names are appended to
    // `names` as "port=name;" and earlier content is kept, so a caller that lists twice gets both.
    static int listed(const char* kind, std::string& names) {
        quell_device_entry* list = nullptr;
        int count = -1;
        if (quell_enumerate(kind, &list, &count) != 0) return -1;
        for (int i = 0; i < count; ++i) names += std::to_string(list[i].port) + "=" + list[i].name + ";";
        quell_enumerate_free(list, count);
        return count;
    }
};

TEST_F(EnvironmentAdapters, PutTheVirtualDutBehindHardwareKinds) {
    // Kinds match without case, and the empty entry between the two semicolons is skipped. Port 3
    // brings its own name; port 7 has none and is listed as "Virtual DUT USB 7".
    setenv("QUELLINK_SIM_ADAPTERS", "lpt:0;USB:3:Tolvar 1234;;USB:7;DSPEMU:1", 1);
    std::string names;
    EXPECT_EQ(listed("USB", names), 2);
    EXPECT_EQ(names, "3=Tolvar 1234;7=Virtual DUT USB 7;");
    EXPECT_EQ(listed("PCI", names), 0);
    quell_close();
    // The same text is refused in the table of open cases; the entry lpt:0 is what makes it open
    // here. Port 4 and SDIO are not in the variable, so they still fail.
    EXPECT_NE(quell_open("SPITRANS=LPT SPIMUL=2", -1, -1), 0) << lastError();
    EXPECT_NE(quell_open("SPITRANS=USB SPIPORT=7", -1, -1), 0) << lastError();
    EXPECT_EQ(quell_open("SPITRANS=USB SPIPORT=4", -1, -1), 0);
    EXPECT_EQ(quell_open("SPITRANS=SDIO", -1, -1), 0);
    EXPECT_NE(lastError().find("no SDIO adapter found"), std::string::npos) << lastError();
}

TEST_F(EnvironmentAdapters, MalformedEntriesAreRefusedWithTheFormat) {
    // Covers a missing, an empty and a non-numeric port, 4294967296 (2^32, one past 32 bits), and
    // two transports that are not hardware kinds. One bad entry refuses the listing and the open
    // alike, so a mistyped variable is not silently taken as no adapters.
    for (const char* setting : {"USB", "USB:", "USB:x", "SIM:0", "USB:4294967296", "REMOTE:1"}) {
        setenv("QUELLINK_SIM_ADAPTERS", setting, 1);
        std::string names;
        EXPECT_EQ(listed("USB", names), -1) << setting;
        EXPECT_EQ(quell_open("SPITRANS=USB", -1, -1), 0) << setting;
        EXPECT_NE(lastError().find("is not KIND:PORT[:NAME] with KIND one of LPT, USB, PCI, SDIO, DSPEMU"),
                  std::string::npos)
            << setting << ": " << lastError();
    }
}

} // namespace
