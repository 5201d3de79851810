// The access token: what a token file may be, and the proof it gives.
#include "wire/access_token.h"

#include "bytes_testing/scratch_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

namespace quellink::remote {
namespace {

// A fixed, easily rebuilt challenge, so that the expected proof can be computed by another program
// and written down as a constant.
Challenge countingChallenge() {
    Challenge challenge{};
    for (size_t i = 0; i < challenge.size(); ++i)
        challenge[i] = static_cast<uint8_t>(i);
    return challenge;
}

// Two lower-case digits a byte, high half first, so 0x0A becomes "0a" and the text compares
// directly with a printed digest.
std::string hex(const Proof& proof) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : proof)
        text += std::string{digits[b >> 4], digits[b & 15]};
    return text;
}

// One token file: what it holds, its permission bits, and what loading it must give. A row can
// both load and have a message, which is then a warning.
struct TokenFileCase {
    const char* name;
    const char* contents;
    mode_t mode;
    bool loads;
    const char* message;  // part of the error or warning ("" none)
};

class TokenFile : public ::testing::TestWithParam<TokenFileCase> {};

TEST_P(TokenFile, LoadsOrSaysWhyWithoutShowingTheToken) {
    bytes_testing::ScratchDir scratch;
    const std::string path = scratch.write("token", GetParam().contents);
    // The mode is set explicitly after writing, because the process's umask could otherwise take
    // bits away and the 0644 row would not test what it says.
    ASSERT_EQ(::chmod(path.c_str(), GetParam().mode), 0);
    AccessToken token;
    std::string error, warning;
    ASSERT_EQ(AccessToken::load(path, token, error, warning), GetParam().loads) << error;
    // Joined so that the checks below hold for errors and warnings alike, and so that a row
    // without a message proves both are empty.
    const std::string said = error + warning;
    if (*GetParam().message == '\0') {
        EXPECT_EQ(said, "");
    } else {
        EXPECT_NE(said.find(GetParam().message), std::string::npos) << said;
        EXPECT_NE(said.find(path), std::string::npos) << said;
    }
    // The row that matters most here is the world-readable one, where a token was read and a text
    // was also produced.
    EXPECT_EQ(said.find("s3cret"), std::string::npos) << said;
    // A refused file must leave the token empty, so a caller cannot go on with a part of it.
    EXPECT_EQ(token.empty(), !GetParam().loads);
}

// A line end after the token is accepted, while a file of only blanks and line ends counts as
// holding none. Wide permissions warn but do not stop the load.
INSTANTIATE_TEST_SUITE_P(
    Table, TokenFile,
    ::testing::Values(TokenFileCase{"private", "s3cret", 0600, true, ""},
                      TokenFileCase{"trailing_line_end", "s3cret\r\n", 0600, true, ""},
                      TokenFileCase{"world_readable_warns", "s3cret\n", 0644, true, "can be read by every user"},
                      TokenFileCase{"empty", "", 0600, false, "holds no token"},
                      TokenFileCase{"blank_lines_only", " \n\n", 0600, false, "holds no token"}),
    [](const ::testing::TestParamInfo<TokenFileCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(TokenFileHostile, FoldersDevicesFifosAndLargeFilesAreRefused) {
    bytes_testing::ScratchDir scratch;
    for (const bytes_testing::HostileFile& file : bytes_testing::hostileFiles(scratch, kMaxTokenFileBytes)) {
        // Fresh for each file, so that a text left by an earlier one cannot satisfy the checks.
        AccessToken token;
        std::string error, warning;
        EXPECT_FALSE(AccessToken::load(file.path, token, error, warning)) << file.name;
        EXPECT_NE(error.find(file.reason), std::string::npos) << file.name << ": " << error;
        EXPECT_NE(error.find("access token file"), std::string::npos) << error;
    }
    AccessToken token;
    std::string error, warning;
    EXPECT_FALSE(AccessToken::load(scratch.file_path("missing"), token, error, warning));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(TokenProof, IsHmacSha256OfTheLabelAndTheChallenge) {
    bytes_testing::ScratchDir scratch;
    AccessToken token, other;
    std::string error, warning;
    ASSERT_TRUE(AccessToken::load(scratch.write("token", "s3cret\n"), token, error, warning)) << error;
    // Differs from the first token only in the case of its last letter, enough that its proof must
    // be rejected below. The first file ends in a line feed that the expected digest does not
    // include, so the test also shows that it is dropped from the key.
    ASSERT_TRUE(AccessToken::load(scratch.write("other", "s3creT"), other, error, warning)) << error;
    const Challenge challenge = countingChallenge();
    // HMAC-SHA256(key "s3cret", "quellinkd access v2" || 00 01 .. 1f), from Python's hmac module.
    EXPECT_EQ(hex(token.proofFor(challenge)), "210544500b24b43e215fcf513d57db7e46edcc219b61ba9d1946753173a82466");
    EXPECT_TRUE(token.accepts(challenge, token.proofFor(challenge)));
    EXPECT_FALSE(token.accepts(challenge, other.proofFor(challenge)));
    Challenge another = challenge;
    // One bit of the last byte changes, 0x1F to 0x1E, so a comparison or digest that left out the
    // end of the challenge would show.
    another[31] ^= 1;
    EXPECT_FALSE(token.accepts(another, token.proofFor(challenge))) << "a proof answers one challenge";
    EXPECT_FALSE(AccessToken().accepts(challenge, Proof{})) << "no token accepts nothing";

    // Moving must hand over the secret and leave the source empty, not keep a second usable copy.
    AccessToken moved = std::move(token);
    EXPECT_TRUE(token.empty());
    EXPECT_TRUE(moved.accepts(challenge, moved.proofFor(challenge)));
}

// Both arrays start as zeros, so a call that reported success without writing would leave them
// equal and fail. Two equal random challenges by chance are too unlikely to matter.
TEST(RandomBytes, DifferFromCallToCall) {
    Challenge first{}, second{};
    ASSERT_TRUE(randomBytes(first.data(), first.size()));
    ASSERT_TRUE(randomBytes(second.data(), second.size()));
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace quellink::remote
