// The running firmware's flash commands, and the rules the library sends
// them by: each command is tried up to kFlashAttempts times, and progress is
// reported per phase at most once per whole percent.
#pragma once

#include <cstdint>
#include <functional>

namespace vormak {

inline constexpr uint16_t kVarFlashProgram = 225;  // flash word address, then 64 octets
inline constexpr uint16_t kVarFlashErase = 226;    // a sector's first flash word address, 4 octets without meaning
// Set: flash word address, octet count (1 to 64), 2 octets without meaning.
// Get: the address and count as set, then the octets.
inline constexpr uint16_t kVarFlashRead = 227;
inline constexpr int kFlashAttempts = 5;
inline constexpr uint32_t kFlashSectorWords = 0x8000;
inline constexpr uint64_t kFlashSectorOctets = 2 * kFlashSectorWords;
inline constexpr uint64_t kFlashSectors = 32;
inline constexpr uint64_t kFlashOctets = kFlashSectorOctets * kFlashSectors;

// Tries `attempt` (returning true when it worked) up to `attempts` times.
template <typename Attempt>
bool withFlashRetries(Attempt&& attempt, int attempts = kFlashAttempts) {
    for (int i = 0; i < attempts; ++i)
        if (attempt()) return true;
    return false;
}

// Reports one phase's work done of `total`: at the start, then at most once
// per whole percent, and always at the end.
class PercentProgress {
public:
    using Report = std::function<void(uint64_t done, uint64_t total)>;

    PercentProgress(Report report, uint64_t total) : report_(std::move(report)), total_(total) { advance(0); }
    void advance(uint64_t done) {
        if (!report_) return;
        const uint64_t percent = total_ == 0 ? 100 : done * 100 / total_;
        if (done != 0 && done != total_ && percent == lastPercent_) return;
        lastPercent_ = percent;
        report_(done, total_);
    }

private:
    Report report_;
    uint64_t total_;
    uint64_t lastPercent_ = 0;
};

}  // namespace vormak
