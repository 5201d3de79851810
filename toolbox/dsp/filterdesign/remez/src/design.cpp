// The caller's handle on a design (remez/design.h): the design context in
// the design's own work memory, and the edge check of the finished design.
#include "remez/design.h"

#include <cstddef>
#include <new>

#include "design_context.h"

namespace remez {

// Work memory is calloc-like: aligned for any plain type.
static_assert(alignof(DesignContext) <= alignof(std::max_align_t));

// Keeps a reference to memory, which must therefore outlive the Design: the destructor releases
// the context into it.
Design::Design(WorkMemory& memory, const DesignInput& input) : memory_(memory) {
    void* room = memory.allocate(1, sizeof(DesignContext));
    if (room == nullptr) throw filterdesign::WorkMemoryExhausted(1, sizeof(DesignContext));
    // If the context's constructor throws, ~Design never runs, so the block has to be given back
    // here before the error travels on.
    try {
        context_ = new (room) DesignContext(memory, input);
    } catch (...) {
        memory.release(room);
        throw;
    }
}

// Placement new needs an explicit destructor call, and it must come before the release because the
// context occupies that block.
Design::~Design() {
    context_->~DesignContext();
    memory_.release(context_);
}

// Comes first; initialPlacement follows, and iterate only when that returned kConverged.
void Design::setup() {
    context_->setup();
}
int Design::initialPlacement() {
    return context_->initialPlacement();
}
int Design::solve() {
    return context_->solve();
}
int Design::exchange() {
    return context_->exchange();
}
int Design::iterate() {
    return context_->iterate();
}
bool Design::rippleHoldsOnGrid() {
    return context_->rippleHoldsOnGrid();
}
// taps() builds a fresh view of the context's parts on each call, so the result belongs to the
// latest solve.
int Design::impulseResponse(double* taps) const {
    return context_->taps().make(taps);
}
double Design::tapDeviation(const double* taps) const {
    return context_->taps().deviation(taps);
}
int Design::checkTaps(const double* taps, bool strict) const {
    return context_->taps().check(taps, strict);
}
void Design::edgeSlopeCheck(double* result) const {
    context_->edgeSlopeCheck(result);
}
// Not const: it raises the evaluation count even when the fill already knows the value.
// evaluateAtFrequency leaves the count alone.
double Design::evaluateAt(int gridIndex) {
    return context_->evaluateAt(gridIndex);
}
double Design::evaluateAtFrequency(double omega) const {
    return context_->evaluateAtFrequency(omega);
}

int Design::R() const {
    return context_->extremalCount();
}
int Design::D() const {
    return context_->ripple().groups;
}
int Design::iterations() const {
    return context_->iterations();
}
int Design::evaluations() const {
    return context_->evaluations();
}
double Design::delta(int group) const {
    return context_->ripple().delta[group];
}
const BandRecord& Design::band(int b) const {
    return context_->band(b);
}
// The index in the record is 0-based, and position is not range-checked.
const ExtremalRecord& Design::current(int position) const {
    return context_->extremals().current[position];
}
const ExtremalRecord& Design::candidate(int position) const {
    return context_->extremals().candidates[position];
}
bool Design::hasLower() const {
    return context_->grid().lower != nullptr;
}
// Returns 0 both for a missing bound and for a real bound of 0, so ask hasLower first to tell them
// apart.
double Design::lowerBound(int gridIndex) const {
    const double* lower = context_->grid().lower;
    return lower != nullptr ? lower[gridIndex] : 0.0;
}
double Design::nodeValue(int node) const {
    return context_->interpolant().value[node];
}

// The direction of P at every tested band edge: 1 when it moves from the
// band towards the neighbouring band's target, else 0.
void DesignContext::edgeSlopeCheck(double* result) const {
    // Entries that are not tested are left untouched, so the caller fills result with -1
    // beforehand.
    if (bandCount_ < 2) return;
    for (int b = 0; b < bandCount_; ++b) {
        const BandRecord& band = bands_[b];
        if (band.flags & kBandSinglePoint) continue;
        // With targets 1 then 0 the difference is -1: a slope of -3 gives 3 and so 1, a slope of 3
        // gives 0. Equal targets give a product of 0, which passes.
        if (b > 0 && !(band.flags & kBandLowerCoded))
            result[2 * b] =
                interpolant_.slopeAt(grid_, band.first) * (band.firstTarget - bands_[b - 1].lastTarget) >= 0 ? 1 : 0;
        // The outermost edges have no neighbour: with two bands only entries 1 and 2 can be
        // written.
        if (b < bandCount_ - 1 && !(band.flags & kBandUpperCoded))
            result[2 * b + 1] =
                interpolant_.slopeAt(grid_, band.last) * (bands_[b + 1].firstTarget - band.lastTarget) >= 0 ? 1 : 0;
    }
}

}  // namespace remez
