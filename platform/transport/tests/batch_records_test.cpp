// The C records of the batch exports: a batch with a missing or out-of-range
// record is refused whole with a text that names it, before any access; the
// return values; the outcome's response is the library's until freed.
#include "fixture.h"

#include "timing/test_clock.h"
#include "vdut/uwb_firmware.h"

#include <functional>
#include <vector>

namespace {

constexpr int kBadArgument = 6;  // quell_get_last_error's code of a refused argument
constexpr uint16_t kVar = 1000;  // in the firmware's MIB store

// Holds a batch of one exchange that succeeds as it stands; a test changes single fields of it to
// get the outcome it checks.
class BatchRecords : public QuellinkTest {
protected:
    void SetUp() override {
        QuellinkTest::SetUp();
        // Started before the batch is filled in, since the state word and the doorbell come from
        // the firmware's layout.
        firmware = vdut::startUwbFirmware(dut);
        batch.state_word = firmware->layout().commandBufferWord;
        batch.doorbell = firmware->layout().doorbell;
        batch.signal_attempts = 5;
        batch.state_timeout_ms = 5000;
        batch.response_timeout_ms = 1000;
        // The records hold plain pointers into this fixture: batch points to exchange, and
        // exchange to request. All three are members so that they outlive every call a test makes.
        exchange.request = request.data();
        exchange.request_count = static_cast<uint32_t>(request.size());
        exchange.wanted = QUELL_WANT_WORDS;
        batch.exchanges = &exchange;
        batch.count = 1;
    }
    void TearDown() override {
        // Frees the response even when a failed ASSERT left the test early; an outcome that was
        // already freed is accepted.
        quell_command_exchanges_free(&outcome);
        QuellinkTest::TearDown();
    }

    benchkit::TestClock clock;
    // Built from clock, so it must be declared after it; members are destroyed in reverse order,
    // which ends this one while clock still exists.
    benchkit::ScopedClock installed{clock};
    std::shared_ptr<vdut::UwbFirmware> firmware;
    // kVar is 1000 = 0x03E8 and goes low byte first, as 0xE8, 0x03. The last word, 0x42, is the
    // value the firmware's store must hold afterwards.
    const std::vector<uint16_t> request{5, 1, kVar & 0xFF, kVar >> 8, 0, 0x42};  // a set of kVar
    quell_command_exchange exchange{};
    quell_exchange_batch batch{};
    quell_exchange_outcome outcome{};
};

TEST_F(BatchRecords, ABatchDoneAsAskedReturnsZeroWithTheResponseUntilFreed) {
    EXPECT_EQ(quell_command_exchanges(&batch, &outcome), 0) << lastError();
    EXPECT_EQ(outcome.completed, 1u);
    EXPECT_EQ(outcome.result, static_cast<uint32_t>(QUELL_EXCHANGE_DONE));
    EXPECT_EQ(outcome.step, static_cast<uint32_t>(QUELL_STEP_END_AFTER));
    ASSERT_NE(outcome.response, nullptr);
    // Must stop the test on failure: the comparison below copies five words from the response.
    ASSERT_GE(outcome.response_count, 5u);
    // The words handed over are as many as the response's length, so nothing was cut off.
    EXPECT_EQ(outcome.response_count, outcome.response_length);
    EXPECT_EQ(std::vector<uint16_t>(outcome.response, outcome.response + 5),
              (std::vector<uint16_t>{6, 1, kVar & 0xFF, kVar >> 8, 0}));
    EXPECT_EQ(firmware->mibValue(kVar), std::vector<uint8_t>{0x42});

    // Freeing also clears the pointer and the count, which is what lets the same record be freed
    // again.
    quell_command_exchanges_free(&outcome);
    EXPECT_EQ(outcome.response, nullptr);
    EXPECT_EQ(outcome.response_count, 0u);
    quell_command_exchanges_free(&outcome);  // an empty outcome, again
    quell_command_exchanges_free(nullptr);
}

TEST_F(BatchRecords, ABatchThatStopsEarlyReturnsOne) {
    // The real response begins with 6, so this start cannot match. The batch then stops with the
    // exchange not counted as completed, but the response is still handed over.
    const uint16_t expected[] = {0xDEAD};
    exchange.expected_start = expected;
    exchange.expected_start_count = 1;
    EXPECT_EQ(quell_command_exchanges(&batch, &outcome), 1);
    EXPECT_EQ(outcome.completed, 0u);
    EXPECT_EQ(outcome.result, static_cast<uint32_t>(QUELL_EXCHANGE_UNEXPECTED_RESPONSE));
    EXPECT_NE(outcome.response, nullptr) << "the response to check";
    EXPECT_STREQ(lastError().c_str(), "No error") << "the response's check is the caller's";

    // The outcome still owns the first response; it is released before the next call fills the
    // same record.
    quell_command_exchanges_free(&outcome);
    quell_close();
    // With the transport closed the batch fails at its first access, so the expected words play no
    // part and there is no response.
    EXPECT_EQ(quell_command_exchanges(&batch, &outcome), 1);
    EXPECT_EQ(outcome.result, static_cast<uint32_t>(QUELL_EXCHANGE_ACCESS_FAILED));
    EXPECT_EQ(outcome.response, nullptr);
    EXPECT_NE(lastError().find("an access failed while ending the exchange before"), std::string::npos) << lastError();
}

// A record a batch cannot be run with, and the text that names it.
struct RefusedCase {
    const char* name;
    // Changes one good batch or its exchange so that the library must refuse it.
    std::function<void(quell_exchange_batch&, quell_command_exchange&)> spoil;
    const char* text;
};

TEST_F(BatchRecords, ABatchWithAMissingOrOutOfRangeRecordIsRefusedWhole) {
    const RefusedCase cases[] = {
        {"no_exchange_records", [](auto& b, auto&) {
             b.exchanges = nullptr;
             b.count = 2;
         },
         "no exchange records for 2 exchanges"},
        {"no_request_words", [](auto&, auto& e) { e.request = nullptr; },
         "exchange 1 has no request words for its count of 6"},
        {"request_too_long", [](auto&, auto& e) { e.request_count = 65536; },
         "exchange 1 has a request of 65536 words (at most 65535)"},
        {"unknown_wanted", [](auto&, auto& e) { e.wanted = 4; },
         "exchange 1 wants response kind 4 (0 none, 1 completion, 2 length, 3 words)"},
        {"no_expected_words", [](auto&, auto& e) { e.expected_start_count = 5; },
         "exchange 1 has no expected words for its count of 5"},
        {"no_signal_attempt", [](auto& b, auto&) { b.signal_attempts = 0; },
         "an exchange needs at least 1 signal attempt"},
    };
    // The copies are shallow: the saved batch still points to the member exchange. That is why
    // both records are saved and both are put back before each case.
    const quell_exchange_batch good = batch;
    const quell_command_exchange goodExchange = exchange;
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        batch = good;
        exchange = goodExchange;
        c.spoil(batch, exchange);
        // Clears what was counted before this call, so that the zero below speaks for the refused
        // batch alone.
        dut.clearCounts();
        // A value the call cannot produce here, so the 0 below shows that a refusal also fills in
        // the outcome.
        outcome.completed = 99;
        EXPECT_EQ(quell_command_exchanges(&batch, &outcome), 1);
        EXPECT_EQ(outcome.completed, 0u);
        EXPECT_EQ(outcome.result, static_cast<uint32_t>(QUELL_EXCHANGE_ACCESS_FAILED));
        EXPECT_EQ(outcome.step, static_cast<uint32_t>(QUELL_STEP_END_BEFORE));
        EXPECT_EQ(dut.totalCounts().reads + dut.totalCounts().writes, 0u) << "nothing was run";
        EXPECT_EQ(quell_get_last_error(0, nullptr), kBadArgument);
        // The texts number exchanges from 1, so the batch's only exchange is "exchange 1".
        EXPECT_EQ(lastError(), std::string("command exchanges at word 0x8200: ") + c.text);
    }

