// The batch requests of protocol version 3: the documented bytes, requests
// that read back as written, and every malformed request or reply refused.
#include "wire/batch_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellink::remote {
namespace {

using Bytes = std::vector<uint8_t>;

// The documented example: one set of variable 1000, sequence 0x12, octet 7.
CommandExchanges documentedBatch() {
    CommandExchanges batch;
    batch.stateWord = 0x8200;
    batch.doorbell = 0x006B;
    CommandExchange& e = batch.exchanges.emplace_back();
    // Each word carries one octet. 0xE8, 0x03 is variable 1000 with its low byte first (0x03E8),
    // after the sequence 0x12; the last word is the octet 7. The expected start repeats the
    // sequence and variable, tying the response to this request.
    e.request = {5, 0x12, 0xE8, 0x03, 0, 7};
    e.expectedStart = {6, 0x12, 0xE8, 0x03, 0};
    return batch;
}

TEST(BatchEncodings, AreTheDocumentedBytes) {
    const CommandExchanges batch = documentedBatch();
    // After version 3 and operation 14 come the state word, doorbell, 5 signal attempts, time-outs
    // of 5000 and 1000 ms, flags, 10000 ms to start, and the count of exchanges. Each exchange is
    // the response wanted, a 16-bit word count with its words, then an 8-bit count with the
    // expected start. Numbers are low byte first.
    EXPECT_EQ(commandExchangesRequest(batch, batch.exchanges, 10000, 3).bytes(),
              (Bytes{3, 14, 0x00, 0x82, 0x6B, 0, 5, 0x88, 0x13, 0, 0, 0xE8, 3, 0, 0, 0, 0x10, 0x27, 0, 0, 1, 0,
                     3, 6, 0, 5, 0, 0x12, 0, 0xE8, 0, 3, 0, 0, 0, 7, 0,
                     5, 6, 0, 0x12, 0, 0xE8, 0, 3, 0, 0, 0}));
    ExchangesOutcome done;
    done.completed = 1;
    done.last.state = 0;
    done.last.responseLength = 5;
    done.last.response = {6, 0x12, 0xE8, 0x03, 0};
    // After the two header bytes: exchanges completed, result, step, state, response length, then
    // the count of words and the words. Length and count are separate fields, and both are 5 here.
    EXPECT_EQ(commandExchangesReply(done, 3).bytes(),
              (Bytes{3, 0, 1, 0, 0, 6, 0, 0, 5, 0, 5, 0, 6, 0, 0x12, 0, 0xE8, 0, 3, 0, 0, 0}));
    // An exchange that timed out still reports the step and state it stopped at, with a length and
    // word count of 0.
    ExchangesOutcome stalled;
    stalled.last.result = ExchangeResult::TimedOut;
    stalled.last.step = ExchangeStep::EndBefore;
    stalled.last.state = 7;
    EXPECT_EQ(commandExchangesReply(stalled, 3).bytes(), (Bytes{3, 0, 0, 0, 1, 0, 7, 0, 0, 0, 0, 0}));

    const uint16_t words[2] = {0x1234, 0x5678};
    const SpaceWrite block{17, 0x80, 2, words};
    // A block is space, byte address and word count, 4 bytes each, and then its words: 12 + 4 = 16
    // bytes here, after a 4-byte header.
    EXPECT_EQ(writeSpacesRequest({&block, 1}, 3).bytes(),
              (Bytes{3, 15, 1, 0, 17, 0, 0, 0, 0x80, 0, 0, 0, 2, 0, 0, 0, 0x34, 0x12, 0x78, 0x56}));
    // When every block was written the reply ends after the count; code and text are left out.
    EXPECT_EQ(writeSpacesReply({1, 0, ""}, 1, 3).bytes(), (Bytes{3, 0, 1, 0}));
    // encodedSize leaves out the request's header, so sizes of several entries can be added up and
    // the header counted once. The exchange takes 1 + 2 + 12 + 1 + 10 = 26 bytes, and its header
    // 22, which makes 48.
    EXPECT_EQ(encodedSize(block), 20u - kWriteSpacesRequestHeaderBytes);
    EXPECT_EQ(encodedSize(batch.exchanges[0]) + kExchangesRequestHeaderBytes, 48u);
}

TEST(BatchRequests, ReadBackAsWritten) {
    CommandExchanges batch = documentedBatch();
    // Each timing value differs from the others, so fields swapped on either side would show.
    batch.timing = {3, 250, 40, true};
    // These add the other response kinds and the edge cases: no expected start, and a request of
    // no words at all.
    batch.exchanges.push_back({{3, 1, 2, 0, 0}, ResponseWanted::Length, {}});
    batch.exchanges.push_back({{}, ResponseWanted::None, {}});
    batch.exchanges.push_back({{9}, ResponseWanted::Completion, {}});
    const Bytes bytes = commandExchangesRequest(batch, batch.exchanges, 77, 3).bytes();
    // The decoder starts after the version and operation bytes, so both are skipped.
    benchkit::ByteCursor in(bytes.data() + 2, bytes.size() - 2);
    CommandExchanges read;
    std::string malformed;
    ASSERT_TRUE(decodeCommandExchangesRequest(in, read, malformed)) << malformed;
    EXPECT_EQ(read.stateWord, batch.stateWord);
    EXPECT_EQ(read.doorbell, batch.doorbell);
    EXPECT_EQ(read.timing.signalAttempts, 3);
    EXPECT_EQ(read.timing.stateTimeoutMs, 250u);
    EXPECT_EQ(read.timing.responseTimeoutMs, 40u);
    EXPECT_TRUE(read.timing.reproducible);
    // The time to start is an argument of the encoder, not taken from the batch, yet the decoder
    // stores it in the batch it fills.
    EXPECT_EQ(read.startWithinMs, 77u);
    ASSERT_EQ(read.exchanges.size(), batch.exchanges.size());
    for (size_t i = 0; i < batch.exchanges.size(); ++i) {
        EXPECT_EQ(read.exchanges[i].request, batch.exchanges[i].request) << i;
        EXPECT_EQ(read.exchanges[i].wanted, batch.exchanges[i].wanted) << i;
        EXPECT_EQ(read.exchanges[i].expectedStart, batch.exchanges[i].expectedStart) << i;
    }

    const uint16_t words[3] = {1, 2, 3};
    // A block of no words, with a null pointer, must still arrive as a block with its address, not
    // be dropped.
    const SpaceWrite blocks[2] = {{33, 0x10, 3, words}, {16, 0xFFFFFE, 0, nullptr}};
    const Bytes spaces = writeSpacesRequest(blocks, 3).bytes();
    benchkit::ByteCursor spaceIn(spaces.data() + 2, spaces.size() - 2);
    std::vector<SpaceWriteWords> written;
    ASSERT_TRUE(decodeWriteSpacesRequest(spaceIn, written, malformed)) << malformed;
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].space, 33u);
    EXPECT_EQ(written[0].words, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(written[1].byteAddress, 0xFFFFFEu);
    EXPECT_TRUE(written[1].words.empty());
}

