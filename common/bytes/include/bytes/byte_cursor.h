// A non-owning, bounds-checked little-endian reader over a byte range.  Every
// read checks the bytes that are left first, so a length field taken from a
// file (or a reply from a peer) can never make a caller read, or allocate for,
// more than is there.  Every parser of outside bytes reads through it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace benchkit {

class ByteCursor {
public:
    ByteCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    [[nodiscard]] std::size_t remaining() const { return size_ - offset_; }
    // Octets read (or skipped) so far: where the next read starts.
    [[nodiscard]] std::size_t offset() const { return offset_; }
    [[nodiscard]] bool atEnd() const { return offset_ == size_; }
    // The bytes not read yet, as characters (for text formats).
    [[nodiscard]] std::string_view text() const {
        return {reinterpret_cast<const char*>(data_ + offset_), remaining()};
    }

    [[nodiscard]] bool readU8(std::uint8_t& value) { return readBytes(&value, 1); }

    [[nodiscard]] bool readU16(std::uint16_t& value) {
        std::uint8_t b[2];
        if (!readBytes(b, sizeof b)) return false;
        value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        return true;
    }

    [[nodiscard]] bool readU32(std::uint32_t& value) {
        std::uint8_t b[4];
        if (!readBytes(b, sizeof b)) return false;
        value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        return true;
    }

    // Copies n bytes out, or nothing (and false) when fewer than n are left.
    [[nodiscard]] bool readBytes(void* out, std::size_t n) {
        if (n > remaining()) return false;
        if (n != 0) std::memcpy(out, data_ + offset_, n);
        offset_ += n;
        return true;
    }

    // Reads count little-endian 16-bit words into out, or nothing (and false)
    // when fewer than 2 * count bytes are left.
    [[nodiscard]] bool readWords(std::uint16_t* out, std::size_t count) {
        if (count > remaining() / 2) return false;
        const std::uint8_t* p = data_ + offset_;
        if constexpr (std::endian::native == std::endian::little) {
            if (count != 0) std::memcpy(out, p, 2 * count);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
            }
        }
        offset_ += 2 * count;
        return true;
    }

    // Moves past n bytes, or nowhere (and false) when fewer than n are left.
    [[nodiscard]] bool skip(std::size_t n) {
        if (n > remaining()) return false;
        offset_ += n;
        return true;
    }

    // Splits off the next n bytes (fewer when fewer are left) as a cursor of
    // their own and moves past them.
    [[nodiscard]] ByteCursor take(std::size_t n) {
        const std::size_t taken = std::min(n, remaining());
        ByteCursor part(data_ + offset_, taken);
        offset_ += taken;
        return part;
    }

    // Splits off the bytes before the next `delimiter` and moves past them and
    // the delimiter; without one, the rest.  For line-based formats.
    [[nodiscard]] ByteCursor takeUntil(std::uint8_t delimiter) {
        const void* found = remaining() == 0 ? nullptr : std::memchr(data_ + offset_, delimiter, remaining());
        if (found == nullptr) return take(remaining());
        const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - (data_ + offset_));
        ByteCursor part = take(length);
        offset_ += 1;
        return part;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

}  // namespace benchkit
