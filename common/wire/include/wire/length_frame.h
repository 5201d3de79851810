// A message on a stream socket: a 4-byte big-endian length, then that many
// bytes. Both ends of the remote transport frame their messages this way.
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace wire {

inline uint32_t lengthOf(const uint8_t header[4]) {
    return static_cast<uint32_t>(header[0]) << 24 | static_cast<uint32_t>(header[1]) << 16 |
           static_cast<uint32_t>(header[2]) << 8 | header[3];
}

inline std::array<uint8_t, 4> frameHeader(uint32_t size) {
    return {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
            static_cast<uint8_t>(size)};
}

// Sends the length and the payload in one go (one segment for a small
// payload), looping until every byte is out. False when the peer is gone.
inline bool sendFrame(int fd, const uint8_t* payload, uint32_t size) {
    std::array<uint8_t, 4> header = frameHeader(size);
    iovec parts[2] = {{header.data(), header.size()}, {const_cast<uint8_t*>(payload), size}};
    int first = 0;
    while (first < 2) {
        msghdr message{};
        message.msg_iov = parts + first;
        message.msg_iovlen = static_cast<size_t>(2 - first);
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        size_t done = static_cast<size_t>(sent);
        while (first < 2 && done >= parts[first].iov_len) done -= parts[first++].iov_len;
        if (first < 2) {
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
    return true;
}

}  // namespace wire
