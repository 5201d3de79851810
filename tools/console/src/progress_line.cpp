/*
 * Turns counts of finished work into text on a stream. Each update is cut to the total, then
 * either redraws the bar or, in a log, writes a line if another tenth is done; the destructor ends
 * a bar still open.
 */
#include "console/progress_line.h"

#include <algorithm>
#include <utility>

namespace console {

namespace {

constexpr uint64_t kBarWidth = 40;

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, bool terminal, std::string label, uint64_t total, std::string unit)
    : out_(out), terminal_(terminal), label_(std::move(label)), total_(total), unit_(std::move(unit)) {}

ProgressLine::~ProgressLine() {
    if (!barOpen_) return;
    out_ << '\n';
    out_.flush();
}

void ProgressLine::update(uint64_t done) {
    done = std::min(done, total_);
    const std::string counts = std::to_string(done) + '/' + std::to_string(total_) + (unit_.empty() ? "" : " " + unit_);
    if (terminal_) {
        // With 2 of 4 done, 20 of the 40 places are filled; a total of 0 shows a full bar and is
        // never divided by.
        const uint64_t filled = total_ == 0 ? kBarWidth : done * kBarWidth / total_;
        out_ << '\r' << label_ << " [" << std::string(filled, '#') << std::string(kBarWidth - filled, ' ') << "] "
             << counts;
        barOpen_ = done != total_;
        if (!barOpen_) out_ << '\n';
        out_.flush();
        return;
    }
    // Ten tenths only when all is done, so the end always gets its line.
    const uint64_t tenths = total_ == 0 ? 10 : done * 10 / total_;
    // Of 100, 19 gives tenth 1 and 20 gives tenth 2, so a following 21 adds no line.
    if (shown_ && tenths <= shownTenths_) return;
    out_ << label_ << ' ' << counts << '\n';
    out_.flush();
    shown_ = true;
    shownTenths_ = tenths;
}

}  // namespace console
