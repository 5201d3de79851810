/*
 * Gives the one virtual DUT to one client at a time, from a single poll loop over non-blocking
 * sockets. listen() must succeed before run(); a byte in the stop pipe ends the loop. A new
 * connection is served at once when the DUT is free and nobody queues, else it is held until its
 * hello asks to wait or it is told busy. Requests go through handleRequest(), replies through an
 * output buffer per connection. Connections that end are marked during a round and erased between
 * rounds, so pointers to them hold while events are handled.
 */
#include "server.h"

#include "quellink.h"
#include "wire/length_frame.h"
#include "wire/remote_protocol.h"
#include "wire/remote_settings.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace quellinkd {

using namespace quellink::remote;

namespace {

// How long a connection that is being closed may still take to read what
// it was sent, before its socket goes (a reset would drop the text).
constexpr int64_t kLingerMs = 1000;

int64_t nowMs() {
    return monotonicMs();
}

// One length-framed message, assembled from the bytes as they come and
// never read past: the next bytes go to where() (at most missing() of them).
class FrameReader {
public:
    // After BadSize the reader is stuck, with no payload to fill; the connection must go on to
    // Closing, where drain() reads without it.
    enum class State { Incomplete, Complete, BadSize };

    uint8_t* where() { return headerGot_ < 4 ? header_ + headerGot_ : payload_.data() + payloadGot_; }
    // Not 0 while a message is incomplete, as the smallest payload is 2 bytes. Asking recv() for 0
    // bytes would return 0, which readRequest() takes for the end of the connection.
    size_t missing() const { return headerGot_ < 4 ? 4 - headerGot_ : payload_.size() - payloadGot_; }
    // `n` must not exceed missing(), so one call never spans header and payload. A 10-byte payload
    // arriving as 2, 2, 3 and 7 bytes gives Incomplete three times, then Complete.
    State received(size_t n) {
        if (headerGot_ < 4) {
            headerGot_ += n;
            if (headerGot_ < 4) return State::Incomplete;
            size_ = wire::lengthOf(header_);
            // Tested before the allocation, so an announced length cannot make the daemon reserve
            // more than kMaxMessage.
            if (size_ < 2 || size_ > kMaxMessage) return State::BadSize;
            payload_.assign(size_, 0);
            return State::Incomplete;
        }
        payloadGot_ += n;
        return payloadGot_ == payload_.size() ? State::Complete : State::Incomplete;
    }
    // False between messages; onDeadline() tells an idle client from a stalled request by it.
    bool started() const { return headerGot_ > 0; }
    uint32_t announced() const { return size_; }
    // "2 of 4 bytes" (of the length) or "3 of 10 bytes" (of the payload).
    std::string progress() const {
        return headerGot_ < 4 ? std::to_string(headerGot_) + " of 4 bytes"
                              : std::to_string(payloadGot_) + " of " + std::to_string(size_) + " bytes";
    }
    // Moves the payload out before the reader is reset, which leaves it ready for the next header.
    std::vector<uint8_t> take() {
        std::vector<uint8_t> payload = std::move(payload_);
        *this = FrameReader();
        return payload;
    }

private:
    uint8_t header_[4] = {};
    size_t headerGot_ = 0;
    std::vector<uint8_t> payload_;
    size_t payloadGot_ = 0;
    uint32_t size_ = 0;
};

// Appends, so a last message queued behind an unsent reply goes out after it and whole. Nothing is
// sent until flush().
void queue(std::vector<uint8_t>& out, const std::vector<uint8_t>& payload) {
    const auto header = wire::frameHeader(static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), payload.begin(), payload.end());
}

std::string clockTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

}  // namespace

// Owns its socket, hence no copies: a second owner would close the descriptor twice. Its role
// decides what an event or a deadline means, and when the DUT is held by a connection, that one is
// Serving.
struct Server::Connection {
    // Pending: arrived while the DUT is served, its first request not read yet.
    // Waiting: its hello asked to wait for the DUT.  Closing: told its last
    // words, the socket goes once they are read.  Done: the socket goes now.
    enum class Role { Pending, Waiting, Serving, Closing, Done };

