// Connection, firmware, the state machine's refusals and their texts.
#include <functional>
#include <sys/stat.h>

#include "fixture.h"
#include "quellink.h"

namespace brisel_test {
namespace {

// connect opens the transport with its settings and selects the Wi-Fi chip;
// the transport's refusals come back with its texts.
TEST_F(Library, ConnectOpensTheTransportOnTheWifiChip) {
    const struct {
        const char* settings;
        int status;
        const char* text;
    } cases[] = {
        {nullptr, BRISEL_OK, "Operation completed successfully"},
        {"", BRISEL_OK, "Operation completed successfully"},
        {" \t", BRISEL_OK, "Operation completed successfully"},
        {"SPITRANS=SIM", BRISEL_OK, "Operation completed successfully"},
        {"spitrans=sim SIMPER=2.5 SIMSEED=0x10", BRISEL_OK, "Operation completed successfully"},
        {"SPITRANS=SIM SIMFAILREAD=0x10", BRISEL_OK, "Operation completed successfully"},
        {"SPITRANS=USB SPIPORT=1", BRISEL_NOT_CONNECTED, "connect: Unable to open transport USB: no USB adapter found"},
        {"SIMPER=2", BRISEL_NOT_CONNECTED,
         "connect: bad transport settings: they must begin with SPITRANS=, not 'SIMPER='"},
        {"SPITRANS=SIM SIMPER=101", BRISEL_NOT_CONNECTED,
         "connect: Unable to open transport SIM: SIMPER=101: '101' is not a packet error rate in percent (0 to 100)"},
        {"SPITRANS=SIM SIMPER=nan", BRISEL_NOT_CONNECTED,
         "connect: Unable to open transport SIM: SIMPER=nan: 'nan' is not a packet error rate in percent (0 to 100)"},
        {"SPITRANS=SIM SIMSEED=-1", BRISEL_NOT_CONNECTED,
         "connect: Unable to open transport SIM: SIMSEED=-1: '-1' is not a seed (a whole number 0 to 2^64-1)"},
        {"SPITRANS=SIM SIMSEED=0x", BRISEL_NOT_CONNECTED,
         "connect: Unable to open transport SIM: SIMSEED=0x: '0x' is not a seed (a whole number 0 to 2^64-1)"},
        {"SPITRANS=SIM SIMSEED=0x-1", BRISEL_NOT_CONNECTED,
         "connect: Unable to open transport SIM: SIMSEED=0x-1: '0x-1' is not a seed (a whole number 0 to 2^64-1)"},
        {"SPITRANS=SIM SIMSEED=18446744073709551616", BRISEL_NOT_CONNECTED,
         "connect: Unable to open transport SIM: SIMSEED=18446744073709551616: '18446744073709551616' is not a seed "
         "(a whole number 0 to 2^64-1)"},
        {"SPITRANS=SIM SIMSEED=0xFFFFFFFFFFFFFFFF SIMSEED=09", BRISEL_OK, "Operation completed successfully"},
        // The text goes on with every name the simulator knows.
        {"SPITRANS=SIM SIMSPEED=3", BRISEL_NOT_CONNECTED,
         "connect: Unable to open transport SIM: unknown setting 'SIMSPEED' (SIM knows SIMCHIPID, "},
        // Last: a pinned core type stays with the device.
        {"SPITRANS=SIM SIMCORETYPE=4", BRISEL_NOT_CONNECTED,
         "connect: the DUT is not a Wi-Fi chip: it reports core type 4 with the Wi-Fi chip selected, where a Wi-Fi chip "
         "reports 3; check the transport settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings != nullptr ? c.settings : "(null)");
        EXPECT_EQ(brisel_connect(c.settings), c.status);
        EXPECT_EQ(lastError().substr(0, std::string(c.text).size()), c.text);
        // A refused connect leaves no connection, and no open transport, behind.
        EXPECT_EQ(quell_isopen(), c.status == BRISEL_OK ? 1 : 0);
        EXPECT_EQ(brisel_load_firmware(sampleFirmware().c_str()), c.status == BRISEL_OK ? BRISEL_OK : BRISEL_NOT_CONNECTED);
    }
}

TEST_F(Library, DisconnectClosesTheTransportItOpened) {
    ASSERT_EQ(brisel_connect("SPITRANS=SIM"), BRISEL_OK);
    EXPECT_STREQ(quell_getvar("SPITRANS"), "SIM");
    EXPECT_EQ(dut.coreType(), vdut::kCoreTypeWifi);
    EXPECT_EQ(dut.selectedProcType(), vdut::kProcTypeWifi);
    ASSERT_EQ(brisel_disconnect(nullptr), BRISEL_OK);
    EXPECT_EQ(lastError(), "Operation completed successfully");
    EXPECT_EQ(quell_isopen(), 0);

    // A transport another module closed ends the connection; one it opened
    // after that is not the library's to close.
    ASSERT_EQ(brisel_connect(nullptr), BRISEL_OK);
    quell_close();
    EXPECT_EQ(brisel_init_radio(nullptr), BRISEL_NOT_CONNECTED);
    EXPECT_EQ(lastError(), "init_radio: not connected to a DUT; call connect first");
    ASSERT_NE(quell_open(nullptr, 1, -1), 0);
    ASSERT_EQ(brisel_disconnect(nullptr), BRISEL_OK);
    EXPECT_EQ(quell_isopen(), 1);
}

// The header's format has its reader's own tests (common/wifichip); here
// the file around it and the texts the library gives.
TEST_F(Library, FirmwareFileMustExistAndCarryAVersionHeader) {
    ASSERT_EQ(brisel_connect(nullptr), BRISEL_OK);
    const std::string dir = bytes_testing::processScratchFolder() + "brisel-dir";
    mkdir(dir.c_str(), 0700);
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {"", "load_firmware: no firmware file given"},
        {"/nonexistent/wifi.fw", "load_firmware: cannot open firmware file '/nonexistent/wifi.fw': No such file or directory"},
        {dir, "load_firmware: firmware file '" + dir + "' is not a regular file"},
        {writeFile("bad1.fw", "not firmware\n"), "is not a Wi-Fi firmware image"},
        {writeFile("bad4.fw", ""), "is not a Wi-Fi firmware image"},
        {writeFile("minus.fw", "brisel-wifi-firmware 1.2.3.-4\n"),
         "its first line should be 'brisel-wifi-firmware A.B.C.D' with parts 0..255 of 1 to 3 digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(brisel_load_firmware(c.path.c_str()), BRISEL_FIRMWARE);
        EXPECT_NE(lastError().find(c.text), std::string::npos) << lastError();
        EXPECT_EQ(brisel_get_firmware_version(), 0u);
    }
    ASSERT_EQ(brisel_load_firmware(writeFile("crlf.fw", "brisel-wifi-firmware 255.0.3.9\r\nimage").c_str()), BRISEL_OK);
    EXPECT_EQ(brisel_get_firmware_version(), 0xFF000309u);
    ASSERT_EQ(brisel_load_firmware(writeFile("zeros.fw", "brisel-wifi-firmware 000.01.255.007\n").c_str()), BRISEL_OK);
    EXPECT_EQ(brisel_get_firmware_version(), 0x0001FF07u);
    ASSERT_EQ(brisel_disconnect(nullptr), BRISEL_OK);
    EXPECT_EQ(brisel_get_firmware_version(), 0u);
}

// Each case: the steps that set the scene, then the command that is refused.
TEST_F(Library, OutOfOrderCommandsAreRefusedWithTheCommandToCallFirst) {
    const std::string firmware = sampleFirmware();
    brisel_rx_params rx{};
    rx.channel = 6;
    // Rate and interval stay 0, which means 1 Mbit/s with frames sent back to back.
    brisel_tx_params tx{};
    tx.channel = 6;
    tx.length = 100;
    brisel_cw_params cw{};
    cw.channel = 1;
    brisel_rx_counters rxCounters{};
    brisel_tx_counters txCounters{};
    const brisel_deep_sleep_params sleep{1};

    // These return the status, so the same lambda can serve as a step that must succeed or as the
    // command under test.
    auto connect = [] { return brisel_connect(nullptr); };
    auto load = [&] { return brisel_load_firmware(firmware.c_str()); };
    auto init = [] { return brisel_init_radio(nullptr); };
    // Three frames of 992 us each (1 Mbit/s, 100 octets), all sent 10 ms later.
    const brisel_tx_persist_data threeFrames{3};
    // Leaves a counted transmission that has run out but was not stopped, the state that two rows
    // below need. It returns BRISEL_OK whatever happens, since its own EXPECT lines report any
    // failure.
    auto sendThree = [&] {
        EXPECT_EQ(brisel_tx_set_persist_data(&threeFrames), BRISEL_OK);
        EXPECT_EQ(brisel_tx_set_params(&tx), BRISEL_OK);
        EXPECT_EQ(brisel_tx_start(nullptr), BRISEL_OK);
        // Frames leave at 0, 992 and 1984 us, so 10 ms is ample for all three.
        clock.advanceMs(10);
        EXPECT_EQ(brisel_tx_read(&txCounters), BRISEL_OK);
        EXPECT_EQ(txCounters.ctr_frames_left_to_send, 0u);
        EXPECT_EQ(txCounters.flags, 0u);
        return BRISEL_OK;
    };
    // Steps run in order and must each succeed; then the command must give exactly this status and
    // text. The rows climb through the states: unconnected, no firmware, radio off, idle, busy,
    // ended but not stopped, and asleep. The last row connects a second time while receiving,
    // which must forget the earlier reception.
    const struct {
        const char* name;
        std::vector<std::function<int()>> steps;
        std::function<int()> command;
        int status;
        const char* text;
    } cases[] = {
        {"rx_read unconnected", {}, [&] { return brisel_rx_read(&rxCounters); }, BRISEL_NOT_CONNECTED,
         "rx_read: not connected to a DUT; call connect first"},
        {"firmware unconnected", {}, load, BRISEL_NOT_CONNECTED, "load_firmware: not connected to a DUT; call connect first"},
        {"init_radio without firmware", {connect}, init, BRISEL_FIRMWARE,
         "init_radio: no firmware is loaded; call load_firmware first"},
        {"rx_start radio off", {connect, load}, [&] { return brisel_rx_start(&rx); }, BRISEL_WRONG_STATE,
         "rx_start: the radio is off; call init_radio first"},
        {"rx_read before rx_start", {connect, load, init}, [&] { return brisel_rx_read(&rxCounters); }, BRISEL_WRONG_STATE,
         "rx_read: reception has not been started; call rx_start first"},
        {"rx_stop idle", {connect, load, init}, [] { return brisel_rx_stop(nullptr); }, BRISEL_WRONG_STATE,
         "rx_stop: no reception is running; start one with rx_start"},
        {"tx_start without params", {connect, load, init}, [] { return brisel_tx_start(nullptr); }, BRISEL_WRONG_STATE,
         "tx_start: no transmit parameters; call tx_set_params first"},
        {"tx_read before tx_start", {connect, load, init, [&] { return brisel_tx_set_params(&tx); }},
         [&] { return brisel_tx_read(&txCounters); }, BRISEL_WRONG_STATE,
         "tx_read: no transmission has been started; call tx_start first"},
        {"cw_start while receiving", {connect, load, init, [&] { return brisel_rx_start(&rx); }},
         [&] { return brisel_cw_start(&cw); }, BRISEL_WRONG_STATE,
         "cw_start: reception is running; stop it with rx_stop first"},
        {"deinit while transmitting",
         {connect, load, init, [&] { return brisel_tx_set_params(&tx); }, [] { return brisel_tx_start(nullptr); }},
         [] { return brisel_deinit_radio(nullptr); }, BRISEL_WRONG_STATE,
         "deinit_radio: transmission is running; stop it with tx_stop first"},
        {"tx_start after a counted transmission ended", {connect, load, init, sendThree},
         [] { return brisel_tx_start(nullptr); }, BRISEL_WRONG_STATE,
         "tx_start: the transmission has ended, but tx_stop must still be called first"},
        {"rx_start after a counted transmission ended", {connect, load, init, sendThree},
         [&] { return brisel_rx_start(&rx); }, BRISEL_WRONG_STATE,
         "rx_start: the transmission has ended, but tx_stop must still be called first"},
        {"cw_stop idle", {connect, load, init}, [] { return brisel_cw_stop(nullptr); }, BRISEL_WRONG_STATE,
         "cw_stop: no carrier wave is running; start one with cw_start"},
        {"deep sleep with radio on", {connect, load, init}, [&] { return brisel_deep_sleep(&sleep); }, BRISEL_WRONG_STATE,
         "deep_sleep: the radio is on; call deinit_radio first"},
        {"init_radio in deep sleep", {connect, load, [&] { return brisel_deep_sleep(&sleep); }}, init, BRISEL_WRONG_STATE,
         "init_radio: the chip is in deep sleep; wake it with deep_sleep (enter_deep_sleep 0) first"},
        {"rx_read after reconnect", {connect, load, init, [&] { return brisel_rx_start(&rx); }, connect, load, init},
         [&] { return brisel_rx_read(&rxCounters); }, BRISEL_WRONG_STATE,
         "rx_read: reception has not been started; call rx_start first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, a row would inherit the state that the row before it reached, and its
        // refusal could come from the wrong cause.
        brisel_testing_reset();
        // ASSERT ends the whole test here, because a failed step leaves a scene in which the
        // refusal proves nothing.
        for (const auto& step : c.steps) ASSERT_EQ(step(), BRISEL_OK) << lastError();
        EXPECT_EQ(c.command(), c.status);
        EXPECT_EQ(lastError(), c.text);
    }
}

// Sends one bad member at a time and checks that the text names the value and the accepted range.
// The radio is on throughout, so a refusal can't come from the connection or radio state.
TEST_F(Library, RecordsOutOfRangeAreRefusedNamingTheMemberAndRange) {
    radioOn();
    brisel_tx_params tx{};
    tx.iface = 1;
    tx.channel = 36;
    tx.length = 100;
    // Rates 0 to 3 are the 11b ones, so 2 is in the table but not open to iface 1.
    tx.rate = 2;
    EXPECT_EQ(brisel_tx_set_params(&tx), BRISEL_BAD_ARGUMENT);
    EXPECT_EQ(lastError(), "tx_set_params: rate 2 is an 11b rate, which the 5 GHz radio lacks; give 4..27");
    // The rate is made valid so that the interval is the only thing left to refuse.
    tx.rate = 4;
    tx.interval = 100;  // 20 us + 800 bits at 6 Mbit/s = 154 us
    EXPECT_EQ(brisel_tx_set_params(&tx), BRISEL_BAD_ARGUMENT);
    EXPECT_EQ(lastError(),
              "tx_set_params: interval 100 us is shorter than the frame's airtime; give 0 (back to back) or at least 154");

    brisel_rx_params rx{};
    rx.channel = 15;
    EXPECT_EQ(brisel_rx_start(&rx), BRISEL_BAD_ARGUMENT);
    EXPECT_EQ(lastError(), "rx_start: channel 15 is not a 2.4 GHz channel; give 1..14");
    rx.channel = 6;
    // 2412 MHz is the centre of channel 1, so it is a real frequency that contradicts channel 6,
    // whose centre is 2407 + 30 = 2437.
    rx.freq = 2412;
    EXPECT_EQ(brisel_rx_start(&rx), BRISEL_BAD_ARGUMENT);
    EXPECT_EQ(lastError(), "rx_start: freq 2412 MHz is not the centre of channel 6; give 0 or 2437");

    // One above the highest accepted trim.
    const brisel_xtal_trim trim{128};
    EXPECT_EQ(brisel_set_xtal_trim(&trim), BRISEL_BAD_ARGUMENT);
    EXPECT_EQ(lastError(), "set_xtal_trim: trim 128 is out of range; give 0..127");

    const brisel_fem_txrx_en fem{1, 0, 2, 0};
    EXPECT_EQ(brisel_set_fem_txrx_en(&fem), BRISEL_BAD_ARGUMENT);
    EXPECT_EQ(lastError(), "set_fem_txrx_en: wl_tx_en_5g is 2; give 0 or 1");

    // Both rx_start calls were refused, so no reception exists, yet the answer is about the
    // argument: the null pointer is reported ahead of the wrong state.
    EXPECT_EQ(brisel_rx_read(nullptr), BRISEL_BAD_ARGUMENT);
    EXPECT_EQ(lastError(), "rx_read: no record given (null pointer)");
}

TEST_F(Library, GpioOutputsReadBackAndInputsReadHigh) {
    radioOn();
    brisel_gpio_assignment assignment{};
    for (int line = 0; line < 4; ++line) assignment.usage[line] = 1;
    assignment.usage[4] = 2;
    ASSERT_EQ(brisel_gpio_assign(&assignment), BRISEL_OK);
    const brisel_gpio_set_levels set{0x000F, 0x0005, 0x0001};
    ASSERT_EQ(brisel_gpio_set(&set), BRISEL_OK);

    brisel_gpio_levels levels{};
    // The record goes in with a zero mask and comes back with 0xFFFF: zero asks for all 16 lines.
    ASSERT_EQ(brisel_gpio_get(&levels), BRISEL_OK);
    EXPECT_EQ(levels.mask, 0xFFFF);
    EXPECT_EQ(levels.value, 0xFFE4);  // outputs 0100, function line low, inputs high
    // A nonzero mask limits the answer to its own lines; 0 and 1 are both low, so the value is 0.
    levels = {0x0003, 0};
    ASSERT_EQ(brisel_gpio_get(&levels), BRISEL_OK);
    EXPECT_EQ(levels.mask, 0x0003);
    EXPECT_EQ(levels.value, 0x0000);

    // Bit 5 is the lowest line that is still an input.
    const brisel_gpio_set_levels onInput{0x0020, 0x0020, 0};
    EXPECT_EQ(brisel_gpio_set(&onInput), BRISEL_BAD_ARGUMENT);
    EXPECT_EQ(lastError(), "gpio_set: line 5 is not an output; assign it with gpio_assign (usage 1) first");
    assignment.usage[15] = 3;
    EXPECT_EQ(brisel_gpio_assign(&assignment), BRISEL_BAD_ARGUMENT);
    EXPECT_EQ(lastError(), "gpio_assign: usage of line 15 is 3; give 0 (input), 1 (output) or 2 (radio function)");
}

TEST_F(Library, DebugCommandsEchoTheirParametersAndCount) {
    radioOn();
    brisel_debug_request request{};
    // Command 1 fills the reply buffer: uparam0 gives the number of words and uparam1 the first
    // value, which then counts up.
    request.command = 1;
    request.uparam0 = 3;
    request.uparam1 = 0xFFFF;
    request.uparam3 = 9;
    request.param0 = -5;
    request.param3 = 7;
    brisel_debug_reply reply{};
    ASSERT_EQ(brisel_debug_cmd(&request, &reply), BRISEL_OK);
    EXPECT_EQ(reply.uval0, 3);
    EXPECT_EQ(reply.uval1, 0xFFFF);
    EXPECT_EQ(reply.uval3, 9);
    EXPECT_EQ(reply.val0, -5);
    EXPECT_EQ(reply.val3, 7);
    ASSERT_EQ(reply.count, 3);
    // Starting at the highest 16-bit value shows that the counting wraps to 0 instead of stopping.
    EXPECT_EQ(reply.buf[0], 0xFFFF);
    EXPECT_EQ(reply.buf[1], 0);
    EXPECT_EQ(reply.buf[2], 1);

    // The reply isn't cleared, so the checks below also show that the old count of 3 is
    // overwritten. With uparam0 at 0, the 2 in uval0 is the command's own answer and no echo.
    request = {};
    request.command = 2;
    ASSERT_EQ(brisel_debug_cmd(&request, &reply), BRISEL_OK);
    EXPECT_EQ(reply.uval0, 2);
    EXPECT_EQ(reply.count, 0);

    request.command = 1;
    // One more than the 230 words that a reply can hold.
    request.uparam0 = 231;
    EXPECT_EQ(brisel_debug_cmd(&request, &reply), BRISEL_BAD_ARGUMENT);
    EXPECT_EQ(lastError(), "debug_cmd: command 1: uparam0 (words) is 231; give 0..230");
    // An unknown command is answered as a DUT error rather than a bad argument, and uparam0, still
    // 231, draws no complaint.
    request.command = 77;
    EXPECT_EQ(brisel_debug_cmd(&request, &reply), BRISEL_DUT_ERROR);
    EXPECT_EQ(lastError(), "debug_cmd: the firmware does not know command 77; give 0 (ping), 1 (buffer) or 2 (command count)");
}

// Runs without connecting: get_version works in that state, and set_xtal_trim is refused in it,
// which the record check needs.
TEST_F(Library, InjectedFailuresAndRecordsReachTests) {
    const brisel_version version{1, 2, 3, 4};
    brisel_testing_set_version(&version);
    brisel_version read{};
    ASSERT_EQ(brisel_get_version(&read), BRISEL_OK);
    EXPECT_EQ(read.major, 1);
    EXPECT_EQ(read.build, 4);

    // The status 9 comes back unchanged, and the library adds the operation's name in front of the
    // text.
    brisel_testing_fail_next("get_version", 9, "version register unreadable");
    EXPECT_EQ(brisel_get_version(&read), 9);
    EXPECT_EQ(lastError(), "get_version: version register unreadable");
    EXPECT_EQ(brisel_get_version(&read), BRISEL_OK);  // only the next call fails

    // SetUp has reset the library, so no trim has been received yet and the result is empty.
    EXPECT_FALSE(brisel::testing::lastRecord<brisel_xtal_trim>("set_xtal_trim"));
    const brisel_xtal_trim trim{77};
    EXPECT_EQ(brisel_set_xtal_trim(&trim), BRISEL_NOT_CONNECTED);  // kept although refused
    EXPECT_EQ(brisel::testing::lastRecord<brisel_xtal_trim>("set_xtal_trim")->trim, 77);
    // The caller's record is an 8-byte version, not the size of the stored trim, so the copy is
    // refused.
    EXPECT_EQ(brisel_testing_last_record("set_xtal_trim", &read, sizeof read), -1);
}

}  // namespace
}  // namespace brisel_test
