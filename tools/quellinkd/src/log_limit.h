// The daemon's log through a limit: at most so many lines a second.  The
// lines over it are counted, and one line says how many were left out, so
// a flood of connections neither fills a disk nor stalls the daemon on a
// slow log reader.
#ifndef QUELLINKD_LOG_LIMIT_H
#define QUELLINKD_LOG_LIMIT_H

#include <cstdint>
#include <functional>
#include <string>

namespace quellinkd {

// Milliseconds of the monotonic clock.
int64_t monotonicMs();

class LogLimit {
public:
    using Sink = std::function<void(const std::string&)>;
    using Clock = std::function<int64_t()>;  // milliseconds, never going back

    // `clock` defaults to monotonicMs.
    explicit LogLimit(Sink sink, int linesPerSecond = 20, Clock clock = {});

    void operator()(const std::string& line);
    // When the line that counts the left-out lines is due (-1: none is).
    int64_t summaryDueMs() const;
    // Writes that line when it is due, or at once with `now`.
    void summarize(bool now = false);

private:
    Sink sink_;
    int linesPerSecond_;
    Clock clock_;
    int64_t windowStartMs_ = 0;
    int linesInWindow_ = 0;
    uint64_t leftOut_ = 0;
};

}  // namespace quellinkd

#endif