    Connection(int socket, uint32_t peerHost, std::string peer) : fd(socket), host(peerHost), who(std::move(peer)) {}
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd;
    uint32_t host;
    std::string who;  // "a.b.c.d:port"
    Role role = Role::Pending;
    FrameReader in;
    // Emptied only when the last byte went out, so a non-empty buffer means that sending is still
    // due; `sent` is the offset of the first unsent byte.
    std::vector<uint8_t> out;  // framed messages not sent yet
    size_t sent = 0;
    int64_t deadlineMs = -1;     // Pending, Waiting, Closing
    int64_t lastProgressMs = 0;  // Serving: a byte in or out
    Session session;
    // The raw payload, not yet carried out: it goes through onRequest() once the DUT is this
    // client's, as if it had just arrived.
    std::vector<uint8_t> hello;  // Waiting: answered once served
    // Needed beside session.version, which stays 0 until the stored hello is handled; a refusal
    // during the wait speaks this one.
    uint8_t helloVersion = kOldestServedVersion;
    uint32_t waitMs = 0;
    bool writeShut = false;
};

bool Network::contains(uint32_t host) const {
    if (bits <= 0) return true;
    // 32 bits get their own mask because shifting a 32-bit value by 32 is undefined. For 24 bits,
    // 0xFFFFFFFF >> 24 is 0xFF, and its complement 0xFFFFFF00 keeps the upper three bytes.
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
    return (host & mask) == (address & mask);
}

// `address` is in host byte order, as Network::contains() and formatIpv4() expect, and is left
// untouched when the text does not parse.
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

Server::Server(ServerConfig config, Log log, AccessToken token)
    : config_(std::move(config)), log_(std::move(log)), token_(std::move(token)) {
    // A failure is only marked with -1 here, as a constructor has no result; listen() reports it.
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    // Points into this object, so a copied or moved Server would still refer to the old one's
    // token.
    identity_.token = &token_;
    identity_.newestVersion = config_.newestVersion;
}

Server::~Server() {
    connections_.clear();
    // `serving_` is only compared, not followed: the connection it named was destroyed by the
    // clear above.
    if (serving_ != nullptr) quell_close();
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
    // Each start is a new instance: a client that comes back learns that
    // this DUT is not the one it left.
    if (!randomBytes(reinterpret_cast<uint8_t*>(&identity_.instanceId), sizeof identity_.instanceId)) {
        error = "cannot draw random bytes for the instance id";
        return false;
    }
    // Non-blocking, because accept() calls accept4() until it fails; on a blocking socket the last
    // call would stop the whole loop.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (listener_ < 0) {
        error = "cannot create a socket: " + std::string(std::strerror(errno));
        return false;
    }
    // Lets a restarted daemon bind its port while old connections on it are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(config_.port);
    address.sin_addr.s_addr = htonl(config_.listenAddress);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, static_cast<int>(kMaxConnections)) != 0) {
        error = "cannot listen on " + where + ": " + std::strerror(errno) + " (is another quellinkd running? try --port)";
        return false;
    }
    // With port 0 the kernel chooses one; reading the address back gives port_ the real number.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    return true;
}

// The byte is never read back, so the request stays: a run() begun after it ends at its first
// poll. The pipe does not block, so neither does the caller.
void Server::stop() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(stopPipe_[1], &byte, 1);
}

