// The spifns_* exports: one TCP connection per process, the last error, the
// reply buffer and the one variable, SPIREMOTEIP.
#include "netspan.h"
#include "netspan_internal.h"

#include "wire/length_frame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <strings.h>
#include <time.h>

namespace netspan {
namespace {

struct State {
    int socket = -1; // >= 0 while connected
    int errorCode = NETSPAN_NO_ERROR;
    char errorText[1024] = "No error";
    int replyTimeoutMs = kDefaultReplyTimeoutMs;
    uint8_t reply[NETSPAN_REPLY_CAPACITY];
};

State& state() {
    static State instance;
    return instance;
}

const spifns_variable kVariables[1] = {{"SPIREMOTEIP", "127.0.0.1", 1}};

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

int connectTo(const std::array<uint8_t, 4>& bytes) {
    // Only the latest socket is recorded, so an earlier one is closed first.
    closeSocket();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return fail(NETSPAN_NO_SOCKET, "Couldn't create socket");
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(NETSPAN_PORT);
    peer.sin_addr.s_addr = htonl(static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                                 static_cast<uint32_t>(bytes[2]) << 8 | bytes[3]);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return fail(NETSPAN_CONNECT_FAILED, "Unable to connect");
    }
    // Requests are small and answered one at a time: send each at once.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    state().socket = fd;
    return 0;
}

int connectText(const char* text) {
    std::array<uint8_t, 4> bytes{};
    if (!parseAddress(text, bytes)) return fail(NETSPAN_BAD_ADDRESS, "Couldn't parse IP address (%s)", text ? text : "");
    return connectTo(bytes);
}

int64_t nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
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
int receiveFailed(Received how) {
    if (how == Received::TimedOut) {
        closeSocket();
        return fail(NETSPAN_RECEIVE_FAILED, "Unable to receive data (no reply within %d ms; connection closed)",
                    state().replyTimeoutMs);
    }
    return fail(NETSPAN_RECEIVE_FAILED, "Unable to receive data");
}

} // namespace

void setReplyTimeoutMs(int ms) { state().replyTimeoutMs = ms; }

void resetForTest() {
    closeSocket();
    State& s = state();
    s.errorCode = NETSPAN_NO_ERROR;
    std::snprintf(s.errorText, sizeof s.errorText, "No error");
    s.replyTimeoutMs = kDefaultReplyTimeoutMs;
}

} // namespace netspan

using namespace netspan;

extern "C" {

void spifns_getvarlist(const spifns_variable** list, uint32_t* count) {
    if (list) *list = kVariables;
    if (count) *count = 1;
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
        if (item.kind == SPIFNS_SET_VARIABLE && item.name && strcasecmp(item.name, "SPIREMOTEIP") == 0)
            return connectText(item.value);
    }
    return 0;
}

int spifns_remote_ip(int a, int b, int c, int d) {
    return connectTo({static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c), static_cast<uint8_t>(d)});
}

int spifns_remote_cmd(const uint8_t* request, uint32_t length, const uint8_t** reply, uint32_t* reply_length) {
    State& s = state();
    if (s.socket < 0) return fail(NETSPAN_NOT_CONNECTED, "No connection to remote machine made yet");
    if ((request == nullptr && length > 0) || reply == nullptr || reply_length == nullptr)
        return fail(NETSPAN_SEND_FAILED, "Unable to send data (no request bytes or no place for the reply)");
    if (!wire::sendFrame(s.socket, request, length)) return fail(NETSPAN_SEND_FAILED, "Unable to send data");
    const int64_t deadline = nowMs() + s.replyTimeoutMs;
    uint8_t announced[4];
    if (const Received how = receiveAll(s.socket, announced, sizeof announced, deadline, true); how != Received::All)
        return receiveFailed(how);
    const uint32_t size = wire::lengthOf(announced);
    if (size > NETSPAN_REPLY_CAPACITY) {
        // Its bytes are not read, so the stream cannot be used again.
        closeSocket();
        return fail(NETSPAN_RECEIVE_FAILED, "Unable to receive data (reply of %u bytes exceeds the %u-byte buffer)", size,
                    NETSPAN_REPLY_CAPACITY);
    }
    if (const Received how = receiveAll(s.socket, s.reply, size, deadline, false); how != Received::All)
        return receiveFailed(how);
    *reply = s.reply;
    *reply_length = size;
    return 0;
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
