// Every value a fixed set of random designs produces, written to a file so
// that two builds of the Remez core can be compared with cmp: taps, ripples,
// extremal indices, edge checks, statuses and the iteration and evaluation
// counts, doubles in hexadecimal (exact).  The designs come from a seeded
// generator whose arithmetic is fixed here (no library distributions), so
// every build and every processor designs the same set: lowpass, highpass
// and multiband filters of the four types, Hilbert transformers and
// differentiators, with weights, several ripple groups (both solves),
// forced edges and lower bounds among the short ones.
//
//     remez_values OUTPUT [--verify]
//
// --verify also measures the taps of every status-0 design on its grid and
// counts those whose weighted error is not the reported ripple (to 1e-6 of
// it plus the taps' rounding level); the exit status is 1 when any is found.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "design_grid.h"

using namespace remez;
using namespace remez::testing;

namespace {

constexpr std::uint64_t kSeed = 20270104;
constexpr int kShortDesigns = 300;
constexpr int kLongDesigns = 30;

// Uniform doubles and integers from the generator's 64-bit words, the same
// on every platform.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : engine_(seed) {}
    double uniform(double lo, double hi) { return lo + (hi - lo) * double(engine_() >> 11) * 0x1p-53; }
    int between(int lo, int hi) { return lo + static_cast<int>(engine_() % std::uint64_t(hi - lo + 1)); }
    bool chance(double p) { return uniform(0, 1) < p; }

private:
    std::mt19937_64 engine_;
};

enum class Kind { Multiband, Hilbert, Differentiator };

struct RandomDesign {
    BandSpec spec;
    Kind kind = Kind::Multiband;
    int groups = 1;
    bool fast = false;
    bool forcedEdge = false;
    bool lowerBound = false;
};

// Band edges in cycles/sample: bands of random widths with transitions of
// 1.5 to 6 over the length between them (40 to 100 dB at a weight of 1),
// or, now and then, transitions far too wide to stay above the rounding
// level; a gap before the first band or after the last now and then.
std::vector<double> randomEdges(Draw& draw, int bands, int taps) {
    const bool wide = draw.chance(0.1);
    std::vector<double> transitions;
    double transitionTotal = 0;
    for (int b = 1; b < bands; ++b) {
        transitions.push_back(wide ? draw.uniform(0.03, 0.12) : draw.uniform(1.5, 6) / taps);
        transitionTotal += transitions.back();
    }
    const double room = 0.5 - std::fmin(transitionTotal, 0.3);
    for (double& t : transitions)
        t *= (0.5 - room) / transitionTotal;
    const double leadingGap = draw.chance(0.25) ? draw.uniform(0.02, 0.1) * room : 0;
    const double trailingGap = draw.chance(0.25) ? draw.uniform(0.02, 0.1) * room : 0;
    std::vector<double> widths;
    double widthTotal = 0;
    for (int b = 0; b < bands; ++b) {
        widths.push_back(draw.uniform(1, 3));
        widthTotal += widths.back();
    }
    const double bandRoom = room - leadingGap - trailingGap;
    std::vector<double> edges;
    double at = leadingGap;
    for (int b = 0; b < bands; ++b) {
        if (b > 0) at += transitions[b - 1];
        edges.push_back(at);
        at += widths[b] / widthTotal * bandRoom;
        edges.push_back(at);
    }
    if (trailingGap == 0) edges.back() = 0.5;
    return edges;
}

// Distance of a band edge from 0 or 0.5 for the one-band designs: 1 to 4
// over the length, at most 0.1.
double endDistance(Draw& draw, int taps) {
    return std::fmin(draw.uniform(1, 4) / taps, 0.1);
}

