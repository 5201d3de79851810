// Equiripple FIR design with scipy.signal.remez's arguments on the Remez
// core: checks the bands, desired values and weights, builds the grid
// (fir_grid.h), runs the design with the GIL released and Ctrl-C asked
// before every exchange, and returns the taps in the usual sign convention
// with the ripple of each group, the status and the exchange count.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "binding.h"
#include "filterdesign/work_memory.h"
#include "fir_grid.h"
#include "remez/design.h"

namespace benchkit::python {

namespace {

constexpr long long kLongestFilter = 1000000;

// Turns the Python arguments into a FirBands or fails with a message. The band edges are read
// before the desired values, weights, groups and bounds, because the number of bands decides how
// long each of those lists must be. It reads Python objects, so it needs the GIL.
FirBands readSpecification(const py::handle& numtaps, const py::handle& bandsArg, const py::handle& desiredArg,
                           const py::handle& weightArg, const std::string& type, const py::handle& density,
                           const py::handle& fsArg, const py::handle& groupsArg, const py::handle& lowerArg,
                           const py::handle& upperArg) {
    const Arguments in("remez");
    FirBands s;
    s.taps = static_cast<int>(in.whole("numtaps", numtaps, 3, kLongestFilter));
    // Parity picks within each pair: 31 taps give type 1 or 3, 30 taps type 2 or 4. A
    // differentiator shares its types with 'hilbert', so a separate flag keeps them apart.
    const bool odd = s.taps % 2 == 1;
    if (type == "bandpass")
        s.type = odd ? 1 : 2;
    else if (type == "hilbert" || type == "differentiator")
        s.type = odd ? 3 : 4;
    else
        in.fail("type must be 'bandpass', 'differentiator' or 'hilbert', not '" + type + "'");
    s.differentiator = type == "differentiator";
    s.density = static_cast<int>(in.whole("grid_density", density, 2, 1000));
    const double fs = in.finite("fs", fsArg);
    if (!(fs > 0)) in.fail("fs must be above 0, not " + number(fs));
    const double nyquist = fs / 2;

    // A band of zero width is a forced point.
    const std::vector<double> edges = in.bandEdges(bandsArg, nyquist, true);
    const std::size_t bands = edges.size() / 2;
    // Dividing by fs, not by nyquist, gives cycles per sample: 6000 at fs = 48000 becomes 0.125.
    // buildGrid doubles this later for the core.
    for (double e : edges)
        s.edges.push_back(e / fs);

    s.desired = in.numbers("desired", desiredArg);
    if (s.desired.size() != bands && s.desired.size() != 2 * bands)
        in.fail("desired needs one value per band (" + std::to_string(bands) + ") or one per band edge (" +
                std::to_string(2 * bands) + "); it holds " + std::to_string(s.desired.size()));
    // The length alone tells the two forms apart: for two bands, 2 values are per band and 4 are
    // per edge.
    s.desiredPerEdge = s.desired.size() == 2 * bands;

    if (weightArg.is_none()) {
        s.weights.assign(bands, 1.0);
    } else {
        s.weights = in.numbers("weight", weightArg);
        if (s.weights.size() != bands)
            in.fail("weight needs one value per band (" + std::to_string(bands) + "); it holds " +
                    std::to_string(s.weights.size()));
        // Written as a negated comparison so that a NaN would be refused as well.
        for (std::size_t b = 0; b < bands; ++b)
            if (!(s.weights[b] > 0))
                in.fail("weight holds " + number(s.weights[b]) + " for band " + std::to_string(b) +
                        "; weights must be above 0");
    }

    // Without the argument all bands share ripple group 1.
    s.groups.assign(bands, 1);
    if (!groupsArg.is_none()) {
        const std::vector<double> groups = in.numbers("groups", groupsArg);
        if (groups.size() != bands)
            in.fail("groups needs one ripple group per band (" + std::to_string(bands) + "); it holds " +
                    std::to_string(groups.size()));
        int largest = 0;
        for (std::size_t b = 0; b < bands; ++b) {
            // The range is tested on the double, before the cast to int. Callers count groups from
            // 0 and FirBands from 1, hence the + 1 below.
            if (groups[b] != std::trunc(groups[b]) || groups[b] < 0 || groups[b] >= static_cast<double>(bands))
                in.fail("groups holds " + number(groups[b]) + " for band " + std::to_string(b) +
                        "; a group is a whole number from 0 to " + std::to_string(bands - 1));
            s.groups[b] = static_cast<int>(groups[b]) + 1;
            largest = std::max(largest, s.groups[b]);
        }
        // Gaps are refused because buildGrid takes the largest number as the count of groups. For
        // three bands in groups 0, 2, 2 the largest is 3 here, no band has 2, and the message
        // names group 1 in the caller's counting.
        for (int g = 1; g <= largest; ++g)
            if (std::find(s.groups.begin(), s.groups.end(), g) == s.groups.end())
                in.fail("groups must use every group from 0 to " + std::to_string(largest - 1) + "; no band is in " +
                        std::to_string(g - 1));
    }

    // Bounds: per band or per edge, straight across a band, finite or
    // infinite (none) at both its edges.
    auto bound = [&](const char* name, const py::handle& arg, int open) {
        std::vector<double> v;
        // An empty vector means no bound at all; FirGrid::input passes it on as a null pointer.
        if (arg.is_none()) return v;
        v = in.numbers(name, arg, open);
        if (v.size() == bands) {
            std::vector<double> perEdge;
            // Doubles each value so that later code sees only the per-edge form: 1, 2 becomes 1,
            // 1, 2, 2.
            for (double x : v)
                perEdge.insert(perEdge.end(), {x, x});
            v = perEdge;
        }
        if (v.size() != 2 * bands)
            in.fail(std::string(name) + " needs one bound per band (" + std::to_string(bands) + ") or per band edge (" +
                    std::to_string(2 * bands) + ")");
        // A line from a finite to an infinite bound has no usable values in between, so a band is
        // either bounded at both edges or open at both.
        for (std::size_t b = 0; b < bands; ++b)
            if (std::isinf(v[2 * b]) != std::isinf(v[2 * b + 1]))
                in.fail(std::string(name) + " of band " + std::to_string(b) + " runs from " + number(v[2 * b]) +
                        " to " + number(v[2 * b + 1]) + "; give both edges a finite bound, or " +
                        (open > 0 ? "inf" : "-inf") + " to both");
        return v;
    };
    // The sign names the side that may be open: -1 lets a lower bound be -inf, +1 an upper bound
    // be inf.
    s.lower = bound("lower", lowerArg, -1);
    s.upper = bound("upper", upperArg, +1);
    // Testing the edges is enough: both bounds are straight across a band, so lines in the right
    // order at both ends cannot cross between them. Equal bounds pass.
    if (!s.lower.empty() && !s.upper.empty())
        for (std::size_t e = 0; e < s.lower.size(); ++e)
            if (s.lower[e] > s.upper[e])
                in.fail("lower holds " + number(s.lower[e]) + " at band edge " + std::to_string(e) +
                        ", above the upper bound " + number(s.upper[e]) + " there");
    return s;
}

// Checks the grid against what the design needs of it.
void checkGrid(const FirBands& s, const FirGrid& g) {
    const Arguments in("remez");
    // buildGrid replaces the edges by a single pair when it merges, so fewer bands than in the
    // specification means a merge took place.
    const bool merged = g.edges.size() / 2 < s.edges.size() / 2;
    if (merged && g.rippleGroups > 1)
        in.fail(std::to_string(s.edges.size()) + " band edges are more than half of " + std::to_string(s.taps) +
                " taps: the bands would be designed as one, and one band has one ripple group; use fewer bands "
                "or more taps");
    // The last band, a single frequency at fs/2 where the type's amplitude vanishes, lost its grid point.
    if (g.freq.back() < g.edges.back() && s.edges.back() == s.edges[s.edges.size() - 2])
        in.fail("a single frequency at fs/2 cannot be met: the amplitude of " + std::to_string(s.taps) +
                " taps of this type is 0 there");
    const int groups = g.edges.size() == 2 ? 1 : g.rippleGroups;
    // The design needs one grid point per cosine term plus one per ripple group: 16 terms with 2
    // groups need 18 points.
    const std::size_t needed = static_cast<std::size_t>(remez::cosineTerms(s.taps, s.type) + groups);
    if (g.freq.size() < needed)
        in.fail("the grid holds " + std::to_string(g.freq.size()) + " points; " + std::to_string(s.taps) +
                " taps with " + std::to_string(groups) + " ripple group" + (groups == 1 ? "" : "s") +
                " need at least " + std::to_string(needed) +
                ". Use a larger grid_density, wider bands or a shorter filter");
}

// Adapts the core's plain function pointer with a context to InterruptPoll; design() passes the
// address of its poll as that context.
bool cancelRequested(void* poll) {
    return static_cast<InterruptPoll*>(poll)->raised();
}

// Reads and checks everything with the GIL held, runs the core without it, and builds the
// remaining Python results after taking it back. A design that stops short still returns normally,
// with its status in the tuple; only cancellation, a DesignError or lack of memory raises.
py::tuple design(const py::handle& numtaps, const py::handle& bands, const py::handle& desired,
                 const py::handle& weight, const std::string& type, const py::handle& density, const py::handle& fs,
                 const py::handle& groups, const py::handle& lower, const py::handle& upper) {
    const FirBands spec = readSpecification(numtaps, bands, desired, weight, type, density, fs, groups, lower, upper);
    const FirGrid grid = buildGrid(spec);
    checkGrid(spec, grid);

    InterruptPoll poll;
    // The input holds pointers into grid's vectors, so grid must stay alive and unchanged until
    // the design is done.
    remez::DesignInput input = grid.input(spec);
    input.cancelRequested = &cancelRequested;
    input.cancelContext = &poll;
    py::array_t<double> taps(spec.taps);
    double* h = taps.mutable_data();
    std::vector<double> delta;
    int status = 0, iterations = 0;
    try {
        // Unwinding destroys this object before a catch block runs, so the handlers below hold the
        // GIL again and may use the Python API.
        py::gil_scoped_release released;
        // Declared before the design that works in it, and so destroyed after it.
        filterdesign::HeapWorkMemory memory;
        remez::Design d(memory, input);
        d.setup();
        status = d.initialPlacement();
        // Iteration starts only from a successful placement. Otherwise the placement's status is
        // returned with all taps 0, since the array starts out uninitialised.
        if (status == remez::kConverged) {
            status = d.iterate();
            // Replaces only a status of 0 or more, so an earlier failure keeps its own code.
            // impulseResponse below is called whatever the status, because it also fills h.
            if (grid.forcedPointsDropped && status >= 0) status = remez::kBeyondRipple;
            // Status 0 or a change count vouches for the taps only when they
            // reproduce the designed response at the extremals.
            if (d.impulseResponse(h) != remez::kConverged && status >= 0) status = remez::kTapsMismatch;
        } else {
            std::fill(h, h + spec.taps, 0.0);
        }
        // Collected in a std::vector because no numpy array may be created while the GIL is
        // released. The sign is dropped, as a ripple is reported as a magnitude.
        for (int g = 0; g < d.D(); ++g)
            delta.push_back(std::fabs(d.delta(g)));
        iterations = d.iterations();
    } catch (const remez::DesignCancelled&) {
        // Raises the Python exception that Ctrl-C left pending; the bare throw covers the case
        // that there was none.
        poll.rethrow();
        throw;
    } catch (const remez::DesignError& error) {
        throw Failure(FailureKind::Design, std::nullopt, "remez: " + error.id + ": " + error.what());
    } catch (const filterdesign::WorkMemoryExhausted& error) {
        // Sets the Python error first; error_already_set then picks it up and carries it through
        // pybind11.
        PyErr_Format(PyExc_MemoryError, "remez: no memory for the design's work arrays (%zu elements of %zu bytes)",
                     error.count(), error.elementSize());
        throw py::error_already_set();
    }
    // The core's antisymmetric taps give -j A(w); the usual listings +j A(w).
    if (spec.type >= 3)
        for (int k = 0; k < spec.taps; ++k)
            h[k] = -h[k];
    py::array_t<double> ripples(static_cast<py::ssize_t>(delta.size()));
    std::copy(delta.begin(), delta.end(), ripples.mutable_data());
    return py::make_tuple(taps, ripples, status, iterations);
}

}  // namespace

// No argument has a default, so the Python side must pass all ten. None is accepted for weight,
// groups, lower and upper.
void bindFir(py::module_& m) {
    m.def("remez_design", &design, py::arg("numtaps"), py::arg("bands"), py::arg("desired"), py::arg("weight"),
          py::arg("type"), py::arg("grid_density"), py::arg("fs"), py::arg("groups"), py::arg("lower"),
          py::arg("upper"));
}

}  // namespace benchkit::python
