// The spifns_* exports: one TCP connection per process, the last error, the
// reply buffer and the variables (address, port, connect time-out, wait).
#include "netspan.h"
#include "netspan_internal.h"

#include "wire/length_frame.h"
#include "wire/remote_settings.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <strings.h>
#include <time.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace netspan {
namespace {

using quellink::remote::formatSeconds;

constexpr uint32_t kDefaultConnectTimeoutMs = 5000;
constexpr uint32_t kMaxConnectTimeoutMs = 600 * 1000;
constexpr uint32_t kMaxWaitMs = 3600 * 1000;

struct State {
    int socket = -1; // >= 0 while connected
    int errorCode = NETSPAN_NO_ERROR;
    char errorText[1024] = "No error";
    int replyTimeoutMs = kDefaultReplyTimeoutMs;
    uint16_t port = NETSPAN_PORT;
    uint32_t connectTimeoutMs = kDefaultConnectTimeoutMs;
    uint32_t waitMs = 0;      // extra time for the first reply of a connection
    bool firstReply = false;  // the next reply is the connection's first
    sockaddr_in latest{};     // address of the latest connection
    bool hasLatest = false;
    uint8_t reply[NETSPAN_REPLY_CAPACITY];
    uint8_t waiting[4 + NETSPAN_REPLY_CAPACITY];  // bytes found unread before a request
};

State& state() {
    static State instance;
    return instance;
}

const spifns_variable kVariables[4] = {
    {"SPIREMOTEIP", "127.0.0.1", 1},
    {"SPIREMOTEPORT", "10122", 1},
    {"SPIREMOTETIMEOUT", "5", 1},
    {"SPIREMOTEWAIT", "0", 1},
};

int fail(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
int fail(int code, const char* format, ...) {
    State& s = state();
    va_list args;
    va_start(args, format);
    std::vsnprintf(s.errorText, sizeof s.errorText, format, args);
    va_end(args);
    s.errorCode = code;
    return 1;
}

void closeSocket() {
    State& s = state();
    if (s.socket >= 0) ::close(s.socket);
    s.socket = -1;
}

int64_t nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string describe(const sockaddr_in& peer) {
    char address[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    return std::string(address) + " port " + std::to_string(ntohs(peer.sin_port));
}

// Waits for a non-blocking connect to finish, at most the connect time-out:
// a listener that never accepts (its queue full, a host that drops the
// packets) fails after it instead of the kernel's minutes.
int finishConnect(int fd, const sockaddr_in& peer) {
    State& s = state();
    const int64_t deadline = nowMs() + s.connectTimeoutMs;
    for (;;) {
        const int64_t left = deadline - nowMs();
        pollfd p{fd, POLLOUT, 0};
        const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0)
            return fail(NETSPAN_CONNECT_FAILED,
                        "Unable to connect (no answer from %s within %s; SPIREMOTETIMEOUT sets the wait)",
                        describe(peer).c_str(), formatSeconds(s.connectTimeoutMs).c_str());
        int error = 0;
        socklen_t size = sizeof error;
        if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        if (error == 0) return 0;
        if (error == ECONNREFUSED) return fail(NETSPAN_CONNECT_FAILED, "Unable to connect");
        return fail(NETSPAN_CONNECT_FAILED, "Unable to connect (%s: %s)", describe(peer).c_str(), std::strerror(error));
    }
}

int connectTo(const sockaddr_in& peer) {
    // Only the latest socket is recorded, so an earlier one is closed first.
    closeSocket();
    State& s = state();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0) return fail(NETSPAN_NO_SOCKET, "Couldn't create socket");
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EINPROGRESS) {
        const int error = errno;
        ::close(fd);
        if (error == ECONNREFUSED) return fail(NETSPAN_CONNECT_FAILED, "Unable to connect");
        return fail(NETSPAN_CONNECT_FAILED, "Unable to connect (%s: %s)", describe(peer).c_str(), std::strerror(error));
    }
    if (rc != 0 && finishConnect(fd, peer) != 0) {
        ::close(fd);
        return 1;
    }
    // Sends block from here on, but never for longer than a reply may take.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const timeval sendLimit{s.replyTimeoutMs / 1000, (s.replyTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    // Requests are small and answered one at a time: send each at once.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    s.socket = fd;
    s.firstReply = true;
    s.latest = peer;
    s.hasLatest = true;
    return 0;
}

sockaddr_in peerOf(const std::array<uint8_t, 4>& bytes) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(state().port);
    peer.sin_addr.s_addr = htonl(static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                                 static_cast<uint32_t>(bytes[2]) << 8 | bytes[3]);
    return peer;
}