RandomDesign randomDesign(Draw& draw, bool longDesign) {
    RandomDesign d;
    const int taps = longDesign ? draw.between(300, 2100) : draw.between(8, 260);
    const double roll = draw.uniform(0, 1);
    d.kind = roll < 0.6 ? Kind::Multiband : roll < 0.8 ? Kind::Hilbert : Kind::Differentiator;
    const bool odd = taps % 2 == 1;
    BandSpec& s = d.spec;
    s.taps = taps;
    s.density = draw.chance(0.2) ? draw.between(8, 24) : 16;
    if (d.kind == Kind::Multiband) {
        s.type = odd ? 1 : 2;
        const int bands = draw.between(2, longDesign ? 3 : 4);
        s.edges = randomEdges(draw, bands, taps);
        for (int b = 0; b < bands; ++b) {
            const double levels[] = {0, 1, 0.5};
            s.desired.push_back(levels[draw.between(0, 2)]);
            s.weight.push_back(draw.chance(0.5) ? 1 : std::round(draw.uniform(1, 20) * 100) / 100);
        }
        // A response flat over every band is met by zero taps: not a design.
        bool flat = true;
        for (double v : s.desired)
            flat = flat && v == s.desired.front();
        if (flat) s.desired.back() = s.desired.front() == 1 ? 0 : 1;
        if (!longDesign) {
            d.groups = bands >= 2 && draw.chance(0.1) ? 2 : 1;
            d.fast = d.groups > 1 && draw.chance(0.5);
            d.forcedEdge = d.groups == 1 && draw.chance(0.07);
            d.lowerBound = d.groups == 1 && !d.forcedEdge && draw.chance(0.07);
        }
    } else if (d.kind == Kind::Hilbert) {
        s.type = odd ? 3 : 4;
        const double hi = odd || draw.chance(0.5) ? 0.5 - endDistance(draw, taps) : 0.5;
        s.edges = {endDistance(draw, taps), hi};
        s.desired = {1};
        s.weight = {1};
    } else {
        s.type = odd ? 3 : 4;
        s.differentiator = true;
        s.edges = {0, odd || draw.chance(0.5) ? 0.5 - endDistance(draw, taps) : 0.5};
        s.desired = {2 * 3.141592653589793 * draw.uniform(0.5, 1)};
        s.weight = {1};
    }
    return d;
}

// The grid of a random design with its extra features applied: bands in
// alternate ripple groups, the first band's upper edge forced (the next
// band's lower edge then coded, so the error may change sign there), or a
// lower bound of 0 over the last band where its desired amplitude is 0.
DesignArrays gridOf(const RandomDesign& d) {
    DesignArrays a = classicGrid(d.spec);
    if (d.groups > 1)
        for (std::size_t i = 0; i < a.freq.size(); ++i) {
            int band = 0;
            for (std::size_t b = 1; 2 * b < a.edges.size(); ++b)
                if (a.freq[i] >= a.edges[2 * b]) band = static_cast<int>(b);
            a.group[i] = 1 + band % 2;
        }
    if (d.forcedEdge) {
        a.edgeCodes[1] = -1;
        a.edgeCodes[2] = 1;
    }
    if (d.lowerBound) {
        const double lastBand = a.edges[a.edges.size() - 2];
        a.lower.assign(a.freq.size(), -10);
        for (std::size_t i = 0; i < a.freq.size(); ++i)
            if (a.freq[i] >= lastBand && a.desired[i] == 0) a.lower[i] = 0;
    }
    return a;
}

void writeDoubles(std::FILE* out, const char* label, const double* v, std::size_t n) {
    std::fprintf(out, " %s", label);
    for (std::size_t k = 0; k < n; ++k)
        std::fprintf(out, " %a", v[k]);
}

// Largest |W (D - A)| of the taps over the grid points of one group.
double groupError(const std::vector<double>& taps, int type, const DesignArrays& a, int group) {
    const double pi = 4 * std::atan(1.0);
    double worst = 0;
    for (std::size_t i = 0; i < a.freq.size(); ++i)
        if (a.group[i] == group)
            worst = std::fmax(worst, std::fabs(a.weight[i] * (a.desired[i] - amplitude(taps, type, a.freq[i] * pi))));
    return worst;
}