// Fields of a command exchanges request (after its header) that must be
// refused, and what the refusal says ("" none: they simply do not decode).
struct MalformedCase {
    const char* name;
    Bytes fields;
    const char* said;
};

// The fields of the documented request, with `change` made to them.
Bytes documentedFields(void (*change)(Bytes&)) {
    const CommandExchanges batch = documentedBatch();
    Bytes bytes = commandExchangesRequest(batch, batch.exchanges, 10000, 3).bytes();
    // Without the version and operation bytes, index 0 is the low byte of the state word, which is
    // what the positions in the table below count from.
    bytes.erase(bytes.begin(), bytes.begin() + 2);
    change(bytes);
    return bytes;
}

class MalformedExchanges : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedExchanges, AreRefusedSayingWhy) {
    const Bytes& fields = GetParam().fields;
    benchkit::ByteCursor in(fields.data(), fields.size());
    CommandExchanges batch;
    std::string malformed;
    EXPECT_FALSE(decodeCommandExchangesRequest(in, batch, malformed));
    // A bad value gets a text, but fields that do not fit their bytes leave it empty. This line is
    // what tests the empty rows, since the search below finds "" in any text.
    EXPECT_EQ(malformed.empty(), std::string(GetParam().said).empty()) << malformed;
    EXPECT_NE(malformed.find(GetParam().said), std::string::npos) << malformed;
}

