/*
 * Counts lines in windows of one second; a window is renewed by the first line that comes after it
 * ran out, not by a timer. Lines over the limit only raise a counter, which summarize() turns into
 * one line once the window is over.
 */
#include "log_limit.h"

#include <time.h>

namespace quellinkd {

namespace {
constexpr int64_t kWindowMs = 1000;
}  // namespace

int64_t monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

LogLimit::LogLimit(Sink sink, int linesPerSecond, Clock clock)
    : sink_(std::move(sink)), linesPerSecond_(linesPerSecond), clock_(clock ? std::move(clock) : Clock(monotonicMs)) {
    windowStartMs_ = clock_();
}

void LogLimit::operator()(const std::string& line) {
    summarize();
    if (clock_() >= windowStartMs_ + kWindowMs) {
        windowStartMs_ = clock_();
        linesInWindow_ = 0;
    }
    if (linesInWindow_ < linesPerSecond_) {
        ++linesInWindow_;
        sink_(line);
    } else {
        ++leftOut_;
    }
}

int64_t LogLimit::summaryDueMs() const {
    return leftOut_ == 0 ? -1 : windowStartMs_ + kWindowMs;
}

void LogLimit::summarize(bool now) {
    if (leftOut_ == 0 || (!now && clock_() < summaryDueMs())) return;
    sink_(std::to_string(leftOut_) + " log lines left out (more than " + std::to_string(linesPerSecond_) +
          " lines a second)");
    leftOut_ = 0;
    windowStartMs_ = clock_();
    // The summary counts as the first line of the window it opens: with a limit of 20, 19 more
    // lines fit.
    linesInWindow_ = 1;
}

}  // namespace quellinkd