void Server::run() {
    std::vector<pollfd> fds;
    std::vector<Connection*> owners;  // beside fds: nullptr for the stop pipe and the listener
    for (;;) {
        // Comes before the poll set is built, since it changes roles, deadlines and pending
        // output. Connections it marks Done are erased right after, before `owners` takes new
        // pointers.
        serveNext();
        connections_.remove_if([](const Connection& c) { return c.role == Connection::Role::Done; });
        fds.assign({{stopPipe_[0], POLLIN, 0}});
        owners.assign({nullptr});
        // When full, the listener is left out: polled, it would report the same waiting newcomer
        // at once, again and again. Slot 1 then belongs to a connection, which is why `listening`
        // is tested again further down.
        const bool listening = connections_.size() < kMaxConnections;
        if (listening) {
            fds.push_back({listener_, POLLIN, 0});
            owners.push_back(nullptr);
        }
        for (Connection& c : connections_) {
            const bool sending = !c.out.empty();
            short events = POLLIN;
            // While a reply is unsent, a served client's next request stays in the socket, so
            // replies cannot pile up. A closing one is read as well, to notice its hang-up.
            if (sending) events = c.role == Connection::Role::Closing ? POLLIN | POLLOUT : POLLOUT;
            fds.push_back({c.fd, events, 0});
            owners.push_back(&c);
        }
        const int64_t due = nextDeadline();
        // -1 lets poll() wait without end; a deadline already past must therefore become 0, not a
        // negative number.
        const int timeout = due < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, due - nowMs()));
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            log_(std::string("poll failed: ") + std::strerror(errno) + "; stopping");
            stopAll();
            return;
        }
        if (fds[0].revents != 0) {
            stopAll();
            return;
        }
        // Handlers change roles but erase nothing, so the pointers hold to the end of the loop.
        for (size_t i = 0; i < fds.size(); ++i)
            if (owners[i] != nullptr && fds[i].revents != 0) onEvent(*owners[i], fds[i].revents);
        // Comes after the events: connections added here have no slot in `fds` until the next
        // round.
        if (listening && fds[1].revents != 0) accept();
        // Deadlines come last, so a byte handled in this round has already moved its client's idle
        // limit.
        const int64_t now = nowMs();
        for (Connection& c : connections_) {
            const int64_t deadline = deadlineOf(c);
            if (c.role != Connection::Role::Done && deadline >= 0 && now >= deadline) onDeadline(c);
        }
        log_.summarize();
    }
}

// A served client's time runs from its last byte in or out; the others'
// was set when their role began.
int64_t Server::deadlineOf(const Connection& c) const {
    return c.role == Connection::Role::Serving ? c.lastProgressMs + config_.idleTimeoutMs : c.deadlineMs;
}

int64_t Server::nextDeadline() const {
    // The log's summary is one more deadline; without it, a quiet daemon would sleep on with its
    // count unwritten.
    int64_t due = log_.summaryDueMs();
    for (const Connection& c : connections_) {
        const int64_t deadline = deadlineOf(c);
        if (deadline >= 0 && (due < 0 || deadline < due)) due = deadline;
    }
    return due;
}

void Server::accept() {
    // Newcomers beyond the limit stay in the kernel's backlog until a place is free.
    while (connections_.size() < kMaxConnections) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;  // none left, or one that went before it was taken
        const uint32_t host = ntohl(peer.sin_addr.s_addr);
        admit(connections_.emplace_back(fd, host, formatIpv4(host) + ":" + std::to_string(ntohs(peer.sin_port))));
    }
}

size_t Server::waitingFrom(uint32_t host) const {
    return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(), [host](const Connection& c) {
        return c.host == host && (c.role == Connection::Role::Pending || c.role == Connection::Role::Waiting);
    }));
}

