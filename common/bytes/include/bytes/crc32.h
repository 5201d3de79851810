// CRC-32 of the reflected polynomial 0xEDB88320: initial value 0xFFFFFFFF,
// octets taken least significant bit first, result inverted.  The table is
// computed at build time, so code that must hold it as data (the EEPROM boot
// program's data block) and code that checks with it share one definition.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace benchkit {

inline constexpr std::uint32_t kCrc32Polynomial = 0xEDB88320u;

constexpr std::array<std::uint32_t, 256> makeCrc32Table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? kCrc32Polynomial ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

inline constexpr std::array<std::uint32_t, 256> kCrc32Table = makeCrc32Table();

// A CRC-32 over octets fed in any number of steps.
class Crc32 {
public:
    constexpr Crc32& add(std::uint8_t octet) {
        state_ = kCrc32Table[(state_ ^ octet) & 0xFFu] ^ (state_ >> 8);
        return *this;
    }
    constexpr Crc32& add(std::span<const std::uint8_t> octets) {
        for (std::uint8_t octet : octets)
            add(octet);
        return *this;
    }
    // 16-bit words, each least significant octet first.
    constexpr Crc32& addWords(std::span<const std::uint16_t> words) {
        for (std::uint16_t word : words)
            add(static_cast<std::uint8_t>(word & 0xFFu)).add(static_cast<std::uint8_t>(word >> 8));
        return *this;
    }
    [[nodiscard]] constexpr std::uint32_t value() const { return state_ ^ 0xFFFFFFFFu; }

private:
    std::uint32_t state_ = 0xFFFFFFFFu;
};

[[nodiscard]] constexpr std::uint32_t crc32(std::span<const std::uint8_t> octets) {
    return Crc32().add(octets).value();
}
[[nodiscard]] constexpr std::uint32_t crc32OfWords(std::span<const std::uint16_t> words) {
    return Crc32().addWords(words).value();
}

}  // namespace benchkit
