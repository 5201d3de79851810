#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quellink.h"
#include "timing/stopwatch.h"
#include "timing/test_clock.h"
#include "vdut/dut.h"
#include "vdut/uwb_firmware.h"
#include "vormak/library.h"
#include "vormak/test_seams.h"
#include "vormak/vormak.h"
#include "vormak/zqcmd.h"

namespace {

using vormak::zqcmd_spi;

constexpr uint16_t kMibVar = 1000;  // served by the firmware's MIB store
constexpr uint16_t kCommandWord = 0x8200;  // the firmware model's command buffer
constexpr uint16_t kPduWord = 0x8400;

bool transportLockIsFree() {
    bool free = false;
    std::thread probe([&free] {
        if (quell_lock(0) != 0) {
            free = true;
            quell_unlock();
        }
    });
    probe.join();
    return free;
}

template <class Set>
vdut::UwbFirmwareFaults faultsWith(Set set) {
    vdut::UwbFirmwareFaults faults;
    set(faults);
    return faults;
}

struct Octets {
    uint8_t* data = nullptr;
    uint16_t count = 0;
};

// A running virtual DUT with the firmware model, connected and with its
// command channel set up, on a test clock.
class RunningDut : public ::testing::Test {
protected:
    void SetUp() override {
        resetAll();
        firmware = vdut::startUwbFirmware(vdut::dut());
        ASSERT_EQ(vormak_connect("SPITRANS=SIM"), 0);
        ASSERT_EQ(connection().openFromSlut(), vormak::kZqcmdOk);
        firmware->setMibValue(kMibVar, {1, 2, 3});
        vdut::dut().clearCounts();
    }
    void TearDown() override {
        quell_setvar("SPIDEBUG_REPRODUCIBLE", "OFF");
        resetAll();
    }
    static void resetAll() {
        vormak_disconnect();
        quell_close();
        vdut::dut().resetForTest();
    }
    static zqcmd_spi& connection() { return *vormak::library().connection; }

    int get(uint16_t varId, Octets& out) { return connection().get(varId, &out.data, &out.count); }
    std::vector<uint8_t> take(Octets& octets) {
        std::vector<uint8_t> copy(octets.data, octets.data + octets.count);
        connection().release(octets.data);
        octets = {};
        return copy;
    }