void Server::admit(Connection& c) {
    c.role = Connection::Role::Closing;  // until admitted: counts as no one waiting
    // An empty list admits every address.
    bool allowed = config_.allow.empty();
    for (const Network& network : config_.allow)
        allowed = allowed || network.contains(c.host);
    if (!allowed) return refuse(c, "address " + formatIpv4(c.host) + " is not allowed", kOldestServedVersion);
    // Drawn anew for each connection, before any of its requests is read: executeHello() sends it
    // and holds the proof against it.
    if (identity_.asksToken() && !randomBytes(c.session.challenge.data(), c.session.challenge.size()))
        return refuse(c, "quellinkd cannot draw a challenge for the access token", kOldestServedVersion);
    // Requests and replies are small and wait for each other; without this the kernel may hold a
    // short segment back to join it with later ones.
    const int on = 1;
    ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A free DUT is not enough: when the served client left in this same round, those already
    // queued go first, through serveNext().
    if (serving_ == nullptr && std::none_of(connections_.begin(), connections_.end(), [](const Connection& other) {
            return other.role == Connection::Role::Pending || other.role == Connection::Role::Waiting;
        })) {
        startServing(c);
        return;
    }
    // `c` itself is not counted yet, so `>=` leaves at most kMaxWaitingPerAddress queued, this one
    // included.
    if (waitingFrom(c.host) >= kMaxWaitingPerAddress)
        return refuse(c,
                      "too many connections waiting from " + formatIpv4(c.host) + " (at most " +
                          std::to_string(kMaxWaitingPerAddress) + ")",
                      kOldestServedVersion);
    c.role = Connection::Role::Pending;
    // The time its first request has to arrive; past it, the client hears busy without having
    // asked.
    c.deadlineMs = nowMs() + config_.busyReplyMs;
}

void Server::onEvent(Connection& c, short events) {
    using Role = Connection::Role;
    switch (c.role) {
        case Role::Serving:
            // Only room to send was polled for, so this event is about the unsent reply; a broken
            // connection shows itself as a failing send. The next request is read in a later
            // round.
            if (!c.out.empty()) {
                if (!flush(c)) {
                    endServing(c, "reply could not be sent (client gone, or not reading its replies)", false);
                    // Overrides the Closing that endServing() set: nothing more can reach this
                    // client, so there is nothing to linger for.
                    c.role = Role::Done;
                }
                return;
            }
            readRequest(c);
            return;
        case Role::Pending: readRequest(c); return;
        case Role::Waiting: {
            // Nothing may come before its hello is answered: bytes or a hang-up
            // end its wait.
            uint8_t byte;
            const ssize_t n = ::recv(c.fd, &byte, 1, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
            if (n > 0) return refuse(c, "request sent before the hello was answered", c.helloVersion);
            c.role = Role::Done;
            return;
        }
        case Role::Closing:
            if (!c.out.empty() && (events & POLLOUT) != 0 && !flush(c)) {
                c.role = Role::Done;
                return;
            }
            // The end of output is announced only after the last byte went out, and once. The
            // client reads the text, then the end, and can hang up.
            if (c.out.empty() && !c.writeShut) {
                ::shutdown(c.fd, SHUT_WR);
                c.writeShut = true;
            }
            if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) drain(c);
            return;
        case Role::Done: return;
    }
}

void Server::onDeadline(Connection& c) {
    using Role = Connection::Role;
    switch (c.role) {
        case Role::Serving:
            // The order tells the three causes apart: an unsent reply, a request begun but not
            // finished, and silence between requests. Only the last gets a closing notice.
            if (!c.out.empty()) {
                endServing(c,
                           "reply made no progress for " + std::to_string(config_.idleTimeoutMs) +
                               " ms (client not reading its replies)",
                           false);
                c.role = Role::Done;
            } else if (c.in.started()) {
                endServing(c, "request stalled after " + c.in.progress(), false);
            } else {
                endServing(c, "idle for more than " + std::to_string(config_.idleTimeoutMs) + " ms (--idle-timeout)",
                           true);
            }
            return;
        case Role::Pending:
            // Nobody served (the DUT could not be opened for another): its turn comes.
            if (serving_ == nullptr) return;
            return refuse(c, busyText(" (SPIREMOTEWAIT=SECONDS waits for it)"), kOldestServedVersion);
        case Role::Waiting:
            if (serving_ == nullptr) return;
            return refuse(c, busyText("; waited " + formatSeconds(c.waitMs)), c.helloVersion);
        case Role::Closing: c.role = Role::Done; return;
        case Role::Done: return;
    }
}

