// The client's reading of replies: every malformed reply is refused with a
// text, nothing of a good one is lost, and hellos read back as written.
#include "wire/remote_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellink::remote {
namespace {

using Bytes = std::vector<uint8_t>;

// `bytes` is a whole reply with its version and status. `status` is compared only in rows that
// decode; in the others it is a filler.
struct ReplyCase {
    const char* name;
    Bytes bytes;
    bool decodes;
    Status status;
    const char* said;  // the problem, or the reply's text
};

class ReplyDecoding : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyDecoding, TakesWellFormedRepliesAndRefusesTheRest) {
    Reply reply;
    std::string problem;
    const Bytes& bytes = GetParam().bytes;
    // The connection speaks version 2 in every row, so a first byte of 1 stands for a peer of
    // another version.
    ASSERT_EQ(decodeReply(bytes.data(), bytes.size(), 2, reply, problem), GetParam().decodes) << problem;
    // A good reply is judged by its own text and a refused one by the problem. The "ok" row looks
    // for "", which any text contains, so there the status is the real check.
    const std::string& said = GetParam().decodes ? reply.text : problem;
    EXPECT_NE(said.find(GetParam().said), std::string::npos) << said;
    if (GetParam().decodes) {
        EXPECT_EQ(reply.status, GetParam().status);
    }
}

// Refusals and closing notices are a 16-bit length and the text; a failure has a 4-byte code
// before them. The version 1 refusal is read, but the version 1 closing notice already stops at
// the version check, as only refusals may differ in version.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyDecoding,
    ::testing::Values(
        ReplyCase{"empty", {}, false, Status::Ok, "shorter than its 2-byte header"},
        ReplyCase{"one_byte", {2}, false, Status::Ok, "shorter than its 2-byte header"},
        ReplyCase{"ok", {2, 0, 9, 9}, true, Status::Ok, ""},
        ReplyCase{"other_version", {1, 0}, false, Status::Ok, "protocol version 1, this connection speaks version 2"},
        ReplyCase{"refusal_of_any_version", {1, 2, 4, 0, 'b', 'u', 's', 'y'}, true, Status::Refused, "busy"},
        ReplyCase{
            "refusal_with_bytes_after", {2, 2, 1, 0, 'x', 0}, false, Status::Ok, "refusal of 6 bytes does not decode"},
        ReplyCase{"refusal_text_past_the_end", {2, 2, 9, 0, 'x'}, false, Status::Ok, "does not decode"},
        ReplyCase{"failure", {2, 1, 5, 0, 0, 0, 2, 0, 'n', 'o'}, true, Status::Failed, "no"},
        ReplyCase{"failure_without_code", {2, 1, 5, 0}, false, Status::Ok, "failure reply of 4 bytes does not decode"},
        ReplyCase{"control_characters_shown_as_marks", {2, 2, 3, 0, 'a', '\n', 0x1B}, true, Status::Refused, "a??"},
        ReplyCase{"closing", {2, 3, 4, 0, 'i', 'd', 'l', 'e'}, true, Status::Closing, "idle"},
        ReplyCase{"closing_in_version_1", {1, 3, 0, 0}, false, Status::Ok, "protocol version 1"},
        ReplyCase{"unknown_status", {2, 7}, false, Status::Ok, "reply status 7 unknown in protocol version 2"}),
    [](const ::testing::TestParamInfo<ReplyCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ReplyDecoding, TextsLongerThanTheLimitAreRefused) {
    // The length is written low byte first and all its bytes really follow, so the text is refused
    // for passing kMaxText and not for running past the end.
    Bytes bytes = {2, 2, static_cast<uint8_t>((kMaxText + 1) & 0xFF), static_cast<uint8_t>((kMaxText + 1) >> 8)};
    bytes.resize(bytes.size() + kMaxText + 1, 'x');
    Reply reply;
    std::string problem;
    EXPECT_FALSE(decodeReply(bytes.data(), bytes.size(), 2, reply, problem));
}

