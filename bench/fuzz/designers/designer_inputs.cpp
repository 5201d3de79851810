/*
 * Turns fuzz bytes into argument lists for the designer modules, calls a module through the host
 * and stops the process when the call breaks a rule. A target calls loadModule once, then for each
 * input builds bands and a grid with makeBandGrid, spreads band values over it with perPoint,
 * damages the list with spoil and hands it to callChecked. The bytes are drawn in sequence from
 * one provider, so adding, removing or reordering a draw changes what a saved input means. The
 * written functions serve only the fault report, which trap prints as a call in script form.
 */
#include "designer_inputs.h"

#include <strings.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "orvana/host.h"

namespace designer_fuzz {

namespace {

// Several entries sit just either side of a limit, such as 1e50 and 1.0000001e50, or 1 with its
// close neighbours, so that a comparison is tried from both sides.
constexpr double kEdgeValues[] = {
    NAN,     INFINITY, -INFINITY, 0.0,    -0.0,      5e-324, DBL_MIN, 1e-300, 1e-76, 1e-75,  1e-7,
    0.5,     1.0,      -1.0,      2.0,    1 - 1e-12, 1 + 2.220446049250313e-16, 1e50,  1.0000001e50,
    1e75,    1e76,     1e300,     -1e300, DBL_MAX,   2147483648.0, 9007199254740992.0, 1e6, 1e9,    1e9 + 1,
    2e9,
};

// ConsumeFloatingPoint yields finite values only, so NaN and the infinities can come from the
// table alone.
double edgeValue(FuzzedDataProvider& bytes) {
    if (bytes.ConsumeBool()) return bytes.ConsumeFloatingPoint<double>();
    return bytes.PickValueInArray(kEdgeValues);
}

// The number as a script would write it, all digits kept.
std::string written(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    // 17 significant digits bring back the same double when read again; the longest such text,
    // about 24 characters, fits the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string written(const Row& row) {
    std::string text = "[";
    for (std::size_t i = 0; i < row.size(); ++i) text += (i ? " " : "") + written(row[i]);
    return text + "]";
}

std::string written(const kit::testing::FieldValue& field) {
    if (field.text) return "'" + *field.text + "'";
    if (field.structures > 0) return "repmat(struct(), 1, " + std::to_string(field.structures) + ")";
    return field.numbers.size() == 1 ? written(field.numbers[0]) : written(field.numbers);
}

// The last branch takes Fields for granted: std::get throws on another alternative, so a type
// added to Value needs its own test above it.
std::string written(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return "'" + *text + "'";
    if (const auto* number = std::get_if<double>(&value)) return written(*number);
    if (const auto* row = std::get_if<Row>(&value)) return written(*row);
    std::string text = "struct(";
    bool first = true;
    for (const auto& [name, field] : std::get<Fields>(value)) {
        text += (first ? "'" : ", '") + name + "', " + written(field);
        first = false;
    }
    return text + ")";
}

std::string writtenCall(const char* module, int nlhs, const std::vector<Value>& inputs) {
    std::string text = "nlhs = " + std::to_string(nlhs) + ": " + module + "(";
    for (std::size_t i = 0; i < inputs.size(); ++i) text += (i ? ", " : "") + written(inputs[i]);
    return text + ")";
}

[[noreturn]] void trap(const char* fault, const std::string& call, const CallOutcome* outcome) {
    std::fprintf(stderr, "designer fuzz: %s\n%s\n", fault, call.c_str());
    if (outcome != nullptr) {
        std::fprintf(stderr, "rc %d, error [%s] %s\nconsole: %s\n", outcome->rc, outcome->errorId.c_str(),
                     outcome->error.c_str(), outcome->console.c_str());
        // Slots count from 0 but are printed from 1, as a script numbers its results; empty slots
        // are skipped.
        for (std::size_t slot = 0; slot < outcome->results.size(); ++slot)
            if (outcome->result(slot) != nullptr)
                std::fprintf(stderr, "result %zu: %s\n", slot + 1, written(outcome->numbers(slot)).c_str());
    }
    __builtin_trap();
}

bool isHelpCall(const std::vector<Value>& inputs) {
    const auto* word = inputs.size() == 1 ? std::get_if<std::string>(&inputs[0]) : nullptr;
    return word != nullptr && strcasecmp(word->c_str(), "help") == 0;
}

void spoilField(FuzzedDataProvider& bytes, Fields& fields) {
    // With no fields, size() - 1 below would wrap round to a huge index.
    if (fields.empty()) return;
    auto field = fields.begin();
    std::advance(field, bytes.ConsumeIntegralInRange<std::size_t>(0, fields.size() - 1));
    switch (bytes.ConsumeIntegralInRange(0, 4)) {
        case 0: fields.erase(field); break;
        case 1: field->second = kit::testing::FieldValue::ofText(bytes.ConsumeRandomLengthString(4)); break;
        case 2: field->second = Row{}; break;
        case 3: field->second = kit::testing::FieldValue::ofStructures(1); break;
        default: field->second = edgeValue(bytes); break;
    }
}

void spoilRow(FuzzedDataProvider& bytes, Row& row) {
    // Needs a row that is not empty, which is why the cases test the size before they call it.
    const auto at = [&] { return bytes.ConsumeIntegralInRange<std::size_t>(0, row.size() - 1); };
    switch (bytes.ConsumeIntegralInRange(0, 3)) {
        case 0:
            if (!row.empty()) row[at()] = edgeValue(bytes);
            break;
        case 1:
            // The new length is 0 to size - 1, so the row loses at least one element.
            if (!row.empty()) row.resize(at());
            break;
        case 2:
            for (int n = bytes.ConsumeIntegralInRange(1, 3); n > 0; --n) row.push_back(numberIn(bytes, 0, 1));
            break;
        default:
            if (row.size() > 1) std::swap(row[at()], row[at()]);
            break;
    }
}

}  // namespace

// 14 of the 16 draws give an ordinary number. Once the bytes run out the provider returns its
// minimum, which leads to the default case and to `lo`.
double numberIn(FuzzedDataProvider& bytes, double lo, double hi) {
    switch (bytes.ConsumeIntegralInRange(0, 15)) {
        case 14: return bytes.PickValueInArray(kEdgeValues);
        case 15: return bytes.ConsumeFloatingPoint<double>();
        default: return lo + (hi - lo) * bytes.ConsumeProbability<double>();
    }
}

BandGrid makeBandGrid(FuzzedDataProvider& bytes, std::size_t points, bool openBands) {
    // Gaps and widths in steps, then scaled onto [0, 1]: ascending edges,
    // shared ones where a gap is 0, single frequencies where a width is.
    const std::size_t bands = bytes.ConsumeIntegralInRange<std::size_t>(1, 4);
    // Holds gap, width, gap, width and so on, then a closing gap. Steps 0 4 0 4 0 total 8 and give
    // the edges 0, 0.5, 0.5, 1.
    std::vector<unsigned> steps;
    for (std::size_t b = 0; b < bands; ++b) {
        steps.push_back(bytes.ConsumeIntegralInRange(0u, 4u));
        // The last width, where bands may be single frequencies, stands for 0.
        const unsigned width = bytes.ConsumeIntegralInRange(1u, openBands ? 16u : 17u);
        steps.push_back(width == 17 ? 0 : width);
    }
    steps.push_back(bytes.ConsumeIntegralInRange(0u, 4u));
    unsigned total = 0;
    for (unsigned s : steps) total += s;
    // Bands that are all single frequencies with no gaps total 0; using 1 avoids the division by
    // zero and puts their edges at 0.
    total = std::max(total, 1u);
    BandGrid grid;
    unsigned at = 0;
    // The closing gap counts in the total only, so the last edge falls short of 1 unless that gap
    // is 0.
    for (std::size_t k = 0; k < 2 * bands; ++k) {
        at += steps[k];
        grid.edges.push_back(static_cast<double>(at) / total);
    }

    // This can be 0, but it divides only where hi > lo, and then it is positive.
    const double width = grid.edges.back() - grid.edges.front();
    points = std::min<std::size_t>(points, 1000);
    for (std::size_t b = 0; b < bands; ++b) {
        const double lo = grid.edges[2 * b], hi = grid.edges[2 * b + 1];
        const std::size_t share =
            hi > lo ? std::max<std::size_t>(2, static_cast<std::size_t>(static_cast<double>(points) * (hi - lo) / width))
                    : 1;
        // Single frequencies come on top of the shares, so the sum can pass 1000 and the size is
        // tested here too.
        for (std::size_t k = 0; k < share && grid.freq.size() < 1000; ++k) {
            const double f = share == 1 ? lo : lo + (hi - lo) * static_cast<double>(k) / static_cast<double>(share - 1);
            // Keeps the grid strictly ascending; a point on a shared edge stays with the earlier
            // band. With edges 0, 0.5, 0.5, 1 and 10 points, each band's share is 5, but the
            // second band loses its 0.5 and keeps 4.
            if (!grid.freq.empty() && !(f > grid.freq.back())) continue;
            grid.freq.push_back(f);
            grid.band.push_back(b);
        }
    }
    return grid;
}

// `perBand` must have an entry for each band of the grid, as the index is not checked.
Row perPoint(const BandGrid& grid, const Row& perBand) {
    Row values;
    for (std::size_t b : grid.band) values.push_back(perBand[b]);
    return values;
}

void spoil(FuzzedDataProvider& bytes, std::vector<Value>& inputs) {
    // Edits may hit the same input twice, the later one working on what the earlier one left.
    for (int edits = bytes.ConsumeIntegralInRange(0, 3); edits > 0 && !inputs.empty(); --edits) {
        Value& input = inputs[bytes.ConsumeIntegralInRange<std::size_t>(0, inputs.size() - 1)];
        switch (bytes.ConsumeIntegralInRange(0, 5)) {
            case 0: input = Row{}; break;
            case 1: input = bytes.ConsumeBool() ? std::string("help") : bytes.ConsumeRandomLengthString(6); break;
            case 2: input = Fields{}; break;
            case 3: input = edgeValue(bytes); break;
            default:
                if (auto* row = std::get_if<Row>(&input)) spoilRow(bytes, *row);
                else if (auto* fields = std::get_if<Fields>(&input)) spoilField(bytes, *fields);
                else input = edgeValue(bytes);
                break;
        }
    }
    // Once in 16 draws the list is cut from its end, possibly to nothing, kept, or given one empty
    // row more.
    if (bytes.ConsumeIntegralInRange(0, 15) == 15)
        inputs.resize(bytes.ConsumeIntegralInRange<std::size_t>(0, inputs.size() + 1), Value(Row{}));
}

int resultCount(FuzzedDataProvider& bytes, int expected) {
    return bytes.ConsumeIntegralInRange(0, 15) == 15 ? bytes.ConsumeIntegralInRange(0, expected + 1) : expected;
}

void loadModule(const char* module) {
    orvana_set_module_path(FUZZ_MODULE_DIR);
    const CallOutcome outcome = kit::testing::callModule(module, 0, {});
    // Called without inputs, the module may well fail with an error of its own, which is fine
    // here; only identifiers that start with "orvana:" count as a failure to load.
    if (outcome.errorId.rfind("orvana:", 0) == 0) {
        std::fprintf(stderr, "designer fuzz: cannot load %s from %s: %s\n", module, FUZZ_MODULE_DIR,
                     outcome.error.c_str());
        std::abort();
    }
}

void callChecked(const char* module, int nlhs, const std::vector<Value>& inputs, const ResultCheck& check) {
    {
        // The inner block ends the life of `outcome`, and with it the results, before the final
        // count below; without it that count would still see them.
        const CallOutcome outcome = kit::testing::callModule(module, nlhs, inputs);
        const auto results = static_cast<std::size_t>(
            std::count_if(outcome.results.begin(), outcome.results.end(), [](const auto& a) { return a != nullptr; }));
        // The first fault found wins, and `check` sees only completed calls that are not help
        // calls. A completed help call must instead print text and return no results.
        const char* fault = nullptr;
        if (outcome.liveBlocks != 0) fault = "host memory blocks outlive the call";
        else if (orvana_live_arrays() != results) fault = "arrays besides the results outlive the call";
        else if (outcome.rc != 0 && results != 0) fault = "a failed call left results";
        else if (outcome.rc != 0 && outcome.errorId.empty()) fault = "an error without an identifier";
        else if (outcome.errorId == "orvana:moduleException") fault = "an exception escaped the module";
        else if (outcome.rc == 0 && isHelpCall(inputs)) fault = results == 0 && !outcome.console.empty() ? nullptr : "help gave no text";
        else if (outcome.rc == 0) fault = check(outcome);
        if (fault != nullptr) trap(fault, writtenCall(module, nlhs, inputs), &outcome);
    }
    // The outcome is gone by now, so the report carries the call alone.
    if (orvana_live_arrays() != 0 || orvana_live_blocks() != 0)
        trap("host memory is left after the results were freed", writtenCall(module, nlhs, inputs), nullptr);
}

// True for an empty list, so a caller that needs values must test the count itself.
bool allFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace designer_fuzz
