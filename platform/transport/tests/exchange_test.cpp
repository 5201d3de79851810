// The transport's command exchanges against the virtual DUT's firmware
// model, run by SIM beside the DUT and as the library's chain of single
// accesses: the same outcomes, texts and device accesses; batches stop at
// the first exchange that does not end as asked; the lock is held
// throughout; the firmware's faults reach it through SIMFWFAULT.
#include "fixture.h"

#include "quellink_client/transport_batches.h"
#include "timing/test_clock.h"
#include "vdut/uwb_firmware.h"

#include <optional>

namespace {

using quellink::CommandExchange;
using quellink::CommandExchanges;
using quellink::ExchangeResult;
using quellink::ExchangesOutcome;
using quellink::ExchangeStep;
using quellink::ResponseWanted;

// 1000 is 0x03E8. The frames carry the number low octet first, as 0xE8 and 0x03, which is why `&
// 0xFF` comes before `>> 8` wherever it is used.
constexpr uint16_t kVar = 1000;  // in the firmware's MIB store

bool transportLockIsFree() { return quellink::testing::transportLockFreeForOthers(); }

// A set of kVar with sequence number `seq`, its response expected.
CommandExchange setOf(uint16_t seq, uint8_t octet) {
    // The third member is how the response must begin, not all of it: the type 6 that answers a 5,
    // the same sequence number and variable, and status 0. setOf(2, 0x22) sends 5, 2, 0xE8, 3, 0,
    // 0x22 and expects 6, 2, 0xE8, 3, 0. Any other status in the fifth word makes the exchange end
    // as UnexpectedResponse.
    return {{5, seq, kVar & 0xFF, kVar >> 8, 0, octet}, ResponseWanted::Words, {6, seq, kVar & 0xFF, kVar >> 8, 0}};
}

// Runs each test twice: with the parameter false the exchanges run beside the DUT, with true as
// the chain of single accesses. The expectations do not branch on the parameter, so both ways must
// give the same results.
class Exchanges : public QuellinkTest, public ::testing::WithParamInterface<bool> {
protected:
    // The firmware must be running before the batch is filled in, because the state word and
    // doorbell addresses come from its layout. The path is set for false as well as true, so a
    // test does not depend on what the one before it chose.
    void SetUp() override {
        QuellinkTest::SetUp();
        firmware = vdut::startUwbFirmware(dut);
        batch.stateWord = firmware->layout().commandBufferWord;
        batch.doorbell = firmware->layout().doorbell;
        quellink::testing::runExchangesAsChain(asChain());
    }
    bool asChain() const { return GetParam(); }
    ExchangesOutcome run() { return quellink_client::runCommandExchanges(batch); }

    // The clock must be declared before `installed`, which holds on to it: members are destroyed
    // in reverse order, so the clock is uninstalled while it still exists.
    benchkit::TestClock clock;
    benchkit::ScopedClock installed{clock};
    std::shared_ptr<vdut::UwbFirmware> firmware;
    CommandExchanges batch;
};

std::string pathName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "chain" : "beside_the_dut"; }

TEST_P(Exchanges, ABatchRunsInOrderWithTheLockHeld) {
    // Left empty until the handler runs, so that a handler that was not called can be told from a
    // lock that was held.
    std::optional<bool> freeDuring;
    // The handler answers a read of kVar + 1, so it runs in the middle of the third exchange. That
    // is the moment at which another user of the transport must find the lock taken.
    firmware->setVariableHandler(kVar + 1, {[&](vdut::UwbFirmware&) {
                                                freeDuring = transportLockIsFree();
                                                return vdut::VariableReply{0, {9}};
                                            },
                                            {}});
    // The third exchange is a get with an empty expected beginning, so its response is not
    // compared by the batch. The test checks all six words itself: five of header and status, then
    // the one octet 9 from the handler.
    batch.exchanges = {setOf(1, 0x11), setOf(2, 0x22), {{3, 3, (kVar + 1) & 0xFF, (kVar + 1) >> 8, 0}, ResponseWanted::Words, {}}};
    const ExchangesOutcome outcome = run();
    EXPECT_EQ(outcome.completed, 3u);
    EXPECT_EQ(outcome.last.result, ExchangeResult::Done);
    EXPECT_EQ(outcome.last.response, (std::vector<uint16_t>{4, 3, (kVar + 1) & 0xFF, (kVar + 1) >> 8, 0, 9}));
    EXPECT_EQ(outcome.last.responseLength, 6);
    EXPECT_EQ(firmware->mibValue(kVar), std::vector<uint8_t>{0x22}) << "the second set came after the first";
    ASSERT_TRUE(freeDuring.has_value());
    EXPECT_FALSE(*freeDuring);
    EXPECT_TRUE(transportLockIsFree());
    EXPECT_EQ(clock.sleepCalls(), 0u) << "a firmware that answers at once is never waited for";
    EXPECT_STREQ(lastError().c_str(), "No error");
}

