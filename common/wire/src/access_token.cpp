/*
 * Holds the shared secret and turns it into HMAC-SHA256 proofs. Loading fills a temporary token,
 * which replaces the caller's only at the end; proving and checking both go through the same
 * computation, so the two ends agree byte for byte. Buffers that held secret bytes are cleansed
 * before they are released.
 */
#include "wire/access_token.h"

#include "bytes/file_bytes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <sys/stat.h>

#include <string_view>

namespace quellink::remote {

namespace {

// Binds a proof to this use, so that it answers nothing else the token might
// be used for.
constexpr std::string_view kProofLabel = "quellinkd access v2";

bool isTrailingBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

AccessToken::~AccessToken() {
    wipe();
}

// Takes over the buffer instead of copying it, so no second copy of the secret is left behind.
AccessToken::AccessToken(AccessToken&& other) noexcept : secret_(std::move(other.secret_)) {
    other.secret_.clear();
}

AccessToken& AccessToken::operator=(AccessToken&& other) noexcept {
    if (this != &other) {
        // The old secret must be cleansed before the assignment replaces its buffer.
        wipe();
        secret_ = std::move(other.secret_);
        other.secret_.clear();
    }
    return *this;
}

void AccessToken::wipe() {
    // OPENSSL_cleanse is not optimized away, as a plain memset before a release may be.
    if (!secret_.empty()) OPENSSL_cleanse(secret_.data(), secret_.size());
    secret_.clear();
}

bool AccessToken::load(const std::string& path, AccessToken& token, std::string& error, std::string& warning) {
    warning.clear();
    std::vector<uint8_t> bytes;
    if (!benchkit::readFileBytes(path, bytes, error, benchkit::FileFormat{"access token file", kMaxTokenFileBytes}))
        return false;
    size_t size = bytes.size();
    // Only the end is trimmed: "ab c \r\n" gives the four bytes "ab c".
    while (size > 0 && isTrailingBlank(bytes[size - 1]))
        --size;
    AccessToken loaded;
    loaded.secret_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    // Done ahead of the empty check, so that both ways out leave the file buffer cleansed.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (loaded.empty()) {
        error = "access token file '" + path + "' holds no token (write the token on its first line)";
        return false;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IROTH) != 0)
        warning =
            "access token file '" + path + "' can be read by every user of this machine (chmod o-r '" + path + "')";
    token = std::move(loaded);
    return true;
}

Proof AccessToken::proofFor(const Challenge& challenge) const {
    // 19 label bytes and 32 challenge bytes, 51 in all, with no terminator between them.
    uint8_t message[kProofLabel.size() + kChallengeBytes];
    std::copy(kProofLabel.begin(), kProofLabel.end(), message);
    std::copy(challenge.begin(), challenge.end(), message + kProofLabel.size());
    Proof proof{};
    unsigned int size = 0;
    if (HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()), message, sizeof message, proof.data(),
             &size) == nullptr ||
        size != proof.size())
        proof.fill(0);  // no proof: the server refuses it
    return proof;
}

bool AccessToken::accepts(const Challenge& challenge, const Proof& proof) const {
    // Without a secret the HMAC key would be empty, and anyone could compute the proof.
    if (empty()) return false;
    Proof expected = proofFor(challenge);
    const bool same = CRYPTO_memcmp(expected.data(), proof.data(), proof.size()) == 0;
    OPENSSL_cleanse(expected.data(), expected.size());
    return same;
}

bool randomBytes(uint8_t* data, size_t size) {
    return RAND_bytes(data, static_cast<int>(size)) == 1;
}

}  // namespace quellink::remote