// True when the taps' weighted error in every group is that group's ripple,
// to 1e-6 of it plus the taps' rounding level (designs with bounds are not
// measured: a bound may hold the error above the ripple).
bool honest(const RandomDesign& d, const DesignArrays& a, const std::vector<double>& taps,
            const std::vector<double>& ripples) {
    if (d.lowerBound) return true;
    double tapSum = 0, largestDesired = 0, largestWeight = 0;
    for (double t : taps)
        tapSum += std::fabs(t);
    for (double v : a.desired)
        largestDesired = std::fmax(largestDesired, std::fabs(v));
    for (double w : a.weight)
        largestWeight = std::fmax(largestWeight, std::fabs(w));
    const double rounding =
        16 * std::numeric_limits<double>::epsilon() * (double(taps.size()) * largestDesired + tapSum) * largestWeight;
    for (std::size_t g = 0; g < ripples.size(); ++g) {
        const double ripple = std::fabs(ripples[g]);
        const double error = groupError(taps, d.spec.type, a, static_cast<int>(g) + 1);
        if (!(std::fabs(error - ripple) <= 1e-6 * ripple + rounding)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--verify") != 0)) {
        std::fprintf(stderr, "usage: remez_values OUTPUT [--verify]\n");
        return 2;
    }
    const bool verify = argc == 3;
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::fprintf(stderr, "remez_values: cannot write '%s'; give a path in a writable folder\n", argv[1]);
        return 2;
    }
    Draw draw(kSeed);
    int converged = 0, dishonest = 0;
    for (int n = 0; n < kShortDesigns + kLongDesigns; ++n) {
        const RandomDesign d = randomDesign(draw, n >= kShortDesigns);
        const DesignArrays a = gridOf(d);
        const BandSpec& s = d.spec;
        std::fprintf(out, "design %d taps %d type %d kind %d groups %d fast %d forced %d bound %d density %d", n,
                     s.taps, s.type, static_cast<int>(d.kind), d.groups, d.fast, d.forcedEdge, d.lowerBound, s.density);
        writeDoubles(out, "edges", s.edges.data(), s.edges.size());
        CountingAllocator memory;
        try {
            Design design(memory, a.input(s.taps, s.type, d.groups, d.fast));
            design.setup();
            int status = design.initialPlacement();
            if (status == kConverged) status = design.iterate();
            std::vector<double> taps(s.taps), edgeCheck(a.edges.size(), -1);
            const int tapCheck = design.impulseResponse(taps.data());
            design.edgeSlopeCheck(edgeCheck.data());
            std::vector<double> ripples(d.groups), extremals(design.R());
            for (int g = 0; g < design.D(); ++g)
                ripples[g] = design.delta(g);
            for (int p = 0; p < design.R(); ++p)
                extremals[p] = design.current(p).index;
            std::fprintf(out, "\n  status %d taps-check %d iterations %d evaluations %d\n ", status, tapCheck,
                         design.iterations(), design.evaluations());
            writeDoubles(out, "ripples", ripples.data(), ripples.size());
            writeDoubles(out, "edge-check", edgeCheck.data(), edgeCheck.size());
            std::fprintf(out, "\n  extremals");
            for (double e : extremals)
                std::fprintf(out, " %d", static_cast<int>(e));
            std::fprintf(out, "\n ");
            writeDoubles(out, "taps", taps.data(), taps.size());
            std::fprintf(out, "\n");
            if (status == kConverged && tapCheck == kConverged) {
                ++converged;
                if (verify && !honest(d, a, taps, std::vector<double>(ripples.begin(), ripples.begin() + design.D()))) {
                    ++dishonest;
                    std::fprintf(stderr,
                                 "remez_values: design %d (%d taps, type %d) has status 0 but its taps miss "
                                 "the reported ripple\n",
                                 n, s.taps, s.type);
                }
            }
        } catch (const DesignError& e) {
            std::fprintf(out, "\n  error %s: %s\n", e.id.c_str(), e.what());
        }
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "remez_values: writing '%s' failed\n", argv[1]);
        return 2;
    }
    std::printf("%d designs, %d converged with taps checked", kShortDesigns + kLongDesigns, converged);
    if (verify) std::printf(", %d of them missing their ripple on the grid", dishonest);
    std::printf("\n");
    return dishonest == 0 ? 0 : 1;
}