TEST(HelloReplies, ReadBackAsWrittenAndNothingElse) {
    HelloReply written;
    written.serverName = "quellinkd";
    // Eight different bytes, so halves or bytes put together in the wrong order would show.
    written.instanceId = 0x0123456789ABCDEFull;
    written.tokenRequired = true;
    for (size_t i = 0; i < written.challenge.size(); ++i)
        written.challenge[i] = static_cast<uint8_t>(0xA0 + i);
    // The challenge stays set in `written` for the second round but is not sent without the token
    // flag, so it is compared only in the first.
    for (bool token : {true, false}) {
        written.tokenRequired = token;
        Bytes bytes = helloReply(written).bytes();
        Reply reply;
        HelloReply read;
        std::string problem;
        ASSERT_TRUE(decodeReply(bytes.data(), bytes.size(), kProtocolVersion, reply, problem)) << problem;
        ASSERT_TRUE(decodeHelloReply(reply.body, read, problem)) << problem;
        EXPECT_EQ(read.serverName, written.serverName);
        EXPECT_EQ(read.instanceId, written.instanceId);
        EXPECT_EQ(read.tokenRequired, token);
        if (token) {
            EXPECT_EQ(read.challenge, written.challenge);
        }
        // Every shorter or longer body is refused.
        for (size_t cut = 2; cut < bytes.size(); ++cut) {
            ASSERT_TRUE(decodeReply(bytes.data(), cut, kProtocolVersion, reply, problem));
            EXPECT_FALSE(decodeHelloReply(reply.body, read, problem)) << cut << " bytes";
        }
        // Even a single zero byte after the last field counts as left over.
        bytes.push_back(0);
        ASSERT_TRUE(decodeReply(bytes.data(), bytes.size(), kProtocolVersion, reply, problem));
        EXPECT_FALSE(decodeHelloReply(reply.body, read, problem));
        EXPECT_NE(problem.find("nothing after"), std::string::npos) << problem;
    }
    // A token flag other than 0 or 1.
    Bytes flagTwo = helloReply(HelloReply{}).bytes();
    // Without a token no challenge follows, so the flag is the last byte of the reply.
    flagTwo.back() = 2;
    Reply reply;
    HelloReply read;
    std::string problem;
    ASSERT_TRUE(decodeReply(flagTwo.data(), flagTwo.size(), kProtocolVersion, reply, problem));
    EXPECT_FALSE(decodeHelloReply(reply.body, read, problem));
}

TEST(HelloRequests, ReadBackAsWrittenAndRefuseOtherProofSizes) {
    HelloRequest written;
    written.waitMs = 2500;
    written.proof = Proof{};
    written.proof->fill(0x5A);
    // The proof comes first because the second round removes it from the same request.
    for (bool proof : {true, false}) {
        if (!proof) written.proof.reset();
        const Bytes bytes = helloRequest(written).bytes();
        // Skips the version and operation bytes, which decodeHelloRequest does not read.
        benchkit::ByteCursor in(bytes.data() + 2, bytes.size() - 2);
        HelloRequest read;
        ASSERT_TRUE(decodeHelloRequest(in, read));
        EXPECT_EQ(read.waitMs, 2500u);
        // Comparing the optionals checks presence as well as content: a request without a proof
        // must not read back as one with a proof of zeros.
        EXPECT_EQ(read.proof, written.proof);
    }
    // In turn: a proof size of 7 with all 7 bytes present, a byte left over after "no proof", and
    // a wait time cut short at 3 of its 4 bytes.
    for (const Bytes& fields : {Bytes{0, 0, 0, 0, 7, 1, 2, 3, 4, 5, 6, 7}, Bytes{0, 0, 0, 0, 0, 9}, Bytes{0, 0, 0}}) {
        benchkit::ByteCursor in(fields.data(), fields.size());
        HelloRequest read;
        EXPECT_FALSE(decodeHelloRequest(in, read)) << fields.size() << " bytes";
    }
}

TEST(Encodings, AreTheDocumentedBytes) {
    // Both versions share these layouts, so only the first byte may differ.
    for (const uint8_t version : {2, 3}) {
        const auto v = static_cast<uint8_t>(version);
        EXPECT_EQ(request(Op::ReadBlock, v).u16(0x1000).u16(1).u8(0).bytes(), (Bytes{v, 2, 0x00, 0x10, 1, 0, 0}));
        HelloRequest waits;
        waits.waitMs = 5000;
        // 5000 ms is 0x1388, sent as 88 13 00 00, and the last 0 says that no proof follows.
        EXPECT_EQ(helloRequest(waits, v).bytes(), (Bytes{v, 1, 0x88, 0x13, 0, 0, 0}));
        HelloReply answer;
        answer.serverName = "q";
        answer.instanceId = 0x1122334455667788ull;
        EXPECT_EQ(helloReply(answer, v).bytes(),
                  (Bytes{v, 0, 1, 0, 'q', 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0}));
    }
}

TEST(ResultBodies, HoldExactlyWhatWasAskedFor) {
    const Bytes two = {1, 0, 2, 0};
    uint16_t words[2] = {};
    std::string problem;
    EXPECT_TRUE(decodeWords({two.data(), 4}, words, 2, problem));
    EXPECT_EQ(words[1], 2);
    // Asking for fewer words than came is refused as well, so a reply to another request is not
    // taken for this one by its first words.
    EXPECT_FALSE(decodeWords({two.data(), 4}, words, 1, problem));
    EXPECT_EQ(problem, "reply of 4 bytes for 1 words");
    // Three bytes are one short of two words.
    EXPECT_FALSE(decodeWords({two.data(), 3}, words, 2, problem));
    int32_t value = 0;
    // The fifth byte is used only by the second call below, where a value with a byte after it
    // must be refused. The first four show that the sign survives the unsigned read.
    const Bytes minusOne = {0xFF, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_TRUE(decodeValue({minusOne.data(), 4}, value, problem));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(decodeValue({minusOne.data(), 5}, value, problem));
    // The same bytes with size 0 make an empty body, the only one accepted where no result is due.
    EXPECT_TRUE(decodeNothing({two.data(), 0}, problem));
    EXPECT_FALSE(decodeNothing({two.data(), 1}, problem));
}

}  // namespace
}  // namespace quellink::remote