// A host name, looked up once per connect; the first IPv4 address serves.
int connectToHost(const char* name) {
    for (const char* c = name; *c != '\0'; ++c) {
        const bool allowed =
            (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '-' || *c == '.';
        if (!allowed || c - name > 253)
            return fail(NETSPAN_BAD_ADDRESS,
                        "Couldn't resolve host name (%s): not a host name (letters, digits, '-' and '.')", name);
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(name, nullptr, &hints, &found); rc != 0 || found == nullptr)
        return fail(NETSPAN_BAD_ADDRESS, "Couldn't resolve host name (%s): %s", name,
                    rc != 0 ? ::gai_strerror(rc) : "no IPv4 address");
    sockaddr_in peer = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::freeaddrinfo(found);
    peer.sin_port = htons(state().port);
    return connectTo(peer);
}

int connectText(const char* text) {
    if (namesHost(text)) return connectToHost(text);
    std::array<uint8_t, 4> bytes{};
    if (!parseAddress(text, bytes)) return fail(NETSPAN_BAD_ADDRESS, "Couldn't parse IP address (%s)", text ? text : "");
    return connectTo(peerOf(bytes));
}

// Applies one variable item; an address item connects.
int applyVariable(const char* name, const char* value) {
    State& s = state();
    const char* text = value ? value : "";
    if (strcasecmp(name, "SPIREMOTEPORT") == 0) {
        if (!quellink::remote::parsePort(text, 1, s.port))
            return fail(NETSPAN_BAD_SETTING, "Bad setting SPIREMOTEPORT=%s (a port from 1 to 65535)", text);
    } else if (strcasecmp(name, "SPIREMOTETIMEOUT") == 0) {
        if (!quellink::remote::parseSeconds(text, 1, kMaxConnectTimeoutMs, s.connectTimeoutMs))
            return fail(NETSPAN_BAD_SETTING, "Bad setting SPIREMOTETIMEOUT=%s (seconds from 0.001 to 600)", text);
    } else if (strcasecmp(name, "SPIREMOTEWAIT") == 0) {
        if (!quellink::remote::parseSeconds(text, 0, kMaxWaitMs, s.waitMs))
            return fail(NETSPAN_BAD_SETTING, "Bad setting SPIREMOTEWAIT=%s (seconds from 0 to 3600)", text);
    }
    return 0;
}

enum class Received { All, Broken, TimedOut };

// Receives exactly `size` bytes before `deadline`.  `expectWait`: the
// bytes are probably not there yet (a reply's start), so wait first; else
// take what is there and wait only on an empty socket.
Received receiveAll(int fd, uint8_t* data, size_t size, int64_t deadline, bool expectWait) {
    bool wait = expectWait;
    while (size > 0) {
        if (wait) {
            const int64_t left = deadline - nowMs();
            if (left <= 0) return Received::TimedOut;
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return Received::TimedOut;
            if (ready < 0) return Received::Broken;
        }
        const ssize_t got = ::recv(fd, data, size, MSG_DONTWAIT);
        if (got > 0) {
            data += got;
            size -= static_cast<size_t>(got);
            wait = false;
            continue;
        }
        if (got == 0) return Received::Broken;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Received::Broken;
        wait = true;
    }
    return Received::All;
}

// A reply that stopped part-way (or never came) leaves the stream out of
// step: a late reply would be taken for the next one.  A time-out therefore
// gives the connection up; a broken one is left for the caller to close.
int receiveFailed(Received how, int timeoutMs) {
    if (how == Received::TimedOut) {
        closeSocket();
        return fail(NETSPAN_RECEIVE_FAILED, "Unable to receive data (no reply within %d ms; connection closed)",
                    timeoutMs);
    }
    return fail(NETSPAN_RECEIVE_FAILED, "Unable to receive data");
}

// Before a request nothing may be waiting: bytes there now answer no
// request of ours (a stale reply, or the server's parting notice before it
// closed).  Taking them for the next reply would hand the caller the wrong
// data, so the connection ends here and the caller learns why.
int checkNothingWaiting(const uint8_t** reply, uint32_t* replyLength) {
    State& s = state();
    pollfd p{s.socket, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return 0;
    size_t got = 0;
    bool ended = false;
    while (got < sizeof s.waiting) {
        const ssize_t n = ::recv(s.socket, s.waiting + got, sizeof s.waiting - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (got == 0 && !ended) return 0;  // readiness without bytes: nothing waits
    closeSocket();
    *replyLength = 0;
    *reply = s.reply;
    size_t whole = 0;  // bytes of the first message, when all of it is there
    if (got >= 4) {
        const uint32_t size = wire::lengthOf(s.waiting);
        if (size <= NETSPAN_REPLY_CAPACITY && got >= 4u + size) {
            std::memcpy(s.reply, s.waiting + 4, size);
            *replyLength = size;
            whole = 4u + size;
        }
    }
    if (ended && got == whole) return fail(NETSPAN_CLOSED_BY_PEER, "Connection closed by the remote machine");
    return fail(NETSPAN_OUT_OF_STEP,
                "Reply stream out of step: %zu unread bytes were waiting before the request (connection closed)", got);
}

// Sends one request and waits up to `replyTimeoutMs` for its reply.
int command(const uint8_t* request, uint32_t length, int replyTimeoutMs, const uint8_t** reply,
            uint32_t* reply_length) {
    State& s = state();
    if (s.socket < 0) return fail(NETSPAN_NOT_CONNECTED, "No connection to remote machine made yet");
    if ((request == nullptr && length > 0) || reply == nullptr || reply_length == nullptr)
        return fail(NETSPAN_SEND_FAILED, "Unable to send data (no request bytes or no place for the reply)");
    if (checkNothingWaiting(reply, reply_length) != 0) return 1;
    if (!wire::sendFrame(s.socket, request, length)) return fail(NETSPAN_SEND_FAILED, "Unable to send data");
    // The server may hold a connection's first reply while it serves
    // another client, for as long as the client asked it to wait.
    const int timeoutMs = replyTimeoutMs + (s.firstReply ? static_cast<int>(s.waitMs) : 0);
    s.firstReply = false;
    const int64_t deadline = nowMs() + timeoutMs;
    uint8_t announced[4];
    if (const Received how = receiveAll(s.socket, announced, sizeof announced, deadline, true); how != Received::All)
        return receiveFailed(how, timeoutMs);
    const uint32_t size = wire::lengthOf(announced);
    if (size > NETSPAN_REPLY_CAPACITY) {
        // Its bytes are not read, so the stream cannot be used again.
        closeSocket();
        return fail(NETSPAN_RECEIVE_FAILED, "Unable to receive data (reply of %u bytes exceeds the %u-byte buffer)", size,
                    NETSPAN_REPLY_CAPACITY);
    }
    if (const Received how = receiveAll(s.socket, s.reply, size, deadline, false); how != Received::All)
        return receiveFailed(how, timeoutMs);
    *reply = s.reply;
    *reply_length = size;
    return 0;
}

} // namespace

void setReplyTimeoutMs(int ms) { state().replyTimeoutMs = ms; }

void resetForTest() {
    closeSocket();
    State& s = state();
    s.errorCode = NETSPAN_NO_ERROR;
    std::snprintf(s.errorText, sizeof s.errorText, "No error");
    s.replyTimeoutMs = kDefaultReplyTimeoutMs;
    s.port = NETSPAN_PORT;
    s.connectTimeoutMs = kDefaultConnectTimeoutMs;
    s.waitMs = 0;
    s.hasLatest = false;
}

} // namespace netspan

using namespace netspan;

extern "C" {

void spifns_getvarlist(const spifns_variable** list, uint32_t* count) {
    if (list) *list = kVariables;
    if (count) *count = sizeof kVariables / sizeof kVariables[0];
}

int spifns_enumerate_ports(spifns_port_callback callback, void* context) {
    if (state().socket >= 0) return callback ? callback(0, "remote", context) : 0;
    if (connectText(kVariables[0].default_value) != 0) return 1;
    if (callback) callback(0, "remote", context);
    spifns_close();
    return 0;
}

int spifns_sequence(const spifns_sequence_item* items, uint32_t count) {
    if (items == nullptr) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const spifns_sequence_item& item = items[i];
        if (item.kind != SPIFNS_SET_VARIABLE || item.name == nullptr) continue;
        if (strcasecmp(item.name, "SPIREMOTEIP") == 0) return connectText(item.value);
        if (applyVariable(item.name, item.value) != 0) return 1;
    }
    return 0;
}

int spifns_remote_ip(int a, int b, int c, int d) {
    return connectTo(
        peerOf({static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c), static_cast<uint8_t>(d)}));
}

int spifns_reconnect(void) {
    State& s = state();
    if (!s.hasLatest) return fail(NETSPAN_NOT_CONNECTED, "No connection to remote machine made yet");
    const sockaddr_in peer = s.latest;
    return connectTo(peer);
}

int spifns_remote_cmd(const uint8_t* request, uint32_t length, const uint8_t** reply, uint32_t* reply_length) {
    return command(request, length, state().replyTimeoutMs, reply, reply_length);
}

int spifns_remote_cmd_within(const uint8_t* request, uint32_t length, uint32_t reply_ms, const uint8_t** reply,
                             uint32_t* reply_length) {
    if (reply_ms == 0 || reply_ms > NETSPAN_MAX_REPLY_MS)
        return fail(NETSPAN_SEND_FAILED, "Unable to send data (a reply wait of %u ms; 1 to %u accepted)", reply_ms,
                    NETSPAN_MAX_REPLY_MS);
    return command(request, length, static_cast<int>(reply_ms), reply, reply_length);
}

int spifns_close(void) {
    closeSocket();
    return 0;
}

int spifns_get_last_error(int, const char** text) {
    State& s = state();
    if (text) *text = s.errorText;
    return s.errorCode;
}

} // extern "C"