    // Without a batch record the text begins with the export's name instead of a word address, and
    // the outcome is still filled in.
    EXPECT_EQ(quell_command_exchanges(nullptr, &outcome), 1);
    EXPECT_EQ(lastError(), "quell_command_exchanges: no batch record");
    EXPECT_EQ(outcome.result, static_cast<uint32_t>(QUELL_EXCHANGE_ACCESS_FAILED));
    // Uses the saved batch because the last case left the member one with 0 signal attempts.
    EXPECT_EQ(quell_command_exchanges(&good, nullptr), 1);
    EXPECT_EQ(lastError(), "quell_command_exchanges: no outcome record to fill");
}

TEST_F(QuellinkTest, SpaceWritesReturnOneAtTheFirstFailureAndCountTheBlocksWritten) {
    const uint16_t words[2][2] = {{1, 2}, {3, 4}};
    // Space 1 reaches the word map at 0x4000 + byte address / 2.
    const quell_space_write blocks[3] = {{{1, 0x00}, 2, words[0]}, {{1, 0x20}, 2, words[1]}, {{2, 0}, 2, words[0]}};
    uint32_t written = 99;
    EXPECT_EQ(quell_writegp_blocks_verify(blocks, 2, &written), 0) << lastError();
    EXPECT_EQ(written, 2u);
    uint16_t word = 0;
    ASSERT_EQ(quell_read(0x4011, &word), 0);
    EXPECT_EQ(word, 4);
    EXPECT_EQ(quell_writegp_blocks_verify(blocks, 2, nullptr), 0) << "the count is optional";

    // The count tells the caller where the run stopped: two blocks were written and the third, at
    // index 2, failed. The text is that of the single-block export.
    EXPECT_EQ(quell_writegp_blocks_verify(blocks, 3, &written), 1);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(lastError(), "quell_writegp_block_verify: memory space 2 cannot be reached");

    EXPECT_EQ(quell_writegp_blocks_verify(nullptr, 0, &written), 0) << "none asked";
    EXPECT_EQ(written, 0u);
    // A refused call sets the count to 0 as well, so the caller never reads a stale number.
    EXPECT_EQ(quell_writegp_blocks_verify(nullptr, 2, &written), 1);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(lastError(), "quell_writegp_blocks_verify: no block records for 2 writes");
}

}  // namespace