TEST_P(Exchanges, ABatchStopsAtAResponseThatDoesNotBeginAsExpected) {
    int served = 0;
    // The counter singles out the second set: the first is answered with Ok, the second with
    // BadLength. A third call would raise `served` to 3 and show that the batch went on.
    firmware->setVariableHandler(kVar, {nullptr, [&](vdut::UwbFirmware&, std::span<const uint8_t>) -> uint16_t {
                                            return ++served == 2 ? vdut::kStatusBadLength : vdut::kStatusOk;
                                        }});
    batch.exchanges = {setOf(1, 1), setOf(2, 2), setOf(3, 3)};
    const ExchangesOutcome outcome = run();
    // `completed` counts the exchanges that ended as asked, so the refused second one is not in
    // it, though its response is still handed back in `last`.
    EXPECT_EQ(outcome.completed, 1u);
    EXPECT_EQ(outcome.last.result, ExchangeResult::UnexpectedResponse);
    EXPECT_EQ(outcome.last.response, (std::vector<uint16_t>{6, 2, kVar & 0xFF, kVar >> 8, vdut::kStatusBadLength}));
    EXPECT_EQ(served, 2) << "the third was not sent";
    EXPECT_STREQ(lastError().c_str(), "No error") << "the response's check is the caller's";
}

TEST_P(Exchanges, ExchangesAfterTheFirstStartOnlyWithinTheirTime) {
    clock.setAdvancePerReadNs(1'000'000);  // every reading of the clock: 1 ms
    // Time passes here only as the clock is read, so how many exchanges fit into 5 ms depends on
    // the number of readings. The test therefore asks for one or two completed exchanges and not
    // for an exact count; the first is not subject to the limit.
    batch.startWithinMs = 5;
    batch.exchanges = {setOf(1, 1), setOf(2, 2), setOf(3, 3)};
    const ExchangesOutcome outcome = run();
    ASSERT_GE(outcome.completed, 1u);
    EXPECT_LT(outcome.completed, 3u);
    EXPECT_EQ(outcome.last.result, ExchangeResult::NotStarted);
    EXPECT_STREQ(lastError().c_str(), "No error");
}

// A failed exchange: its outcome and the last-error text.
struct FailureCase {
    const char* name;
    // Also selects how the failure is made: a non-empty text goes to quell_setvar, an empty one
    // makes writes of the batch's state word fail.
    const char* fault;  // SIMFWFAULT, or "" for a failing state word
    ExchangeResult result;
    ExchangeStep step;
    uint16_t state;
    // A part of the last error, looked up with find, so the text around it may differ.
    const char* text;
};

// The cases fail in three different steps: ending the exchange before, asking for the request
// buffer, and waiting for the response. "1 of 2" in the first text relies on the batch of two
// exchanges that the test builds.
const FailureCase kFailures[] = {
    {"stuck_in_end", "stall=7", ExchangeResult::TimedOut, ExchangeStep::EndBefore, 7,
     "command exchange 1 of 2 at word 0x8200: the firmware did not leave state 7 after 5 signals of 5000 ms while "
     "ending the exchange before (state 7)"},
    {"never_answers", "stall=5", ExchangeResult::TimedOut, ExchangeStep::Response, 5,
     "no response within 1000 ms (state 5) while waiting for the response (state 6)"},
    {"buffer_refused", "refusebuffer", ExchangeResult::BufferRefused, ExchangeStep::RequestBuffer, 0,
     "the firmware answered with state 0 instead of granting a buffer while asking for the request buffer"},
    {"empty_response", "emptyresponse", ExchangeResult::EmptyResponse, ExchangeStep::Response, 6,
     "the response length is 0 while waiting for the response"},
    {"state_word_unreadable", "", ExchangeResult::AccessFailed, ExchangeStep::EndBefore, 7,
     "an access failed while ending the exchange before (state 7)"},
};

