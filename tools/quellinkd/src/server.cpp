#include "server.h"

#include "quellink.h"
#include "requests.h"
#include "wire/length_frame.h"
#include "wire/remote_protocol.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quellinkd {

bool Network::contains(uint32_t host) const {
    if (bits <= 0) return true;
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
    return (host & mask) == (address & mask);
}

bool parseIpv4(const std::string& text, uint32_t& address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    address = ntohl(parsed.s_addr);
    return true;
}

std::string formatIpv4(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

Server::Server(ServerConfig config, Log log) : config_(std::move(config)), log_(std::move(log)) {
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe_[0] = stopPipe_[1] = -1;
}

Server::~Server() {
    if (listener_ >= 0) ::close(listener_);
    for (int fd : stopPipe_)
        if (fd >= 0) ::close(fd);
}

bool Server::listen(std::string& error) {
    const std::string where = formatIpv4(config_.listenAddress) + ":" + std::to_string(config_.port);
    if (stopPipe_[0] < 0) {
        error = "cannot make the stop pipe: " + std::string(std::strerror(errno));
        return false;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (listener_ < 0) {
        error = "cannot create a socket: " + std::string(std::strerror(errno));
        return false;
    }
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(config_.port);
    address.sin_addr.s_addr = htonl(config_.listenAddress);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0) {
        error = "cannot listen on " + where + ": " + std::strerror(errno) + " (is another quellinkd running? try --port)";
        return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    return true;
}

void Server::stop() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(stopPipe_[1], &byte, 1);
}

Server::Wait Server::waitReadable(int fd, int timeoutMs) const {
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const int ready = ::poll(p, 2, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || p[1].revents != 0) return Wait::Stopped;
        if (ready == 0) return Wait::TimedOut;
        return Wait::Ready;
    }
}

void Server::run() {
    for (;;) {
        if (waitReadable(listener_, -1) != Wait::Ready) return;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const uint32_t host = ntohl(peer.sin_addr.s_addr);
        const std::string who = formatIpv4(host) + ":" + std::to_string(ntohs(peer.sin_port));
        bool allowed = config_.allow.empty();
        for (const Network& network : config_.allow) allowed = allowed || network.contains(host);
        if (!allowed) {
            log_("refused client " + who + ": not in --allow");
            ::close(fd);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A client that stops reading its replies would block a send for
        // ever and hold the DUT from everyone else: a send that makes no
        // progress for the idle time fails, and the client is dropped.
        const timeval sendLimit{config_.idleTimeoutMs / 1000, (config_.idleTimeoutMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        log_("client " + who + " connected");
        if (quell_open("SPITRANS=SIM", 1, -1) == 0) {
            const char* text = nullptr;
            quell_get_last_error(0, &text);
            log_(std::string("cannot open the virtual DUT: ") + (text ? text : "") + "; client " + who + " dropped");
            ::close(fd);
            continue;
        }
        const std::string reason = serve(fd);
        quell_close();
        ::close(fd);
        log_("client " + who + " disconnected: " + reason);
        if (reason == "daemon stopping") return;
    }
}

bool Server::readAll(int fd, uint8_t* data, size_t size, bool atMessageStart, std::string& reason) {
    size_t got = 0;
    // A request's start is waited for (the wait also sees a stop); its rest
    // is taken as it is there, and waited for only when it is not.
    bool wait = atMessageStart;
    while (got < size) {
        if (wait) {
            const Wait how = waitReadable(fd, config_.idleTimeoutMs);
            if (how == Wait::Stopped) {
                reason = "daemon stopping";
                return false;
            }
            if (how == Wait::TimedOut) {
                reason = atMessageStart && got == 0 ? "idle for more than " + std::to_string(config_.idleTimeoutMs) + " ms"
                                                    : "request stalled after " + std::to_string(got) + " of " +
                                                          std::to_string(size) + " bytes";
                return false;
            }
        }
        const ssize_t n = ::recv(fd, data + got, size - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<size_t>(n);
            wait = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            reason = atMessageStart && got == 0 ? "closed by the client"
                                                : "truncated request (" + std::to_string(got) + " of " +
                                                      std::to_string(size) + " bytes, then the connection ended)";
            return false;
        }
        wait = true;
    }
    return true;
}

namespace {

bool sendFrame(int fd, const std::vector<uint8_t>& payload) {
    return wire::sendFrame(fd, payload.data(), static_cast<uint32_t>(payload.size()));
}

} // namespace

std::string Server::serve(int fd) {
    using quellink::remote::kMaxMessage;
    std::vector<uint8_t> request;
    std::string reason;
    for (;;) {
        uint8_t header[4];
        if (!readAll(fd, header, sizeof header, true, reason)) return reason;
        const uint32_t size = wire::lengthOf(header);
        if (size < 2 || size > kMaxMessage) {
            // The payload is not read: the connection cannot go on.
            reason = "request of " + std::to_string(size) + " bytes (accepted 2 to " + std::to_string(kMaxMessage) + ")";
            log_("refused request: " + reason);
            sendFrame(fd, quellink::remote::reply(quellink::remote::Status::Refused).text(reason).bytes());
            return reason;
        }
        request.resize(size);
        if (!readAll(fd, request.data(), size, false, reason)) return reason;
        const Handled handled = handleRequest(request.data(), size);
        if (!sendFrame(fd, handled.reply)) return "reply could not be sent (client gone, or not reading its replies)";
        if (!handled.refusal.empty()) {
            log_("refused request: " + handled.refusal);
            return handled.refusal;
        }
    }
}

} // namespace quellinkd
