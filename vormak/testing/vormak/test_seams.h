// Seams for tests of code that runs inside libvormak.  Tests link the
// library's internal twin (vormak_testing), so the library's timing classes
// are the test program's own: a clock installed here reaches the library's
// time-outs, and no other library's.
#pragma once

#include "timing/test_clock.h"

namespace vormak {

// Installs a clock in the library for the lifetime of the scope.
using ScopedLibraryClock = benchkit::ScopedClock;

}  // namespace vormak
