// What the designer fuzz targets share: inputs made from the fuzz bytes (a
// sound design most of the time, so that the design itself runs, then a
// few changes a careless script could make), and one call through the host
// that checks the host's memory around it.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "kit_testing/module_call.h"

namespace designer_fuzz {

using kit::testing::CallOutcome;
using kit::testing::Fields;
using kit::testing::Row;
using kit::testing::Value;

// An ordinary number in [lo, hi] most of the time; otherwise a value from
// the edges of the double range (NaN, infinities, zeros of both signs,
// denormals, the weight limits, huge and tiny numbers) or any double.
double numberIn(FuzzedDataProvider& bytes, double lo, double hi);

// Bands on [0, 1] and a strictly ascending grid on them.
struct BandGrid {
    Row edges;                     // [lo1 hi1 lo2 hi2 ...]
    Row freq;                      // the grid
    std::vector<std::size_t> band; // the band of each grid point
};

// 1 to 4 bands and about `points` grid points, spread by the bands' widths
// (two or more in each band of some width, one in a single frequency, at
// most 1000 in all; a point that repeats the one before it is dropped, so a
// band on a shared edge can end up with none).  `openBands`: every band's
// low edge below its high edge.
BandGrid makeBandGrid(FuzzedDataProvider& bytes, std::size_t points, bool openBands);

// One value per grid point from one value per band.
Row perPoint(const BandGrid& grid, const Row& perBand);

// Changes up to three inputs: an element made NaN, infinite, huge or tiny,
// a row cut short, emptied, grown or two of its elements swapped, an input
// replaced by text, a number or a structure, an option field removed or
// spoilt; now and then the input count changes too.
void spoil(FuzzedDataProvider& bytes, std::vector<Value>& inputs);

// Mostly `expected`, now and then another result count from 0 to expected+1.
int resultCount(FuzzedDataProvider& bytes, int expected);

// Points the host at the instrumented modules and loads `module`.
void loadModule(const char* module);

// What is wrong with a call's results: a text, or nullptr for nothing.
using ResultCheck = std::function<const char*(const CallOutcome&)>;

// Calls `module` and checks the call: no host memory the call made may
// outlive it (a block, or an array beyond the results, and nothing once
// the results are freed); a failed call leaves no result and carries an
// error identifier, and no exception but a script error leaves the module;
// a completed one passes `check`.  A fault is printed with the call, as a
// script would write it, and traps.
void callChecked(const char* module, int nlhs, const std::vector<Value>& inputs, const ResultCheck& check);

bool allFinite(const std::vector<double>& values);

}  // namespace designer_fuzz
