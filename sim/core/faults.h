// Matching and firing of injected faults; internal to the DUT.
#ifndef VDUT_CORE_FAULTS_H
#define VDUT_CORE_FAULTS_H

#include "vdut/dut.h"

#include <cstdint>
#include <vector>

namespace vdut::detail {

enum class Direction { Read, Write };

// What the faults decided for one access: fail it, or flip bits of the word.
struct FaultOutcome {
    bool fail = false;
    uint16_t flip = 0;
};

class FaultTable {
public:
    void add(const Fault& fault);
    void clear();
    void clear(FaultSource source);
    uint64_t fired() const { return fired_; }
    // Counts the access against every matching fault and combines the ones
    // that fire.
    FaultOutcome apply(uint32_t space, uint32_t address, Direction direction);

private:
    struct Entry {
        Fault fault;
        uint64_t matches = 0;
    };
    std::vector<Entry> entries_;
    uint64_t fired_ = 0;
};

} // namespace vdut::detail

#endif
