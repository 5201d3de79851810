/*
 * Runs the command connection against a simulated DUT and its firmware model, then checks both
 * ends: the code and octets the caller gets, and the words the firmware recorded in
 * lastExchange(). The fixture supplies an open connection, a stored MIB value and cleared access
 * counters, so counts in a test start from zero. Time comes from a test clock, which lets long
 * time-outs be checked as milliseconds slept. Faults are switched on in the firmware model, added
 * to the DUT, or produced by small behaviours that wrap the firmware. Octets from a successful get
 * go back through take(), which copies and releases them.
 */
#include <cstring>

#include "running_dut.h"

namespace zqcmd_test {
namespace {

// Code built against this class calls these functions by their index in the vtable. Inserting or
// reordering a virtual function would send such calls to the wrong function without a compile or
// link error, so the indices are pinned here.
TEST(ZqcmdClass, VirtualOperationsKeepTheirSlotOrder) {
    // Itanium ABI: a pointer to a virtual member holds 1 + its vtable offset.
    // Its Arm variant holds the offset itself and marks a virtual member in
    // the low bit of the this-adjustment instead.
    const auto slot = [](auto member) {
        // The two words are the function part and the this-adjustment. The assertion below stops
        // the build on an ABI that lays member pointers out differently.
        ptrdiff_t raw[2];
        static_assert(sizeof(member) == sizeof(raw));
        std::memcpy(raw, &member, sizeof raw);
#if defined(__aarch64__) || defined(__arm__)
        // With 8-byte pointers an offset of 16 gives slot 2. A member that is no longer virtual
        // gives -1, which matches no expected slot.
        return (raw[1] & 1) ? raw[0] / static_cast<ptrdiff_t>(sizeof(void*)) : ptrdiff_t{-1};
#else
        // The same slot 2 is stored here as 17: (17 - 1) / 8 = 2.
        return (raw[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*));
#endif
    };
    EXPECT_EQ(slot(&vormak::zqcmd_trans::read), 0);
    EXPECT_EQ(slot(&vormak::zqcmd_trans::openFromSlut), 1);
    EXPECT_EQ(slot(&vormak::zqcmd_trans::setCommandBuffer), 2);
    EXPECT_EQ(slot(&vormak::zqcmd_trans::close), 3);
    EXPECT_EQ(slot(&vormak::zqcmd_trans::isReady), 4);
    EXPECT_EQ(slot(&vormak::zqcmd_trans::transact), 5);
    // release is overloaded, so the cast has to name the uint16_t overload before its address can
    // be passed to the generic lambda.
    EXPECT_EQ(slot(static_cast<void (vormak::zqcmd_trans::*)(uint16_t*)>(&vormak::zqcmd_trans::release)), 6);
}

TEST_F(RunningDut, OpenFromSlutFindsTheFirmwaresCommandBuffer) {
    EXPECT_TRUE(connection().isReady());
    EXPECT_EQ(vormak::toWordAddress(connection().commandBuffer()), kCommandWord);
    EXPECT_EQ(vdut::dut().commandBuffer(), kCommandWord);
    EXPECT_TRUE(transportLockIsFree());

    vdut::dut().resetForTest();  // no firmware: no table to read
    // This reopens a connection that was ready a moment ago. The failure must also take the ready
    // state away, not just return a code.
    EXPECT_EQ(connection().openFromSlut(), vormak::kZqcmdNotReady);
    EXPECT_FALSE(connection().isReady());
    EXPECT_TRUE(transportLockIsFree());
}

TEST_F(RunningDut, SetAndGetCarryOneOctetPerWord) {
    const uint8_t value[] = {0x01, 0xFF, 0x80};
    ASSERT_EQ(connection().set(1002, value, 3), vormak::kZqcmdOk);
    EXPECT_EQ(firmware->mibValue(1002), std::vector<uint8_t>({0x01, 0xFF, 0x80}));
    Octets got;
    ASSERT_EQ(get(1002, got), vormak::kZqcmdOk);
    EXPECT_EQ(take(got), std::vector<uint8_t>({0x01, 0xFF, 0x80}));
    // The last exchange is the get: type 3, then the sequence number, then 1002 = 0x03EA split
    // into 0xEA and 0x03, then 0. The sequence number is copied from the recorded request because
    // its value does not matter here.
    EXPECT_EQ(firmware->lastExchange().request, std::vector<uint16_t>({3, firmware->lastExchange().request[1], 0xEA, 0x03, 0}));
    EXPECT_EQ(clock.sleepCalls(), 0u) << "a firmware that answers at once is never waited for";
}

// A request is five header words plus one word per octet, with one payload word even when there
// are no octets. That gives 5 + 1 = 6, 5 + 3 = 8 and 5 + 8 = 13 words.
TEST_F(RunningDut, SetRequestsCarryAtLeastOnePayloadWord) {
    struct Case {
        uint16_t octets;
        size_t requestWords;
    };
    const uint8_t payload[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    for (const Case c : {Case{0, 6}, Case{3, 8}, Case{8, 13}}) {
        // Each set advances the counter, so it is put back for each case. Only its low octet,
        // 0x34, appears in the request.
        vormak::commandSequenceCounter() = 0x1234;
        EXPECT_EQ(connection().set(0x0102, c.octets ? payload : nullptr, c.octets), vormak::kZqcmdOk) << c.octets;
        const std::vector<uint16_t> request = firmware->lastExchange().request;
        ASSERT_EQ(request.size(), c.requestWords) << c.octets;
        EXPECT_EQ(std::vector<uint16_t>(request.begin(), request.begin() + 5),
                  std::vector<uint16_t>({5, 0x34, 0x02, 0x01, 0}));
        for (uint16_t i = 0; i < c.octets; ++i) EXPECT_EQ(request[5 + i], payload[i]);
    }
}

TEST_F(RunningDut, GetOfAnEmptyValueGivesNoOctets) {
    firmware->setMibValue(1001, {});
    // Starts from a non-null pointer and a non-zero count, so the checks below prove that get
    // overwrites both for an empty value.
    Octets got{reinterpret_cast<uint8_t*>(&got), 99};
    ASSERT_EQ(get(1001, got), vormak::kZqcmdOk);
    EXPECT_EQ(firmware->lastExchange().response.size(), 5u);
    EXPECT_EQ(got.count, 0);
    EXPECT_EQ(got.data, nullptr);
}

// The counter has 16 bits but the PDU carries only its low octet. The 258 gets use the numbers 0
// to 257, so the PDU shows 0 again at 256 and 1 at 257, while the counter reads 258 afterwards.
TEST_F(RunningDut, SequenceNumberWrapsInThePduWhileTheCounterKeepsCounting) {
    vormak::commandSequenceCounter() = 0;
    for (int i = 0; i < 258; ++i) {
        Octets got;
        ASSERT_EQ(get(kMibVar, got), vormak::kZqcmdOk) << i;
        take(got);
        ASSERT_EQ(firmware->lastExchange().request[1], i & 0xFF) << i;
    }
    EXPECT_EQ(vormak::commandSequenceCounter(), 258);

    // At the top of the 16-bit range the PDU carries 0xFF and the counter itself wraps to 0.
    vormak::commandSequenceCounter() = 0xFFFF;
    ASSERT_EQ(connection().set(kMibVar, nullptr, 0), vormak::kZqcmdOk);
    EXPECT_EQ(firmware->lastExchange().request[1], 0xFF);
    EXPECT_EQ(vormak::commandSequenceCounter(), 0);
}

TEST_F(RunningDut, AnExchangeHoldsTheTransportLock) {
    // Empty until the handler runs, which tells a handler that was never called apart from one
    // that found the lock held.
    std::optional<bool> freeDuringExchange;
    firmware->setVariableHandler(2000, {[&freeDuringExchange](vdut::UwbFirmware&) {
                                            freeDuringExchange = transportLockIsFree();
                                            return vdut::VariableReply{0, {7}};
                                        },
                                        {}});
    Octets got;
    ASSERT_EQ(get(2000, got), vormak::kZqcmdOk);
    EXPECT_EQ(take(got), std::vector<uint8_t>({7}));
    ASSERT_TRUE(freeDuringExchange.has_value());
    EXPECT_FALSE(*freeDuringExchange);
    EXPECT_TRUE(transportLockIsFree());
}

// A wait for the firmware to leave a state rings the doorbell and sleeps up to 5000 ms, five times
// over, before it gives up: 25000 ms on the test clock.
TEST_F(RunningDut, FirmwareStuckInAStateTimesOutAfterFiveSignals) {
    firmware->setFaults(faultsWith([](vdut::UwbFirmwareFaults& x) { x.stallIn = vdut::CommandState::EndExchange; }));
    Octets got;
    EXPECT_EQ(get(kMibVar, got), vormak::kZqcmdTimeout);
    EXPECT_EQ(vdut::dut().counts(zqcmd_spi::kDoorbell).writes, 5u);
    EXPECT_EQ(clock.sleptMs(), 5u * 5000u);
    EXPECT_EQ(got.data, nullptr);
    EXPECT_TRUE(transportLockIsFree());

    // The next exchange brings the firmware back to idle.
    firmware->clearFaults();
    ASSERT_EQ(get(kMibVar, got), vormak::kZqcmdOk);
    EXPECT_EQ(take(got), std::vector<uint8_t>({1, 2, 3}));
}

TEST_F(RunningDut, AWorkingFirmwareIsPolledWithoutPauseForOneSecond) {
    firmware->setFaults(faultsWith([](vdut::UwbFirmwareFaults& x) { x.stallIn = vdut::CommandState::Working; }));
    // The poll loop never sleeps, so the clock has to move as it is read. At 0.1 ms a read, one
    // second passes after about 10000 reads; with a standing clock the loop would not end.
    clock.setAdvancePerReadNs(100'000);
    benchkit::StopWatch watch;
    watch.start();
    EXPECT_EQ(connection().set(kMibVar, nullptr, 0), vormak::kZqcmdTimeout);
    EXPECT_GE(watch.elapsedMs(), 1000u);
    // The margin of 100 ms leaves room for clock reads outside the poll loop.
    EXPECT_LT(watch.elapsedMs(), 1100u);
    EXPECT_EQ(clock.sleptMs(), 0u);
}

// Lets the firmware take up the end of an exchange (7 -> 0) only once the
// state word has been polled for `delayMs` on the test clock.
class SlowToIdle : public vdut::ChipBehaviour {
public:
    SlowToIdle(std::shared_ptr<vdut::UwbFirmware> firmware, benchkit::TestClock& clock, uint32_t delayMs)
        : firmware_(std::move(firmware)), clock_(clock), delayMs_(delayMs) {}

    // Holds back a doorbell that arrives while the state word says the exchange has ended, and
    // passes other writes straight to the firmware.
    void onSpiWrite(vdut::Dut& dut, uint16_t address, uint16_t value) override {
        if (address == zqcmd_spi::kDoorbell && dut.peek(kCommandWord) == vormak::kStateEnd) {
            // Only the first doorbell starts the delay. A repeated one must not restart it, or the
            // wait would grow with each signal.
            if (!pendingSince_) pendingSince_ = clock_.now();
            return;
        }
        firmware_->onSpiWrite(dut, address, value);
    }
    // Once the delay is over, a poll of the state word delivers the doorbell held back earlier.
    // Clearing the pending time first leaves the next end of an exchange to start a delay of its
    // own.
    void onSpiRead(vdut::Dut& dut, uint16_t address) override {
        if (address == kCommandWord && pendingSince_ && benchkit::elapsedMsBetween(*pendingSince_, clock_.now()) >= delayMs_) {
            pendingSince_.reset();
            firmware_->onSpiWrite(dut, zqcmd_spi::kDoorbell, 0);
        }
    }

private:
    std::shared_ptr<vdut::UwbFirmware> firmware_;
    benchkit::TestClock& clock_;
    uint32_t delayMs_;
    std::optional<benchkit::ClockTime> pendingSince_;
};

// An exchange waits for idle twice, so 2 x 30 = 60 ms are slept normally and 120 ms with the
// setting on. The value is matched as a whole word without regard to case: "On" counts, "ONX" does
// not. As "ONX" follows "On", it also shows that the setting can be turned off again on an open
// connection.
TEST_F(RunningDut, ReproducibleTimingDoublesEveryWait) {
    vdut::dut().setBehaviour(std::make_shared<SlowToIdle>(firmware, clock, 30));
    struct Case {
        const char* setting;
        uint64_t sleptMs;  // two waits for idle of 30 ms each per exchange
    };
    for (const Case c : {Case{"OFF", 60}, Case{"on", 120}, Case{"On", 120}, Case{"ONX", 60}}) {
        ASSERT_EQ(quell_setvar("SPIDEBUG_REPRODUCIBLE", c.setting), 0);
        clock.resetCounts();
        EXPECT_EQ(connection().set(kMibVar, nullptr, 0), vormak::kZqcmdOk) << c.setting;
        EXPECT_EQ(clock.sleptMs(), c.sleptMs) << c.setting;
    }
}

// Announces every response as one word shorter than the PDU header.
class ShortensResponses : public vdut::ChipBehaviour {
public:
    explicit ShortensResponses(std::shared_ptr<vdut::UwbFirmware> firmware) : firmware_(std::move(firmware)) {}
    // The firmware has to handle the write first, because it may be this write that makes the
    // response ready and stores its true length. The length word after the state word is then
    // overwritten with 5 - 1 = 4.
    void onSpiWrite(vdut::Dut& dut, uint16_t address, uint16_t value) override {
        firmware_->onSpiWrite(dut, address, value);
        if (dut.peek(kCommandWord) == static_cast<uint16_t>(vdut::CommandState::ResponseReady))
            dut.poke(kCommandWord + 1, vormak::kPduHeaderWords - 1);
    }

private:
    std::shared_ptr<vdut::UwbFirmware> firmware_;
};

struct FailureCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture and get what they
    // change as arguments.
    void (*arrange)(RunningDut&, vdut::UwbFirmware&, benchkit::TestClock&);
    int code;
    bool exchangeFails = true;  // transact itself fails, not only the PDU check
};

class ExchangeFailure : public RunningDut, public ::testing::WithParamInterface<FailureCase> {};

// Runs the failure through get and then, where transact itself fails, through a bare transact. The
// arranged fault stays in place for both calls.
TEST_P(ExchangeFailure, GivesItsCodeNoResponseAndReleasesTheLock) {
    GetParam().arrange(*this, *firmware, clock);
    // A pointer that must not survive: if get left it alone, the null check below would fail.
    Octets got{reinterpret_cast<uint8_t*>(this), 77};
    EXPECT_EQ(get(kMibVar, got), GetParam().code);
    EXPECT_EQ(got.data, nullptr);
    EXPECT_EQ(got.count, 0);
    EXPECT_TRUE(transportLockIsFree());

    uint16_t* response = reinterpret_cast<uint16_t*>(this);
    uint16_t words = 77;
    // A hand-built get request: type 3, sequence number 0, 1000 = 0x03E8 as 0xE8 and 0x03, then 0.
    const uint16_t request[5] = {3, 0, kMibVar & 0xFF, kMibVar >> 8, 0};
    if (GetParam().exchangeFails) {
        EXPECT_EQ(connection().transact(request, 5, &response, &words, true), GetParam().code);
        EXPECT_EQ(response, nullptr);
        EXPECT_EQ(words, 0);
        EXPECT_TRUE(transportLockIsFree());
    }
}

void faults(vdut::UwbFirmware& firmware, vdut::UwbFirmwareFaults f) { firmware.setFaults(f); }

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Codes, ExchangeFailure,
    ::testing::Values(
        FailureCase{"NotSetUp", [](RunningDut&, vdut::UwbFirmware&, benchkit::TestClock&) {
                        vormak::library().connection->close();
                    }, vormak::kZqcmdNotReady},
        FailureCase{"EmptyResponse", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock&) {
                        faults(f, faultsWith([](vdut::UwbFirmwareFaults& x) { x.emptyResponse = true; }));
                    }, vormak::kZqcmdBadResponseLength},
        FailureCase{"ResponseShorterThanHeader", [](RunningDut&, vdut::UwbFirmware&, benchkit::TestClock&) {
                        // The firmware announces a 4-word response.
                        vdut::dut().setBehaviour(std::make_shared<ShortensResponses>(vdut::uwbFirmware(vdut::dut())));
                    }, vormak::kZqcmdBadResponseLength, false},
        FailureCase{"UntranslatableBuffer", [](RunningDut&, vdut::UwbFirmware&, benchkit::TestClock&) {
                        // The connection still counts as set up, so the failure comes from
                        // translating the address and has a code other than the one for a closed
                        // connection.
                        vormak::library().connection->setCommandBuffer({17, 0x400});
                    }, vormak::kZqcmdBadBufferPointer},
        FailureCase{"StuckInEnd", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock&) {
                        faults(f, faultsWith([](vdut::UwbFirmwareFaults& x) { x.stallIn = vdut::CommandState::EndExchange; }));
                    }, vormak::kZqcmdTimeout},
        FailureCase{"RequestNotTakenUp", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock&) {
                        faults(f, faultsWith([](vdut::UwbFirmwareFaults& x) { x.stallIn = vdut::CommandState::RequestWritten; }));
                    }, vormak::kZqcmdTimeout},
        FailureCase{"NeverAnswers", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock& clock) {
                        // This state is polled without sleeping, so the clock must advance on
                        // reads for the time-out to come. The stalls in the rows above sleep,
                        // which moves the test clock by itself.
                        clock.setAdvancePerReadNs(100'000);
                        faults(f, faultsWith([](vdut::UwbFirmwareFaults& x) { x.stallIn = vdut::CommandState::Working; }));
                    }, vormak::kZqcmdTimeout},
        FailureCase{"StateWordUnreadable", [](RunningDut&, vdut::UwbFirmware&, benchkit::TestClock&) {
                        // A failed access to the chip has no code of its own here: an unreadable
                        // state word and a failed request write both come back as a time-out.
                        vdut::dut().addFault(vdut::Fault::failRead(kCommandWord));
                    }, vormak::kZqcmdTimeout},
        FailureCase{"RequestWriteFails", [](RunningDut&, vdut::UwbFirmware&, benchkit::TestClock&) {
                        vdut::dut().addFault(vdut::Fault::failWrite(kPduWord));
                    }, vormak::kZqcmdTimeout},
        FailureCase{"BufferRefused", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock&) {
                        faults(f, faultsWith([](vdut::UwbFirmwareFaults& x) { x.refuseBuffer = true; }));
                    }, vormak::kZqcmdNoBuffer},
        FailureCase{"WrongSequence", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock&) {
                        // From this row on the exchange completes and a response arrives. It is
                        // the check of its header against the request that rejects it.
                        faults(f, faultsWith([](vdut::UwbFirmwareFaults& x) { x.wrongSequence = true; }));
                    }, vormak::kZqcmdMismatch, false},
        FailureCase{"WrongType", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock&) {
                        faults(f, faultsWith([](vdut::UwbFirmwareFaults& x) { x.wrongType = true; }));
                    }, vormak::kZqcmdMismatch, false},
        FailureCase{"WrongVariableId", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock&) {
                        faults(f, faultsWith([](vdut::UwbFirmwareFaults& x) { x.wrongVariableId = true; }));
                    }, vormak::kZqcmdMismatch, false},
        FailureCase{"NonZeroStatus", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock&) {
                        faults(f, faultsWith([](vdut::UwbFirmwareFaults& x) { x.forcedStatus = 1; }));
                    }, vormak::kZqcmdStatus, false},
        FailureCase{"UnknownVariable", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock&) {
                        f.setMibValue(kMibVar, {});
                        // The handler replies with a status and no octets, so a variable the
                        // fixture had stored now looks unknown. The caller gets the same code as
                        // for the forced status above.
                        f.setVariableHandler(kMibVar, {[](vdut::UwbFirmware&) {
                                                           return vdut::VariableReply{vdut::kStatusUnknownVariable, {}};
                                                       },
                                                       {}});
                    }, vormak::kZqcmdStatus, false}),
    [](const ::testing::TestParamInfo<FailureCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(RunningDut, NotSetUpFailsWithoutAnyTransportAccess) {
    connection().close();
    EXPECT_EQ(connection().set(kMibVar, nullptr, 0), vormak::kZqcmdNotReady);
    // The fixture cleared the counters before the test body, so a total of zero covers close() as
    // well as the refused set.
    EXPECT_EQ(vdut::dut().totalCounts().reads + vdut::dut().totalCounts().writes, 0u);
}

}  // namespace
}  // namespace zqcmd_test
