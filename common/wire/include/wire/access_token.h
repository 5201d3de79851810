// The access token of the REMOTE link: a secret that quellinkd and its
// clients read from files.  The secret itself never travels: the server
// sends a fresh challenge on every connection, the client answers with
// HMAC-SHA256(token, label || challenge).  The token has no accessor and no
// text form, and its bytes are wiped when it goes, so it cannot reach a log
// or an error message.  OpenSSL's libcrypto does the cryptography.
#ifndef WIRE_ACCESS_TOKEN_H
#define WIRE_ACCESS_TOKEN_H

#include "wire/remote_protocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quellink::remote {

// Largest token file: a token is a line of text, not a document.
inline constexpr size_t kMaxTokenFileBytes = 4096;

class AccessToken {
public:
    AccessToken() = default;
    ~AccessToken();
    AccessToken(AccessToken&& other) noexcept;
    AccessToken& operator=(AccessToken&& other) noexcept;
    AccessToken(const AccessToken&) = delete;
    AccessToken& operator=(const AccessToken&) = delete;

    // The token in the regular file at `path`: its bytes without trailing
    // blanks and line ends.  False with `error` (the path and the cause,
    // never the content) when it cannot be read, is no regular file, holds
    // more than kMaxTokenFileBytes or no token.  `warning` says so when
    // every user of the machine may read the file.
    [[nodiscard]] static bool load(const std::string& path, AccessToken& token, std::string& error,
                                   std::string& warning);

    bool empty() const { return secret_.empty(); }
    Proof proofFor(const Challenge& challenge) const;
    // Whether `proof` answers `challenge`; compared in constant time.
    bool accepts(const Challenge& challenge, const Proof& proof) const;

private:
    void wipe();
    std::vector<uint8_t> secret_;
};

// Bytes from the system's random source (OpenSSL's generator); false when it
// cannot deliver.
[[nodiscard]] bool randomBytes(uint8_t* data, size_t size);

}  // namespace quellink::remote

#endif
