// One phase of a long command's progress on a stream: at a terminal a bar
// redrawn in place; elsewhere (a pipe, a log file) a line at the start, each
// time another tenth of the work is done and at the end, each flushed at
// once, so that a log shows how far a run came without a line per piece.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace console {

class ProgressLine {
public:
    // Lines read "LABEL DONE/TOTAL[ UNIT]".
    ProgressLine(std::ostream& out, bool terminal, std::string label, uint64_t total, std::string unit = "");
    // Ends a bar left unfinished, so that what follows starts on a line of its own.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // `done` of the total so far (never more than the total).
    void update(uint64_t done);

private:
    std::ostream& out_;
    bool terminal_;
    std::string label_;
    uint64_t total_;
    std::string unit_;
    bool shown_ = false;        // something was written
    bool barOpen_ = false;      // a bar was drawn and its line not ended
    uint64_t shownTenths_ = 0;  // tenths of the work done at the last line
};

}  // namespace console