    benchkit::TestClock clock;
    vormak::ScopedLibraryClock installedClock{clock};
    std::shared_ptr<vdut::UwbFirmware> firmware;
};

TEST(ZqcmdClass, VirtualOperationsKeepTheirSlotOrder) {
    // Itanium ABI: a pointer to a virtual member holds 1 + its vtable offset.
    const auto slot = [](auto member) {
        ptrdiff_t raw[2];
        static_assert(sizeof(member) == sizeof(raw));
        std::memcpy(raw, &member, sizeof raw);
        return (raw[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*));
    };
    EXPECT_EQ(slot(&vormak::zqcmd_trans::read), 0);
    EXPECT_EQ(slot(&vormak::zqcmd_trans::openFromSlut), 1);
    EXPECT_EQ(slot(&vormak::zqcmd_trans::setCommandBuffer), 2);
    EXPECT_EQ(slot(&vormak::zqcmd_trans::close), 3);
    EXPECT_EQ(slot(&vormak::zqcmd_trans::isReady), 4);
    EXPECT_EQ(slot(&vormak::zqcmd_trans::transact), 5);
    EXPECT_EQ(slot(static_cast<void (vormak::zqcmd_trans::*)(uint16_t*)>(&vormak::zqcmd_trans::release)), 6);
}

TEST_F(RunningDut, OpenFromSlutFindsTheFirmwaresCommandBuffer) {
    EXPECT_TRUE(connection().isReady());
    EXPECT_EQ(vormak::toWordAddress(connection().commandBuffer()), kCommandWord);
    EXPECT_EQ(vdut::dut().commandBuffer(), kCommandWord);
    EXPECT_TRUE(transportLockIsFree());

    vdut::dut().resetForTest();  // no firmware: no table to read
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
    EXPECT_EQ(firmware->lastExchange().request, std::vector<uint16_t>({3, firmware->lastExchange().request[1], 0xEA, 0x03, 0}));
    EXPECT_EQ(clock.sleepCalls(), 0u) << "a firmware that answers at once is never waited for";
}

TEST_F(RunningDut, SetRequestsCarryAtLeastOnePayloadWord) {
    struct Case {
        uint16_t octets;
        size_t requestWords;
    };
    const uint8_t payload[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    for (const Case c : {Case{0, 6}, Case{3, 8}, Case{8, 13}}) {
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
    Octets got{reinterpret_cast<uint8_t*>(&got), 99};
    ASSERT_EQ(get(1001, got), vormak::kZqcmdOk);
    EXPECT_EQ(firmware->lastExchange().response.size(), 5u);
    EXPECT_EQ(got.count, 0);
    EXPECT_EQ(got.data, nullptr);
}

TEST_F(RunningDut, SequenceNumberWrapsInThePduWhileTheCounterKeepsCounting) {
    vormak::commandSequenceCounter() = 0;
    for (int i = 0; i < 258; ++i) {
        Octets got;
        ASSERT_EQ(get(kMibVar, got), vormak::kZqcmdOk) << i;
        take(got);
        ASSERT_EQ(firmware->lastExchange().request[1], i & 0xFF) << i;
    }
    EXPECT_EQ(vormak::commandSequenceCounter(), 258);

    vormak::commandSequenceCounter() = 0xFFFF;
    ASSERT_EQ(connection().set(kMibVar, nullptr, 0), vormak::kZqcmdOk);
    EXPECT_EQ(firmware->lastExchange().request[1], 0xFF);
    EXPECT_EQ(vormak::commandSequenceCounter(), 0);
}

TEST_F(RunningDut, AnExchangeHoldsTheTransportLock) {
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
    clock.setAdvancePerReadNs(100'000);
    benchkit::StopWatch watch;
    watch.start();
    EXPECT_EQ(connection().set(kMibVar, nullptr, 0), vormak::kZqcmdTimeout);
    EXPECT_GE(watch.elapsedMs(), 1000u);
    EXPECT_LT(watch.elapsedMs(), 1100u);
    EXPECT_EQ(clock.sleptMs(), 0u);
}

// Lets the firmware take up the end of an exchange (7 -> 0) only once the
// state word has been polled for `delayMs` on the test clock.
class SlowToIdle : public vdut::ChipBehaviour {
public:
    SlowToIdle(std::shared_ptr<vdut::UwbFirmware> firmware, benchkit::TestClock& clock, uint32_t delayMs)
        : firmware_(std::move(firmware)), clock_(clock), delayMs_(delayMs) {}

    void onSpiWrite(vdut::Dut& dut, uint16_t address, uint16_t value) override {
        if (address == zqcmd_spi::kDoorbell && dut.peek(kCommandWord) == vormak::kStateEnd) {
            if (!pendingSince_) pendingSince_ = clock_.now();
            return;
        }
        firmware_->onSpiWrite(dut, address, value);
    }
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
    void onSpiWrite(vdut::Dut& dut, uint16_t address, uint16_t value) override {
        firmware_->onSpiWrite(dut, address, value);
        if (dut.peek(kCommandWord) == vormak::kStateResponseReady) dut.poke(kCommandWord + 1, vormak::kPduHeaderWords - 1);
    }

private:
    std::shared_ptr<vdut::UwbFirmware> firmware_;
};

struct FailureCase {
    const char* name;
    void (*arrange)(RunningDut&, vdut::UwbFirmware&, benchkit::TestClock&);
    int code;
    bool exchangeFails = true;  // transact itself fails, not only the PDU check
};

class ExchangeFailure : public RunningDut, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExchangeFailure, GivesItsCodeNoResponseAndReleasesTheLock) {
    GetParam().arrange(*this, *firmware, clock);
    Octets got{reinterpret_cast<uint8_t*>(this), 77};
    EXPECT_EQ(get(kMibVar, got), GetParam().code);
    EXPECT_EQ(got.data, nullptr);
    EXPECT_EQ(got.count, 0);
    EXPECT_TRUE(transportLockIsFree());

    uint16_t* response = reinterpret_cast<uint16_t*>(this);
    uint16_t words = 77;
    const uint16_t request[5] = {3, 0, kMibVar & 0xFF, kMibVar >> 8, 0};
    if (GetParam().exchangeFails) {
        EXPECT_EQ(connection().transact(request, 5, &response, &words, true), GetParam().code);
        EXPECT_EQ(response, nullptr);
        EXPECT_EQ(words, 0);
        EXPECT_TRUE(transportLockIsFree());
    }
}

void faults(vdut::UwbFirmware& firmware, vdut::UwbFirmwareFaults f) { firmware.setFaults(f); }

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
                        vormak::library().connection->setCommandBuffer({17, 0x400});
                    }, vormak::kZqcmdBadBufferPointer},
        FailureCase{"StuckInEnd", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock&) {
                        faults(f, faultsWith([](vdut::UwbFirmwareFaults& x) { x.stallIn = vdut::CommandState::EndExchange; }));
                    }, vormak::kZqcmdTimeout},
        FailureCase{"RequestNotTakenUp", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock&) {
                        faults(f, faultsWith([](vdut::UwbFirmwareFaults& x) { x.stallIn = vdut::CommandState::RequestWritten; }));
                    }, vormak::kZqcmdTimeout},
        FailureCase{"NeverAnswers", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock& clock) {
                        clock.setAdvancePerReadNs(100'000);
                        faults(f, faultsWith([](vdut::UwbFirmwareFaults& x) { x.stallIn = vdut::CommandState::Working; }));
                    }, vormak::kZqcmdTimeout},
        FailureCase{"StateWordUnreadable", [](RunningDut&, vdut::UwbFirmware&, benchkit::TestClock&) {
                        vdut::dut().addFault(vdut::Fault::failRead(kCommandWord));
                    }, vormak::kZqcmdTimeout},
        FailureCase{"RequestWriteFails", [](RunningDut&, vdut::UwbFirmware&, benchkit::TestClock&) {
                        vdut::dut().addFault(vdut::Fault::failWrite(kPduWord));
                    }, vormak::kZqcmdTimeout},
        FailureCase{"BufferRefused", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock&) {
                        faults(f, faultsWith([](vdut::UwbFirmwareFaults& x) { x.refuseBuffer = true; }));
                    }, vormak::kZqcmdNoBuffer},
        FailureCase{"WrongSequence", [](RunningDut&, vdut::UwbFirmware& f, benchkit::TestClock&) {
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
                        f.setVariableHandler(kMibVar, {[](vdut::UwbFirmware&) {
                                                           return vdut::VariableReply{vdut::kStatusUnknownVariable, {}};
                                                       },
                                                       {}});
                    }, vormak::kZqcmdStatus, false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(RunningDut, NotSetUpFailsWithoutAnyTransportAccess) {
    connection().close();
    EXPECT_EQ(connection().set(kMibVar, nullptr, 0), vormak::kZqcmdNotReady);
    EXPECT_EQ(vdut::dut().totalCounts().reads + vdut::dut().totalCounts().writes, 0u);
}

// ---- exports ----

TEST_F(RunningDut, RegisterExportsWriteAndReadTheFirmwaresRegisters) {
    vormak::setLastError("earlier text");
    const vormak_register written{0x0105, 0x1234, 0xABCD};
    ASSERT_EQ(vormak_register_set(&written), 0);
    EXPECT_EQ(firmware->registerWords(0x0105), (std::pair<uint16_t, uint16_t>(0x1234, 0xABCD)));
    EXPECT_EQ(firmware->lastExchange().request,
              std::vector<uint16_t>({5, firmware->lastExchange().request[1], 14, 1, 0, 0x05, 0x01, 0x34, 0x12, 0xCD, 0xAB, 0, 0}));

    firmware->setRegisterWords(0x0200, 0x0F0E, 0x0D0C);
    vormak_register read{0x0200, 0, 0};
    ASSERT_EQ(vormak_register_get(&read), 0);
    EXPECT_EQ(read.regId, 0x0200);
    EXPECT_EQ(read.regWord1, 0x0F0E);
    EXPECT_EQ(read.regWord2, 0x0D0C);
    EXPECT_STREQ(vormak_get_last_error(), "earlier text") << "success leaves the text alone";
}

TEST_F(RunningDut, RegisterExportsConnectThemselvesOrFailCleanly) {
    vormak_disconnect();
    const vormak_register written{7, 1, 2};
    ASSERT_EQ(vormak_register_set(&written), 0);
    ASSERT_NE(vormak::library().connection, nullptr);
    EXPECT_TRUE(connection().isReady());
    EXPECT_EQ(firmware->registerWords(7), (std::pair<uint16_t, uint16_t>(1, 2)));

    // No firmware running: the implicit connection cannot find a command
    // buffer, reports that, and is not kept.
    vormak_disconnect();
    vdut::dut().resetForTest();
    vormak_register read{7, 0, 0};
    EXPECT_EQ(vormak_register_get(&read), VORMAK_IMAGE_OR_CHANNEL);
    EXPECT_STREQ(vormak_get_last_error(),
                 "Unable to find the firmware's command buffer on the default transport, check correct firmware loaded");
    EXPECT_EQ(vormak::library().connection, nullptr);
    EXPECT_EQ(vormak_register_set(&written), VORMAK_IMAGE_OR_CHANNEL);
    EXPECT_TRUE(transportLockIsFree());
}

TEST_F(RunningDut, RegisterExportsTurnCommandFailuresIntoTheirStatus) {
    struct Case {
        const char* name;
        vdut::UwbFirmwareFaults faults;
        std::optional<vdut::VariableReply> registerReply;  // the firmware's answer to get 270
        bool closeChannel;
        int setStatus;
        int getStatus;
    };
    const Case cases[] = {
        {"before any download", {}, std::nullopt, true, 3, 3},
        {"status 1", faultsWith([](vdut::UwbFirmwareFaults& x) { x.forcedStatus = 1; }), std::nullopt, false, 3, 3},
        {"wrong sequence", faultsWith([](vdut::UwbFirmwareFaults& x) { x.wrongSequence = true; }), std::nullopt, false, 3, 3},
        {"get refused", {}, vdut::VariableReply{1, {}}, false, 0, 2},
        {"answer too short", {}, vdut::VariableReply{0, {1, 0, 2, 0, 3}}, false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        firmware->setFaults(c.faults);
        if (c.registerReply) {
            vdut::VariableHandler handler;
            handler.get = [reply = *c.registerReply](vdut::UwbFirmware&) { return reply; };
            handler.set = [](vdut::UwbFirmware&, std::span<const uint8_t>) -> uint16_t { return 0; };
            firmware->setVariableHandler(270, handler);
        }
        if (c.closeChannel) connection().close();
        vdut::dut().clearCounts();

        vormak::setLastError("");
        const vormak_register written{3, 4, 5};
        EXPECT_EQ(vormak_register_set(&written), c.setStatus);
        EXPECT_STREQ(vormak_get_last_error(), c.setStatus ? vormak::kMsgCommandFailed : "");
        vormak_register read{3, 0xEEEE, 0xEEEE};
        EXPECT_EQ(vormak_register_get(&read), c.getStatus);
        EXPECT_STREQ(vormak_get_last_error(), vormak::kMsgCommandFailed);
        EXPECT_EQ(read.regWord1, 0xEEEE) << "a failed get leaves the record alone";
        if (c.closeChannel) {
            EXPECT_EQ(vdut::dut().totalCounts().reads + vdut::dut().totalCounts().writes, 0u);
        }
        EXPECT_TRUE(transportLockIsFree());

        firmware->clearFaults();
        firmware->removeVariableHandler(270);
        connection().openFromSlut();
    }
}

TEST_F(RunningDut, ChipIdNeedsOnlyAConnectionAndWritesNoText) {
    vormak::setLastError("kept");
    vdut::dut().setChipId(0x2A55);
    EXPECT_EQ(vormak_get_chip_id(), 0x2A55);
    vdut::dut().addFault(vdut::Fault::failRead(vdut::kChipIdRegister));
    EXPECT_EQ(vormak_get_chip_id(), 0);
    vdut::dut().clearFaults();
    vormak_disconnect();
    vormak::setLastError("kept");
    EXPECT_EQ(vormak_get_chip_id(), 0);
    EXPECT_STREQ(vormak_get_last_error(), "kept");
}

TEST_F(RunningDut, VerifiedWritesReportTheFailingAddress) {
    struct Case {
        GenericPointer where;
        uint32_t shown;
    };
    for (const Case c : {Case{{17, 0x100}, 0x11000080}, Case{{33, 0xFFFFFE}, 0x217FFFFF}, Case{{4, 0x1FD02}, 0x0400FE81},
                         Case{{0x11, 0x03000010}, 0x13000008}}) {
        EXPECT_EQ(vormak::verifiedWriteDisplayAddress(c.where), c.shown) << std::hex << c.where.space << ":" << c.where.address;
    }

    const uint16_t words[4] = {1, 2, 3, 4};
    vormak::setLastError("kept");
    EXPECT_TRUE(connection().writeWordVerified({17, 0x100}, 0x5A5A));
    EXPECT_TRUE(connection().writeBlockVerified({33, 0x200}, 4, words));
    EXPECT_EQ(vdut::dut().peekSpace(17, 0x100), 0x5A5A);
    EXPECT_EQ(vdut::dut().peekSpace(33, 0x206), 4);
    EXPECT_STREQ(vormak_get_last_error(), "kept");

    vdut::Fault fault;
    fault.space = 17;
    fault.first = 0x100;
    fault.last = 0x100;
    fault.access = vdut::FaultAccess::Write;
    fault.count = vdut::Fault::kEvery;
    vdut::dut().addFault(fault);
    EXPECT_FALSE(connection().writeWordVerified({17, 0x100}, 0x5A5A));
    EXPECT_STREQ(vormak_get_last_error(), "Write-verify to DUT failed (addr: 0x11000080)");
    EXPECT_FALSE(connection().writeBlockVerified({17, 0xFC}, 4, words));
    EXPECT_STREQ(vormak_get_last_error(), "Block write-verify to DUT failed (addr: 0x1100007E, len: 4)");
}

}  // namespace