// Positions in the fields: 4 signal attempts, 5 to 8 state time-out, 9 to 12 response time-out, 13
// flags, 14 to 17 time to start, 18 and 19 count, 20 response wanted, 21 and 22 request words.
// Setting byte 7 to 0x10 turns 5000 (0x1388) into 0x101388, which is 1053576. Setting byte 21 to
// 60 claims 120 bytes of words where 23 are left.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedExchanges,
    ::testing::Values(
        MalformedCase{"no_signal_attempts", documentedFields([](Bytes& b) { b[4] = 0; }), "0 signal attempts"},
        MalformedCase{"state_timeout_over_ten_minutes", documentedFields([](Bytes& b) { b[7] = 0x10; }),
                      "state time-out of 1053576 ms (at most 600000)"},
        MalformedCase{"response_timeout_over_ten_minutes", documentedFields([](Bytes& b) { b[12] = 0x10; }),
                      "response time-out"},
        MalformedCase{"start_time_over_ten_minutes", documentedFields([](Bytes& b) { b[17] = 0x10; }),
                      "time to start exchanges"},
        MalformedCase{"unknown_flag", documentedFields([](Bytes& b) { b[13] = 2; }), "unknown flags 2"},
        MalformedCase{"count_beyond_its_bytes", documentedFields([](Bytes& b) { b[18] = 0xFF; }), ""},
        MalformedCase{"response_wanted_4", documentedFields([](Bytes& b) { b[20] = 4; }), "wanting response 4 (0 to 3)"},
        MalformedCase{"expects_words_it_does_not_read", documentedFields([](Bytes& b) { b[20] = 2; }),
                      "expecting response words it does not read"},
        MalformedCase{"request_words_past_the_end", documentedFields([](Bytes& b) { b[21] = 60; }), ""},
        MalformedCase{"bytes_left_over", documentedFields([](Bytes& b) { b.push_back(0); }), ""},
        MalformedCase{"fields_cut_short", documentedFields([](Bytes& b) { b.resize(10); }), ""},
        MalformedCase{"more_than_16000_request_words", [] {
                          CommandExchanges batch = documentedBatch();
                          // Neither request passes the limit alone: 8000 and 8001 words are
                          // refused only because the limit holds for their sum, 16001.
                          batch.exchanges[0].request.assign(8000, 1);
                          batch.exchanges.push_back(batch.exchanges[0]);
                          batch.exchanges.back().request.push_back(1);
                          Bytes bytes = commandExchangesRequest(batch, batch.exchanges, 0, 3).bytes();
                          return Bytes(bytes.begin() + 2, bytes.end());
                      }(),
                      "command exchanges with requests of 16001 words (at most 16000)"}),
    [](const ::testing::TestParamInfo<MalformedCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(BatchRequests, WriteSpacesOverTheWordLimitOrTheirBytesAreRefused) {
    // One word over the limit, with all its bytes present, so only the limit can be the reason for
    // refusing it.
    const std::vector<uint16_t> words(16001, 0);
    const SpaceWrite tooMany{17, 0, 16001, words.data()};
    const Bytes bytes = writeSpacesRequest({&tooMany, 1}, 3).bytes();
    benchkit::ByteCursor in(bytes.data() + 2, bytes.size() - 2);
    std::vector<SpaceWriteWords> blocks;
    std::string malformed;
    EXPECT_FALSE(decodeWriteSpacesRequest(in, blocks, malformed));
    EXPECT_EQ(malformed, "write spaces of 16001 words (at most 16000)");

    // Claims 65535 blocks, but the 12 bytes after the count hold just one empty block.
    const Bytes countBeyond = {0xFF, 0xFF, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    benchkit::ByteCursor short_(countBeyond.data(), countBeyond.size());
    // Cleared because the refusal above left its text here, and this one must add none.
    malformed.clear();
    EXPECT_FALSE(decodeWriteSpacesRequest(short_, blocks, malformed));
    EXPECT_TRUE(malformed.empty());
}

// `body` starts after the version and status bytes, as decodeCommandExchangesReply expects it.
struct ReplyCase {
    const char* name;
    Bytes body;
    bool decodes;
};

class ExchangesReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ExchangesReplies, DecodeWholeOrNotAtAll) {
    ExchangesOutcome outcome;
    std::string problem;
    const Bytes& body = GetParam().body;
    EXPECT_EQ(decodeCommandExchangesReply({body.data(), body.size()}, outcome, problem), GetParam().decodes);
    if (!GetParam().decodes) {
        EXPECT_NE(problem.find("does not decode"), std::string::npos) << problem;
    }
}

// The bytes are completed (2), result (1), step (1), state (2), response length (2), word count
// (2) and the words. The rows show results 0 and 6 accepted and 8 refused, and steps 5 and 6
// accepted and 7 refused. In "words_past_the_end" the count says 2 and a single word follows.
INSTANTIATE_TEST_SUITE_P(
    Table, ExchangesReplies,
    ::testing::Values(ReplyCase{"done_without_words", {2, 0, 0, 6, 0, 0, 0, 0, 0, 0}, true},
                      ReplyCase{"one_word", {0, 0, 6, 5, 1, 0, 0, 0, 1, 0, 9, 0}, true},
                      ReplyCase{"words_past_the_end", {0, 0, 6, 5, 1, 0, 0, 0, 2, 0, 9, 0}, false},
                      ReplyCase{"byte_after", {2, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0}, false},
                      ReplyCase{"result_8", {2, 0, 8, 6, 0, 0, 0, 0, 0, 0}, false},
                      ReplyCase{"step_7", {2, 0, 0, 7, 0, 0, 0, 0, 0, 0}, false},
                      ReplyCase{"cut_short", {2, 0, 0}, false}),
    [](const ::testing::TestParamInfo<ReplyCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(WriteSpacesReplies, CarryTheFailingBlocksTextAndNoMore) {
    // One of three blocks was written and the second failed, so code 5 and its text follow the
    // count.
    const Bytes failed = writeSpacesReply({1, 5, "verify failed"}, 3, 3).bytes();
    SpacesWritten result;
    std::string problem;
    // The number of blocks sent is not in the reply; the caller gives it, and it decides whether a
    // code and text must follow the count.
    ASSERT_TRUE(decodeWriteSpacesReply({failed.data() + 2, failed.size() - 2}, 3, result, problem)) << problem;
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(result.code, 5u);
    EXPECT_EQ(result.text, "verify failed");
    // Not for as many blocks, nor with more written than sent, nor with a text after all were written.
    EXPECT_FALSE(decodeWriteSpacesReply({failed.data() + 2, failed.size() - 2}, 1, result, problem));
    // Three of three written: the count stands alone, and the same bytes become wrong once only
    // two blocks were sent.
    const Bytes all = writeSpacesReply({3, 0, ""}, 3, 3).bytes();
    EXPECT_TRUE(decodeWriteSpacesReply({all.data() + 2, all.size() - 2}, 3, result, problem));
    EXPECT_FALSE(decodeWriteSpacesReply({all.data() + 2, all.size() - 2}, 2, result, problem));
    EXPECT_NE(problem.find("for 2 blocks does not decode"), std::string::npos) << problem;
}

}  // namespace
}  // namespace quellink::remote
