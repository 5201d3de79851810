// For tests that play one end of the REMOTE link on loopback: exact reads
// and length-framed messages on a stream socket.
#pragma once

#include "wire/length_frame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wire_testing {

using Bytes = std::vector<std::uint8_t>;

// A listening socket on the loopback address `host` (host byte order) and
// `port` (0: a free one, stored in `bound`); -1 when it cannot listen.
inline int listenOnLoopback(std::uint32_t host, std::uint16_t port, int backlog, std::uint16_t& bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(host);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    bound = ntohs(address.sin_port);
    return fd;
}

// Exactly `size` bytes, or false when the peer ends the stream (or a
// receive time-out of the socket passes) first.
inline bool readExactly(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The length header, then the payload.
inline Bytes framed(const Bytes& payload) {
    const auto header = wire::frameHeader(static_cast<std::uint32_t>(payload.size()));
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// One message of at most `limit` bytes; false when none comes whole.
inline bool readFrame(int fd, Bytes& payload, std::uint32_t limit) {
    std::uint8_t header[4];
    if (!readExactly(fd, header, sizeof header)) return false;
    const std::uint32_t size = wire::lengthOf(header);
    if (size > limit) return false;
    payload.resize(size);
    return readExactly(fd, payload.data(), size);
}

}  // namespace wire_testing
