/*
 * Builds faults for the word map and decides, one access at a time, which stored faults fire. Each
 * table entry keeps its own match count, which apply advances before testing the firing window, so
 * a fault can let early accesses through, fire for a while and then fall quiet. The faults that
 * fire on one access merge into a single outcome.
 */
#include "faults.h"

namespace vdut {

namespace {
Fault wordFault(uint16_t address, FaultKind kind, FaultAccess access, uint32_t count, uint16_t mask) {
    Fault fault;
    fault.space = kWordMap;
    fault.first = address;
    fault.last = address;
    fault.kind = kind;
    fault.access = access;
    fault.count = count;
    fault.mask = mask;
    return fault;
}
} // namespace

Fault Fault::failRead(uint16_t address, uint32_t count) {
    return wordFault(address, FaultKind::Fail, FaultAccess::Read, count, 0);
}
Fault Fault::failWrite(uint16_t address, uint32_t count) {
    return wordFault(address, FaultKind::Fail, FaultAccess::Write, count, 0);
}
Fault Fault::corruptRead(uint16_t address, uint32_t count, uint16_t mask) {
    return wordFault(address, FaultKind::CorruptRead, FaultAccess::Read, count, mask);
}
Fault Fault::corruptWrite(uint16_t address, uint32_t count, uint16_t mask) {
    return wordFault(address, FaultKind::CorruptWrite, FaultAccess::Write, count, mask);
}

namespace detail {

namespace {
// A corrupting kind fixes the direction whatever the access field says: CorruptRead with Any
// matches reads, never writes.
bool directionMatches(const Fault& fault, Direction direction) {
    if (fault.kind == FaultKind::CorruptRead && direction != Direction::Read) return false;
    if (fault.kind == FaultKind::CorruptWrite && direction != Direction::Write) return false;
    switch (fault.access) {
    case FaultAccess::Any: return true;
    case FaultAccess::Read: return direction == Direction::Read;
    case FaultAccess::Write: return direction == Direction::Write;
    }
    return false;
}
} // namespace

void FaultTable::add(const Fault& fault) { entries_.push_back(Entry{fault, 0}); }

void FaultTable::clear() {
    // Match counts go with the entries, and the fired total restarts too.
    entries_.clear();
    fired_ = 0;
}

void FaultTable::clear(FaultSource source) {
    // Unlike the full clear, this keeps the fired total and the surviving entries' match counts.
    std::erase_if(entries_, [source](const Entry& entry) { return entry.fault.source == source; });
}

FaultOutcome FaultTable::apply(uint32_t space, uint32_t address, Direction direction) {
    FaultOutcome outcome;
    for (Entry& entry : entries_) {
        const Fault& fault = entry.fault;
        if (fault.space != space || address < fault.first || address > fault.last) continue;
        if (!directionMatches(fault, direction)) continue;
        const uint64_t match = ++entry.matches;
        const uint64_t nth = fault.nth == 0 ? 1 : fault.nth;
        // With nth 2 and count 2, matches 2 and 3 fire while 1 and 4 pass. The 64-bit nth keeps
        // the sum below from wrapping.
        if (match < nth) continue;
        if (fault.count != Fault::kEvery && match >= nth + fault.count) continue;
        ++fired_;
        if (fault.kind == FaultKind::Fail)
            outcome.fail = true;
        else
            outcome.flip ^= fault.mask;
    }
    return outcome;
}

} // namespace detail
} // namespace vdut