TEST_P(Exchanges, AFailedExchangeSaysWhereAndWhyAndEndsTheBatch) {
    // Time per clock reading is set for each case. never_answers gets 100'000 ns, so its 1000 ms
    // limit is reached after about 10,000 readings; the others get 0, and there time passes by
    // sleeping alone.
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        if (*c.fault != '\0') {
            ASSERT_EQ(quell_setvar("SIMFWFAULT", c.fault), 0) << lastError();
        } else {
            dut.addFault(vdut::Fault::failWrite(batch.stateWord));
        }
        // The response is polled without pause: time passes as the clock is read.
        clock.setAdvancePerReadNs(c.step == ExchangeStep::Response && c.state == 5 ? 100'000 : 0);
        // All cases share one clock and one DUT, so the counts are cleared once the fault is in
        // place. The doorbell and sleep checks below then see this case alone.
        clock.resetCounts();
        dut.clearCounts();
        batch.exchanges = {setOf(1, 1), setOf(2, 2)};
        const ExchangesOutcome outcome = run();
        EXPECT_EQ(outcome.completed, 0u);
        EXPECT_EQ(outcome.last.result, c.result);
        EXPECT_EQ(outcome.last.step, c.step);
        EXPECT_EQ(outcome.last.state, c.state);
        EXPECT_TRUE(outcome.last.response.empty());
        EXPECT_NE(lastError().find(c.text), std::string::npos) << lastError();
        // Each of the 5 signals is one doorbell write followed by a wait of 5000 ms, which makes
        // 25,000 ms on the test clock. The other cases fail in another way or another step and are
        // not held to these counts.
        if (c.result == ExchangeResult::TimedOut && c.step == ExchangeStep::EndBefore) {
            EXPECT_EQ(dut.counts(batch.doorbell).writes, 5u);
            EXPECT_EQ(clock.sleptMs(), 5u * 5000u) << "1 ms polls for 5 x 5000 ms";
        }
        EXPECT_TRUE(transportLockIsFree());

        // The next exchange brings the firmware back to idle.
        ASSERT_EQ(quell_setvar("SIMFWFAULT", "none"), 0);
        // Setting SIMFWFAULT to none does not remove the write fault that was added directly to
        // the DUT, so that one is cleared separately. Without it the recovery exchange of the last
        // case would fail too.
        dut.clearFaults();
        batch.exchanges = {setOf(3, 3)};
        EXPECT_EQ(run().completed, 1u);
    }
}

// Both ways make the same accesses of the DUT, so a fault injected at any
// access has the same effect.
TEST(ExchangeAccesses, AreTheSameBesideTheDutAndAsTheChain) {
    std::vector<vdut::AccessCounts> counts;
    // Each way starts from a freshly reset transport and DUT with its own firmware, so a
    // difference in the counts can come only from the path. counts[0] is beside the DUT, counts[1]
    // the chain.
    for (const bool asChain : {false, true}) {
        quellink::testing::resetForTest();
        vdut::dut().resetForTest();
        ASSERT_NE(quell_open(nullptr, 1, -1), 0);
        const auto firmware = vdut::startUwbFirmware(vdut::dut());
        quellink::testing::runExchangesAsChain(asChain);
        CommandExchanges batch;
        batch.stateWord = firmware->layout().commandBufferWord;
        batch.doorbell = firmware->layout().doorbell;
        // One exchange for each kind of response wanted: its words, its length alone, and none.
        // The sequence numbers 1 to 3 follow one another as in a real batch.
        batch.exchanges = {setOf(1, 1), {{3, 2, kVar & 0xFF, kVar >> 8, 0}, ResponseWanted::Length, {}},
                           {{3, 3, kVar & 0xFF, kVar >> 8, 0}, ResponseWanted::None, {}}};
        // Opening the transport and starting the firmware may touch the DUT, so counting begins
        // after both.
        vdut::dut().clearCounts();
        EXPECT_EQ(quellink_client::runCommandExchanges(batch).completed, 3u);
        counts.push_back(vdut::dut().totalCounts());
    }
    EXPECT_EQ(counts[0].reads, counts[1].reads);
    EXPECT_EQ(counts[0].writes, counts[1].writes);
    // Two equal counts of zero would pass the comparisons above without proving anything.
    EXPECT_GT(counts[0].reads, 0u);
    quellink::testing::resetForTest();
    vdut::dut().resetForTest();
}

