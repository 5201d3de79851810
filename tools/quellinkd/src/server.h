// The daemon's network side: one listening socket, one client at a time
// (others wait in the listen queue), length-checked frames, an idle
// time-out, and a client allow-list.  Each accepted client gets a freshly
// opened transport on the virtual DUT, so link conditions a client set do
// not carry over to the next one; the DUT's memory does.
#ifndef QUELLINKD_SERVER_H
#define QUELLINKD_SERVER_H

#include <cstdint>
#include <functional>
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
    uint16_t port = 10122;               // 0: any free port (tests)
    std::vector<Network> allow;          // empty: every client that reaches the port
    int idleTimeoutMs = 60000;           // a client silent this long is dropped
};

class Server {
public:
    using Log = std::function<void(const std::string&)>;
    Server(ServerConfig config, Log log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; false with `error` (address in use, ...).
    bool listen(std::string& error);
    uint16_t port() const { return port_; }
    // Serves clients until stop(); returns after the current client is dropped.
    void run();
    // Safe from another thread and from a signal handler (one write to a pipe).
    void stop();
    // The write end of the stop pipe, for a signal handler.
    int stopFd() const { return stopPipe_[1]; }

private:
    enum class Wait { Ready, TimedOut, Stopped };
    Wait waitReadable(int fd, int timeoutMs) const;
    // Serves one client until it leaves; returns why the connection ended.
    std::string serve(int fd);
    // Reads exactly `size` bytes; false with `reason` (closed, idle, stopped).
    bool readAll(int fd, uint8_t* data, size_t size, bool atMessageStart, std::string& reason);

    ServerConfig config_;
    Log log_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    uint16_t port_ = 0;
};

// "a.b.c.d" in host byte order; false for anything else.
bool parseIpv4(const std::string& text, uint32_t& address);
std::string formatIpv4(uint32_t address);

} // namespace quellinkd

#endif
