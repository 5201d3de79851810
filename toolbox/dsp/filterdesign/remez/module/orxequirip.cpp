// orxequirip: equiripple linear-phase FIR design for Orvana scripts.
//
//   [taps, ripples, extIndex, designStatus, edgeCheck, counters, boundZeros] =
//       orxequirip(filterLength, bandEdges, gridFreq, gridDesired, gridWeight,
//                  bandWeights, edgeCodes, gridLower, gridUpper, gridGroup, options)
//
// The script builds the dense grid; this module checks the call, decides
// whether the bands must be merged into one, runs the Remez core on host
// memory and returns the taps with the design's diagnostics.
// orxequirip('help') prints the help (help.h).
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "filterdesign/host_memory.h"
#include "help.h"
#include "kit/messages.h"
#include "orvana/ova.h"
#include "remez/design.h"

namespace remez::module {
namespace {

// Band merge test: very many edges for the length, very uneven transition
// widths or a very narrow band make a multi-band start unworkable.
bool mustMerge(const Arguments& args) {
    const std::size_t E = args.edgeCount;
    const double* e = args.bandEdges;
    const int N = args.filterLength;
    if (E > static_cast<std::size_t>(N / 2)) return true;
    if (args.options.newFeatures) return false;
    if (E > 2) {
        double narrowest = 100, widest = 0;
        for (std::size_t k = 2; k < E; k += 2) {
            const double width = e[k] - e[k - 1];
            if (width < narrowest) narrowest = width;
            if (width > widest) widest = width;
        }
        if (widest / narrowest > 20) return true;
    }
    for (std::size_t k = 1; k < E; k += 2)
        if (e[k] - e[k - 1] < 0.001 / N) return true;
    return false;
}

// Status -7 leaves the script with taps it must not use; say what to change.
void warnTapsMismatch(const Arguments& args) {
    kit::warn("orxequirip: designStatus -7: the %d taps do not reproduce the designed response at the extremals; "
              "the design is too ill-conditioned for double-precision taps. Try fewer taps, wider transition bands "
              "or a denser grid.",
              args.filterLength);
}

struct RaisedError {
    std::string id, text;
};

// Runs one design into the seven result slots.  Returns the error to raise
// once the design context is gone; never raises itself.
std::optional<RaisedError> design(const ovaArray* prhs[], const Arguments& args, ovaArray* plhs[]) {
    const Options& o = args.options;
    const bool merged = mustMerge(args);
    const int bands = merged ? 1 : static_cast<int>(args.edgeCount / 2);
    checkBandArrays(prhs, args, bands);
    const double mergedEdges[2] = {args.bandEdges[0], args.bandEdges[args.edgeCount - 1]};

    DesignInput in;
    in.filterLength = args.filterLength;
    in.filterType = o.ftype;
    in.rippleGroups = o.dof;
    in.fastSolve = o.fast;
    in.minOrderTest = o.minOrder;
    in.gridCount = args.gridCount;
    in.gridFreq = args.gridFreq;
    in.gridDesired = args.gridDesired;
    in.gridWeight = args.gridWeight;
    in.gridGroup = args.gridGroup;
    in.gridLower = args.gridLower;
    in.gridUpper = args.gridUpper;
    in.bandCount = bands;
    in.bandEdges = merged ? mergedEdges : args.bandEdges;
    in.bandWeights = args.bandWeights;
    in.edgeCodes = args.edgeCodes;

    filterdesign::HostWorkMemory memory;
    try {
        Design d(memory, in);
        const int R = d.R();
        double* taps = ovaGetPr(plhs[0] = ovaCreateDoubleMatrix(1, args.filterLength, ovaREAL));
        double* ripples = ovaGetPr(plhs[1] = ovaCreateDoubleMatrix(o.dof, 1, ovaREAL));
        double* extIndex = ovaGetPr(plhs[2] = ovaCreateDoubleMatrix(R, 1, ovaREAL));
        double* status = ovaGetPr(plhs[3] = ovaCreateDoubleMatrix(1, 1, ovaREAL));
        double* edgeCheck = ovaGetPr(plhs[4] = ovaCreateDoubleMatrix(merged ? 2 : args.edgeCount, 1, ovaREAL));
        double* counters = ovaGetPr(plhs[5] = ovaCreateDoubleMatrix(1, 2, ovaREAL));
        plhs[6] = ovaCreateDoubleMatrix(1, 1, ovaREAL);

        d.setup();
        int result = d.initialPlacement();
        if (result != kConverged) {
            status[0] = result;
            return std::nullopt;
        }
        result = d.iterate();
        if (merged && result >= 0 &&
            asksForcedPoints(args.bandEdges, args.edgeCount, args.edgeCodes, args.edgeCodeCount))
            result = kBeyondRipple;

        for (int g = 0; g < d.D(); ++g) ripples[g] = d.delta(g);
        // A one-band design uses R = M + 1 positions; the rest stay 0.
        for (int p = 0; p < d.R(); ++p) extIndex[p] = d.current(p).index + 1;
        counters[0] = d.iterations();
        counters[1] = d.evaluations();

        if (o.minPhase) {
            std::vector<double> zeros;
            if (d.hasLower())
                for (int p = 0; p < R; ++p) {
                    const ExtremalRecord& r = d.candidate(p);
                    if ((r.flags & kExtOnLower) && d.lowerBound(r.index) == 0) zeros.push_back(r.omega);
                }
            ovaDestroyArray(plhs[6]);
            plhs[6] = ovaCreateDoubleMatrix(zeros.size(), 1, ovaREAL);
            double* out = ovaGetPr(plhs[6]);
            for (std::size_t k = 0; k < zeros.size(); ++k) out[k] = zeros[k];
        }

        for (int k = 0; k < 2 * bands; ++k) edgeCheck[k] = -1;
        if (o.check) d.edgeSlopeCheck(edgeCheck);

        const int tapCheck = d.impulseResponse(taps);
        // Status 0 or a change count vouches for the taps only when they
        // reproduce the designed response at the extremals.
        if (result >= 0 && tapCheck != kConverged) result = kTapsMismatch;
        if (result == kTapsMismatch) warnTapsMismatch(args);
        status[0] = result;
        return std::nullopt;
    } catch (const DesignError& error) {
        // The design context is released by now; the caller raises.
        return RaisedError{error.id, error.what()};
    } catch (const filterdesign::WorkMemoryExhausted& error) {
        return RaisedError{"dsp:remez2c:OrxErr", "Out of memory for the design work arrays (" +
                                                     std::to_string(error.count()) + " elements of " +
                                                     std::to_string(error.elementSize()) + " bytes)."};
    }
}

}  // namespace
}  // namespace remez::module

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    using namespace remez::module;
    if (kit::answerHelpCall(kHelp, nrhs, prhs)) return;
    if (nrhs != 11) orxErrMsgIdAndTxt("dsp:remez2c:OrxErr", "C-orx function remez2 requires eleven input arguments.");
    if (nlhs != 7) orxErrMsgIdAndTxt("dsp:remez2c:OrxErr", "C-orx function remez2 requires seven output arguments.");
    const Arguments args = readArguments(prhs);
    std::optional<RaisedError> error = design(prhs, args, plhs);
    if (error) orxErrMsgIdAndTxt(error->id.c_str(), error->text.c_str());
}