TEST_P(Exchanges, BatchesTheChainCannotRunAreRefusedWhole) {
    // The second exchange reads only the response's length, so the expected word 4 could not be
    // compared with anything. The first is valid, yet no access may happen: the whole batch is
    // checked before any of it is sent.
    batch.exchanges = {setOf(1, 1), {{3, 1, 0, 0, 0}, ResponseWanted::Length, {4}}};
    dut.clearCounts();
    EXPECT_EQ(run().last.result, ExchangeResult::AccessFailed);
    EXPECT_EQ(dut.totalCounts().reads + dut.totalCounts().writes, 0u);
    EXPECT_NE(lastError().find("exchange 2 expects response words it does not read"), std::string::npos) << lastError();
    // The exchanges are made valid again, so the refusal can come only from the 0 signal attempts.
    batch.exchanges = {setOf(1, 1)};
    batch.timing.signalAttempts = 0;
    EXPECT_EQ(run().last.result, ExchangeResult::AccessFailed);
    EXPECT_NE(lastError().find("at least 1 signal attempt"), std::string::npos) << lastError();
}

TEST_P(Exchanges, OnAClosedTransportTheFirstAccessFails) {
    quell_close();
    batch.exchanges = {setOf(1, 1)};
    const ExchangesOutcome outcome = run();
    EXPECT_EQ(outcome.last.result, ExchangeResult::AccessFailed);
    EXPECT_NE(lastError().find("an access failed while ending the exchange before"), std::string::npos) << lastError();
    // A failed access ends the batch at once, without polling or waiting for a state that cannot
    // be read.
    EXPECT_EQ(clock.sleepCalls(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, Exchanges, ::testing::Values(false, true), pathName);

struct FaultSetting {
    const char* value;
    bool accepted;
};

// Uses the plain fixture, which starts no firmware, because the first checks need a DUT without
// one. The firmware is started halfway through.
TEST_F(QuellinkTest, FirmwareFaultsAreASettingOfTheirOwn) {
    EXPECT_NE(quell_setvar("SIMFWFAULT", "stall=7"), 0) << "no firmware runs yet";
    EXPECT_NE(lastError().find("runs no radio firmware"), std::string::npos) << lastError();
    EXPECT_EQ(quell_setvar("SIMFWFAULT", "none"), 0) << "nothing to undo";
    const auto firmware = vdut::startUwbFirmware(dut);
    // Names match without case and several faults may be joined by commas. The refused rows cover
    // a state that cannot be stalled in, a status of 0, a length one above the 16-bit maximum of
    // 65535, a missing value, a value given to a plain switch, empty entries and an unknown name.
    const FaultSetting settings[] = {
        {"stall=7", true},           {"STALL=1,WrongSequence", true}, {"status=2,length=4", true},
        {"refusebuffer", true},      {"emptyresponse,wrongtype", true}, {"wrongvariable", true},
        {"", true},                  {"stall=2", false},               {"status=0", false},
        {"length=65536", false},     {"stall", false},                 {"refusebuffer=1", false},
        {"wrongsequence,,", false},  {"sometimes", false},
    };
    for (const FaultSetting& s : settings) {
        EXPECT_EQ(quell_setvar("SIMFWFAULT", s.value) == 0, s.accepted) << s.value;
        if (!s.accepted) {
            EXPECT_NE(lastError().find("is not none, or faults separated by ','"), std::string::npos) << lastError();
        }
    }
    ASSERT_EQ(quell_setvar("SIMFWFAULT", "stall=4"), 0);
    // The firmware object outlives the reopen, so its layout still gives valid addresses for the
    // batch below. With stall=4 still in force the exchange would not complete.
    ASSERT_NE(quell_open("SPITRANS=SIM", 1, -1), 0) << lastError();
    CommandExchanges batch;
    batch.stateWord = firmware->layout().commandBufferWord;
    batch.doorbell = firmware->layout().doorbell;
    batch.exchanges = {setOf(1, 1)};
    EXPECT_EQ(quellink_client::runCommandExchanges(batch).completed, 1u) << "every open ends the fault";
}

}  // namespace