// One message at a time: the socket is read up to the end of the current
// frame, never into the next one.
void Server::readRequest(Connection& c) {
    for (;;) {
        // Asks for no more than the current frame still lacks; bytes of the next request stay in
        // the socket, where poll() reports them again.
        const ssize_t n = ::recv(c.fd, c.in.where(), c.in.missing(), 0);
        if (n > 0) {
            c.lastProgressMs = nowMs();
            const FrameReader::State state = c.in.received(static_cast<size_t>(n));
            if (state == FrameReader::State::Incomplete) continue;
            if (state == FrameReader::State::BadSize) {
                // The payload is not read: the connection cannot go on.
                const std::string reason = "request of " + std::to_string(c.in.announced()) + " bytes (accepted 2 to " +
                                           std::to_string(kMaxMessage) + ")";
                // Only a served client holds the DUT and must give it back through endServing();
                // for the others refuse() is enough.
                if (c.role != Connection::Role::Serving) return refuse(c, reason, kOldestServedVersion);
                log_("refused request: " + reason);
                const uint8_t version = c.session.version != 0 ? c.session.version : kOldestServedVersion;
                // Queued before endServing(), which starts the sending.
                queue(c.out, reply(Status::Refused, version).text(reason).bytes());
                return endServing(c, reason, false);
            }
            const std::vector<uint8_t> payload = c.in.take();
            if (c.role == Connection::Role::Serving) return onRequest(c, payload);
            return onWaitingRequest(c, payload);
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        const std::string reason = c.in.started()
                                       ? "truncated request (" + c.in.progress() + ", then the connection ended)"
                                       : "closed by the client";
        // Gives the DUT back first; the role is then set to Done, as the client has already gone.
        if (c.role == Connection::Role::Serving) endServing(c, reason, false);
        c.role = Connection::Role::Done;
        return;
    }
}

void Server::onRequest(Connection& c, const std::vector<uint8_t>& payload) {
    const Handled handled = handleRequest(payload.data(), payload.size(), c.session, identity_);
    // A measuring aid: the reply waits as it would on a slow link (the
    // event loop with it; one client is served at a time).
    if (config_.replyDelayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(config_.replyDelayUs));
    // Queued before the refusal is looked at, because the reply holds the refusal's text;
    // endServing() then sends it, without a second notice.
    queue(c.out, handled.reply);
    if (!handled.refusal.empty()) {
        log_("refused request: " + handled.refusal);
        return endServing(c, handled.refusal, false);
    }
    if (!flush(c)) {
        endServing(c, "reply could not be sent (client gone, or not reading its replies)", false);
        c.role = Connection::Role::Done;
    }
}

// The first request of a client that came while the DUT is served: a hello
// that asks to wait waits; anything else hears who has the DUT.
void Server::onWaitingRequest(Connection& c, const std::vector<uint8_t>& payload) {
    Request request;
    std::string problem;
    // Decoded only to learn the operation, version and wait time. Nothing is executed and the
    // session is not touched.
    const bool decoded = decodeRequest(payload.data(), payload.size(), request, problem, identity_.newestVersion);
    const uint8_t version = decoded ? request.version : kOldestServedVersion;
    if (!decoded || request.op != Op::Hello || request.hello.waitMs == 0)
        return refuse(c, busyText(" (SPIREMOTEWAIT=SECONDS waits for it)"), version);
    c.role = Connection::Role::Waiting;
    c.hello = payload;
    c.helloVersion = version;
    // A longer wait is cut to kMaxWaitMs, not refused; the log line shows the time granted.
    c.waitMs = std::min(request.hello.waitMs, kMaxWaitMs);
    c.deadlineMs = nowMs() + c.waitMs;
    log_("client " + c.who + " waits up to " + formatSeconds(c.waitMs) + " for the DUT");
}

// False means the connection is broken. True may also mean that the socket is full for now, so
// callers who need everything sent look at `out`. MSG_NOSIGNAL turns a vanished reader into an
// error where SIGPIPE would end the process.
bool Server::flush(Connection& c) {
    while (c.sent < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.sent += static_cast<size_t>(n);
            c.lastProgressMs = nowMs();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    c.out.clear();
    c.sent = 0;
    return true;
}

// Leaves `c` either Serving or, when the DUT does not open, Done; callers tell the outcome by the
// role. The DUT is opened for each client and closed in endServing().
void Server::startServing(Connection& c) {
    if (quell_open("SPITRANS=SIM", 1, -1) == 0) {
        const char* text = nullptr;
        quell_get_last_error(0, &text);
        log_(std::string("cannot open the virtual DUT: ") + (text ? text : "") + "; client " + c.who + " dropped");
        c.role = Connection::Role::Done;
        return;
    }
    c.role = Connection::Role::Serving;
    c.lastProgressMs = nowMs();
    serving_ = &c;
    servingWho_ = formatIpv4(c.host);
    servingSince_ = std::time(nullptr);
    log_("client " + c.who + " connected");
}

// Only for the connection that holds the DUT. It leaves `c` Closing or Done and the DUT free; the
// next client is taken by serveNext() in the following round, not here.
void Server::endServing(Connection& c, const std::string& reason, bool notice) {
    quell_close();
    serving_ = nullptr;
    log_("client " + c.who + " disconnected: " + reason);
    // A client of version 2 learns why at its next request.
    if (notice && c.session.version >= 2) queue(c.out, reply(Status::Closing, c.session.version).text(reason).bytes());
    startClosing(c);
}

// For connections that do not hold the DUT: it leaves `serving_` alone, so calling it for a served
// client would keep the DUT taken.
void Server::refuse(Connection& c, const std::string& reason, uint8_t version) {
    log_("refused client " + c.who + ": " + reason);
    queue(c.out, reply(Status::Refused, version).text(reason).bytes());
    startClosing(c);
}

// Tries to send at once, which usually settles a short text; what the socket does not take is left
// to onEvent(), for kLingerMs at most.
void Server::startClosing(Connection& c) {
    c.role = Connection::Role::Closing;
    c.deadlineMs = nowMs() + kLingerMs;
    if (!flush(c)) {
        c.role = Connection::Role::Done;
        return;
    }
    if (c.out.empty()) {
        ::shutdown(c.fd, SHUT_WR);
        c.writeShut = true;
    }
}

// Reads and forgets what a closing client still sends, until it hangs up.
void Server::drain(Connection& c) {
    uint8_t buffer[4096];
    // At most 16 reads of 4096 bytes, 65536 in all, so a client that keeps sending cannot hold the
    // loop; the rest waits for the next round.
    for (int i = 0; i < 16; ++i) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        c.role = Connection::Role::Done;
        return;
    }
}

// The DUT is free: the longest waiting client gets it, else the first that
// came while it was served.
void Server::serveNext() {
    // Loops because the chosen client may be gone again at once, when the DUT does not open or its
    // hello is refused. Each pass takes one connection out of the queue, so the loop ends.
    while (serving_ == nullptr) {
        Connection* next = nullptr;
        for (Connection& c : connections_)
            if (c.role == Connection::Role::Waiting) {
                next = &c;
                break;
            }
        if (next == nullptr)
            for (Connection& c : connections_)
                if (c.role == Connection::Role::Pending) {
                    next = &c;
                    break;
                }
        if (next == nullptr) return;
        // The hello and the role are taken before startServing() changes the role. A Pending
        // client has no stored hello; its request is still to be read.
        const std::vector<uint8_t> hello = std::move(next->hello);
        const bool answered = next->role == Connection::Role::Waiting;
        startServing(*next);
        if (next->role == Connection::Role::Serving && answered) onRequest(*next, hello);
    }
}

void Server::stopAll() {
    // The notice gets a single attempt to send, as the sockets are closed right after. Clients
    // still queued are dropped without a word.
    for (Connection& c : connections_)
        if (c.role == Connection::Role::Serving) endServing(c, "quellinkd is stopping", true);
    connections_.clear();
    // Last, so lines held back during the stop are counted too; `true` because no later round will
    // write the summary.
    log_.summarize(true);
}

// The name and time outlast endServing(), so a client answered just after the DUT came free hears
// of the one served last.
std::string Server::busyText(const std::string& more) const {
    return "busy: serving " + servingWho_ + " since " + clockTime(servingSince_) + more;
}

} // namespace quellinkd
