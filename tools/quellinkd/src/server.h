// The daemon's network side: one listening socket and one event loop over
// every connection.  One client at a time is served the DUT; a client that
// connects meanwhile hears at once who has it ("busy"), or waits for its
// turn when its hello asks to.  Frames are length-checked, an idle client is
// dropped (with a notice that says so), a client allow-list and an optional
// access token keep strangers out, and the log is rate-limited.  Each
// served client gets a freshly opened transport on the virtual DUT, so link
// conditions a client set do not carry over to the next one; the DUT's
// memory does.
#ifndef QUELLINKD_SERVER_H
#define QUELLINKD_SERVER_H

#include "log_limit.h"
#include "requests.h"

#include "wire/access_token.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace quellinkd {

// An IPv4 network: address and prefix length (32: one host).
struct Network {
    uint32_t address = 0; // host byte order
    int bits = 32;
    bool contains(uint32_t host) const;
};

struct ServerConfig {
    uint32_t listenAddress = 0x7F000001; // 127.0.0.1, host byte order
    uint16_t port = 10122;               // 0: any free port
    std::vector<Network> allow;          // empty: every client that reaches the port
    int idleTimeoutMs = 60000;           // a client silent this long is dropped
    std::string tokenFile;               // empty: no token asked for (main reads it)
    // Files that keep the DUT's serial flash and EEPROM across clients and
    // restarts (empty: memory only); the daemon binds them before it listens.
    std::string flashFile;
    std::string eepromFile;
    // A client that connects while the DUT is served and says nothing is
    // told "busy" after this long (one that sends its hello hears it at once).
    int busyReplyMs = 500;
    // A measuring aid: every reply to the served client waits this long, as
    // on a link of that round trip.  0: none.
    uint32_t replyDelayUs = 0;
    // The newest protocol version served (tests play an older daemon with it).
    uint8_t newestVersion = quellink::remote::kProtocolVersion;
};

// How many connections the daemon holds at once (others wait in the
// kernel's queue), and how many of them one address may have waiting.
inline constexpr size_t kMaxConnections = 64;
inline constexpr size_t kMaxWaitingPerAddress = 4;

class Server {
public:
    using Log = std::function<void(const std::string&)>;
    // `token`: the access token clients must prove (empty: none).
    Server(ServerConfig config, Log log, quellink::remote::AccessToken token = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; false with `error` (address in use, ...).
    bool listen(std::string& error);
    uint16_t port() const { return port_; }
    // Serves clients until stop().
    void run();
    // Safe from another thread and from a signal handler (one write to a pipe).
    void stop();
    // The write end of the stop pipe, for a signal handler.
    int stopFd() const { return stopPipe_[1]; }

private:
    struct Connection;

    void accept();
    void admit(Connection& c);
    void onEvent(Connection& c, short events);
    void onDeadline(Connection& c);
    void readRequest(Connection& c);
    void onRequest(Connection& c, const std::vector<uint8_t>& payload);
    void onWaitingRequest(Connection& c, const std::vector<uint8_t>& payload);
    bool flush(Connection& c);
    void startServing(Connection& c);
    void endServing(Connection& c, const std::string& reason, bool notice);
    void refuse(Connection& c, const std::string& reason, uint8_t version);
    void startClosing(Connection& c);
    void drain(Connection& c);
    void serveNext();
    void stopAll();
    // "busy: serving a.b.c.d since HH:MM:SS" and `more`.
    std::string busyText(const std::string& more) const;
    size_t waitingFrom(uint32_t host) const;
    int64_t deadlineOf(const Connection& c) const;
    int64_t nextDeadline() const;

    ServerConfig config_;
    LogLimit log_;
    quellink::remote::AccessToken token_;
    ServerIdentity identity_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::list<Connection> connections_;
    Connection* serving_ = nullptr;
    std::string servingWho_;  // address of the client served
    std::time_t servingSince_ = 0;
};

// "a.b.c.d" in host byte order; false for anything else.
bool parseIpv4(const std::string& text, uint32_t& address);
std::string formatIpv4(uint32_t address);

} // namespace quellinkd

#endif
