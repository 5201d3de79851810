// Seams for tests of code that runs inside libvormak: the library carries its
// own copy of the timing classes, so a test clock must be installed there.
#pragma once

#include "vormak/vormak.h"

namespace benchkit {
class ClockSource;
}

namespace vormak {

// Installs `source` as the library's clock (nullptr: the real clock);
// returns the one installed before.
VORMAK_API benchkit::ClockSource* installLibraryClock(benchkit::ClockSource* source);

// Installs a clock in the library for the lifetime of the scope.
class ScopedLibraryClock {
public:
    explicit ScopedLibraryClock(benchkit::ClockSource& source) : previous_(installLibraryClock(&source)) {}
    ~ScopedLibraryClock() { installLibraryClock(previous_); }
    ScopedLibraryClock(const ScopedLibraryClock&) = delete;
    ScopedLibraryClock& operator=(const ScopedLibraryClock&) = delete;

private:
    benchkit::ClockSource* previous_;
};

}  // namespace vormak
