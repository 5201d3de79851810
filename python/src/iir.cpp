// Least-p-norm IIR design on the IIR core: the quasi-Newton design with the
// roots reflected into the unit circle, or the bounded Newton design with
// every pole within a radius.  Bands are edge pairs in the units of fs, one
// desired magnitude and weight per band; the result is scipy's sos layout
// with the gain folded into the first section, and the final p-norm error.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "binding.h"
#include "iirp/lpnorm_design.h"
#include "lapack_matrix.h"
#include "newton.h"
#include "quasi_newton.h"
#include "reflection.h"

namespace benchkit::python {

namespace {

constexpr long long kLargestOrder = 1000;
// Fits a 32-bit int, which the casts of p0 and p1 rely on.
constexpr long long kLargestP = 1000000000;
// Grid points per band, at least: the samples are placed on the band from
// the grid's desired response, which is flat across a band here.
constexpr std::size_t kPointsPerBand = 100;

// The checked arguments with the sampled bands. An empty maxRadius selects the quasi-Newton
// design, a value the bounded Newton design.
struct IirRequest {
    int numOrder = 0, denOrder = 0;
    int p0 = 2, p1 = 128;
    int density = 16;
    std::optional<double> maxRadius;
    std::vector<double> edges, freq, desired, weight;  // normalised: 1 is half the sampling rate
};

// Checks the arguments one by one, then samples each band into parallel freq, desired and weight
// arrays. The scalar checks come first, and nothing is sampled until the band lists agree in
// length.
IirRequest readRequest(const py::handle& numOrder, const py::handle& denOrder, const py::handle& bandsArg,
                       const py::handle& desiredArg, const py::handle& weightArg, const py::handle& pArg,
                       const py::handle& density, const py::handle& maxRadius, const py::handle& fsArg) {
    const Arguments in("iir_lp");
    IirRequest r;
    r.numOrder = static_cast<int>(in.whole("num_order", numOrder, 0, kLargestOrder));
    r.denOrder = static_cast<int>(in.whole("den_order", denOrder, 0, kLargestOrder));
    r.density = static_cast<int>(in.whole("density", density, 1, 1000000));
    const double fs = in.finite("fs", fsArg);
    if (!(fs > 0)) in.fail("fs must be above 0, not " + number(fs));
    const double nyquist = fs / 2;

    const std::vector<double> p = in.numbers("p", pArg);
    const std::string pRule =
        "p = (p0, p1): whole numbers from 1 to 1000000000, p0 <= p1; the p-norm is minimised for "
        "p0, 2 p0, 4 p0, ... up to p1";
    if (p.size() != 2) in.fail(pRule);
    for (double v : p)
        if (v != std::trunc(v) || v < 1 || v > kLargestP) in.fail(pRule + "; it holds " + number(v));
    if (p[0] > p[1]) in.fail(pRule + "; p0 = " + number(p[0]) + " is above p1 = " + number(p[1]));
    r.p0 = static_cast<int>(p[0]);
    r.p1 = static_cast<int>(p[1]);

    if (!maxRadius.is_none()) {
        r.maxRadius = in.finite("max_radius", maxRadius);
        if (!(*r.maxRadius > 0)) in.fail("max_radius must be above 0, not " + number(*r.maxRadius));
    }

    const std::vector<double> edges = in.bandEdges(bandsArg, nyquist, false);
    const std::size_t bands = edges.size() / 2;
    const std::vector<double> desired = in.numbers("desired", desiredArg);
    const std::vector<double> weight = in.numbers("weight", weightArg);
    if (desired.size() != bands || weight.size() != bands)
        in.fail("desired and weight need one value per band (" + std::to_string(bands) + "); they hold " +
                std::to_string(desired.size()) + " and " + std::to_string(weight.size()));
    // A weight of 0 is allowed for single bands, unlike in the FIR design, but the next check
    // wants one above 0, or there would be no error to minimise.
    for (std::size_t b = 0; b < bands; ++b) {
        if (desired[b] < 0)
            in.fail("desired holds " + number(desired[b]) + " for band " + std::to_string(b) +
                    "; a magnitude is 0 or more");
        if (weight[b] < 0)
            in.fail("weight holds " + number(weight[b]) + " for band " + std::to_string(b) + "; a weight is 0 or more");
    }
    if (std::none_of(weight.begin(), weight.end(), [](double w) { return w > 0; }))
        in.fail("weight must be above 0 in at least one band");

    // High orders raise the count above the minimum: orders 80 and 60 give 141 points per band.
    const std::size_t points = std::max<std::size_t>(kPointsPerBand, r.numOrder + r.denOrder + 1);
    for (std::size_t b = 0; b < bands; ++b) {
        // Dividing by nyquist makes 1 half the sampling rate: 6000 at fs = 48000 becomes 0.25.
        const double lo = edges[2 * b] / nyquist, hi = edges[2 * b + 1] / nyquist;
        r.edges.insert(r.edges.end(), {lo, hi});
        for (std::size_t k = 0; k < points; ++k) {
            // Both edges exactly, the points between evenly spaced.
            r.freq.push_back(k + 1 == points ? hi : lo + (hi - lo) * static_cast<double>(k) / (points - 1));
            r.desired.push_back(desired[b]);
            r.weight.push_back(weight[b]);
        }
    }
    return r;
}

// Carries over what describes the problem. p0, p1 and the radius are not part of it; design()
// hands them to the optimiser itself.
iirp::DesignSpec specOf(const IirRequest& r) {
    iirp::DesignSpec spec;
    spec.numOrder = r.numOrder;
    spec.denOrder = r.denOrder;
    spec.bandEdges = r.edges;
    spec.gridFreq = r.freq;
    spec.gridDesired = r.desired;
    spec.gridWeight = r.weight;
    spec.density = r.density;
    return spec;
}

// Section k of coefficients [c1 c2 c1 c2 ... (c1)]: (c1, c2), (c1, 0) for
// a lone first-order factor, (0, 0) past the end.
std::pair<double, double> section(const std::vector<double>& c, std::size_t k) {
    // For three coefficients, section 0 is (c[0], c[1]), section 1 is (c[2], 0) and section 2 is
    // (0, 0).
    if (2 * k + 1 < c.size()) return {c[2 * k], c[2 * k + 1]};
    if (2 * k < c.size()) return {c[2 * k], 0.0};
    return {0.0, 0.0};
}

// Checks with the GIL held, optimises without it, then takes gain and coefficients out of the
// context and builds the sos array under the GIL again. Unlike the FIR design it raises when the
// result has not converged, rather than returning a status.
py::tuple design(const py::handle& numOrder, const py::handle& denOrder, const py::handle& bands,
                 const py::handle& desired, const py::handle& weight, const py::handle& p, const py::handle& density,
                 const py::handle& maxRadius, const py::handle& fs) {
    const IirRequest r = readRequest(numOrder, denOrder, bands, desired, weight, p, density, maxRadius, fs);
    const iirp::DesignSpec spec = specOf(r);
    // An empty string means that the core accepts the specification.
    if (const std::string problem = iirp::specProblem(spec); !problem.empty()) Arguments("iir_lp").fail(problem);

    InterruptPoll poll;
    // Handed to either optimiser as its callback. It ignores the arguments and leaves the
    // optimisation by throwing, which the Interrupted handler below turns into the Python
    // exception.
    const auto safePoint = [&poll](const double*, int) {
        if (poll.raised()) throw Interrupted();
    };
    // Declared outside the try block because the context and its memory are gone when that block
    // ends.
    std::vector<double> num, den;
    double gain = 0, lpError = 0;
    try {
        py::gil_scoped_release released;
        iirp::HeapWorkMemory memory;
        iirp::DesignContext d(memory, spec);
        // Without a limit the unit circle serves as the radius that scales the starting poles.
        const double radius = r.maxRadius.value_or(1.0);
        const iirp::InitStatus init =
            d.initialise(1.0, {}, {}, iirp::kZeroRadiusScale, iirp::kPoleRadiusScale * radius);
        if (init != iirp::InitStatus::ok)
            throw Failure(FailureKind::Design, static_cast<int>(init),
                          std::string("iir_lp: ") + iirp::initFailureMessage(init));
        if (r.maxRadius) {
            // One entry per parameter, filled once from the starting point and then used by every
            // p stage.
            iirp::WorkArray<iirp::BoundEntry> bounds(memory, static_cast<std::size_t>(d.paramCount()));
            iirp::setInitialBounds(d, radius, bounds.data());
            iirp::LapackMatrixFunctions lapack;
            // The continuation calls the optimiser for a rising p, from 2 by doubling up to 128
            // with the default p0 and p1. Every call works on the same context d, which holds the
            // parameters.
            lpError = iirp::pContinuation(r.p0, r.p1, [&](int pk) {
                return iirp::newtonOptimize(d, pk, bounds.data(), lapack, nullptr, safePoint);
            });
        } else {
            lpError = iirp::pContinuation(r.p0, r.p1,
                                          [&](int pk) { return iirp::quasiNewtonOptimize(d, pk, nullptr, safePoint); });
            // This branch optimises without bounds, so roots may end up outside the unit circle.
            // The reflection has to come before toSections rewrites the same parameters as
            // coefficients.
            iirp::reflectIntoUnitCircle(d.params(), d.kinds(), d.numOrder(), d.denOrder());
        }
        // The parameters are the gain, then the numerator, then the denominator, and kinds() is
        // offset in the same way. For orders 4 and 2 the numerator is x[1] to x[4] and the
        // denominator x[5] and x[6].
        double* x = d.params();
        iirp::toSections(x + 1, r.numOrder, d.kinds() + 1);
        iirp::toSections(x + 1 + r.numOrder, r.denOrder, d.kinds() + 1 + r.numOrder);
        gain = x[0];
        // Copies, since x points into the context.
        num.assign(x + 1, x + 1 + r.numOrder);
        den.assign(x + 1 + r.numOrder, x + 1 + r.numOrder + r.denOrder);
    } catch (const Interrupted&) {
        poll.rethrow();
        throw;
    } catch (const iirp::PoorlyConditionedHessian& error) {
        throw Failure(FailureKind::Design, std::nullopt, std::string("iir_lp: ") + error.what());
    } catch (const filterdesign::WorkMemoryExhausted& error) {
        PyErr_Format(PyExc_MemoryError, "iir_lp: no memory for the design's work arrays (%zu elements of %zu bytes)",
                     error.count(), error.elementSize());
        throw py::error_already_set();
    }
    // The optimiser reports failure to converge as exactly -1. This needs its own test, because -1
    // is finite and would pass the check below.
    if (lpError == -1.0)
        throw Failure(FailureKind::Design, -1,
                      "iir_lp: the optimisation for p = " + std::to_string(r.p1) +
                          " needed more than 1000 evaluations; the sections are not converged. Try other orders, "
                          "a lower p1 or another density");
    const auto finite = [](double v) { return std::isfinite(v); };
    if (!std::isfinite(lpError) || !std::isfinite(gain) || !std::all_of(num.begin(), num.end(), finite) ||
        !std::all_of(den.begin(), den.end(), finite))
        throw Failure(FailureKind::Design, std::nullopt,
                      "iir_lp: the design overflowed: its gain or sections are not finite; lower the orders");

    // Half of the larger order, rounded up: orders 5 and 2 give 3 rows. The minimum of 1 leaves a
    // row for the gain when both orders are 0.
    const std::size_t rows = std::max<std::size_t>({(num.size() + 1) / 2, (den.size() + 1) / 2, 1});
    py::array_t<double> sos({static_cast<py::ssize_t>(rows), py::ssize_t{6}});
    auto out = sos.mutable_unchecked<2>();
    for (std::size_t k = 0; k < rows; ++k) {
        const auto [b1, b2] = section(num, k);
        const auto [a1, a2] = section(den, k);
        // The gain goes into the first row only; in every row it would be applied once per
        // section. With gain 0.5 and (b1, b2) = (1.2, 0.4) the numerator is 0.5, 0.6, 0.2.
        const double g = k == 0 ? gain : 1.0;
        // A side that has run out of factors gets (0, 0) from section(), which leaves the
        // polynomial 1, so the extra row does not change that side.
        const double row[6] = {g, g * b1, g * b2, 1.0, a1, a2};
        for (int j = 0; j < 6; ++j)
            out(static_cast<py::ssize_t>(k), j) = row[j];
    }
    return py::make_tuple(sos, lpError);
}

}  // namespace

// As in bindFir no argument has a default; None for max_radius asks for the design without a pole
// limit.
void bindIir(py::module_& m) {
    m.def("iir_lp", &design, py::arg("num_order"), py::arg("den_order"), py::arg("bands"), py::arg("desired"),
          py::arg("weight"), py::arg("p"), py::arg("density"), py::arg("max_radius"), py::arg("fs"));
}

}  // namespace benchkit::python
