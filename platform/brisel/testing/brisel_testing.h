// Test seam of the Wi-Fi test library (tests only; not part of brisel.h).
// It reads back the last record each operation received, injects failures,
// chooses the version and debug reply count the library reports, and
// installs a test clock inside the library, which carries its own copy of
// the timing classes.
#pragma once

#include <cstddef>
#include <optional>

#include "brisel.h"

namespace benchkit {
class ClockSource;
}

extern "C" {

// Copies the last record that operation `name` ("tx_set_params",
// "debug_cmd", "gpio_get", ...) received into `record`.  0: copied; 1: none
// received since the last reset; -1: unknown name or size.
BRISEL_API int brisel_testing_last_record(const char* name, void* record, std::size_t size);
// Back to a freshly loaded library: disconnected, no records, no injections.
BRISEL_API void brisel_testing_reset(void);
// The next call of `name` fails with `status` and last-error text `text`.
BRISEL_API void brisel_testing_fail_next(const char* name, int status, const char* text);
BRISEL_API void brisel_testing_set_version(const brisel_version* version);
// Every later debug reply carries `count` (-1: the true count).
BRISEL_API void brisel_testing_set_debug_reply_count(int count);
// Installs `source` as the library's clock (nullptr: the real clock);
// returns the one installed before.
BRISEL_API benchkit::ClockSource* brisel_testing_install_clock(benchkit::ClockSource* source);

}  // extern "C"

namespace brisel::testing {

template <typename Record>
std::optional<Record> lastRecord(const char* name) {
    Record record{};
    if (brisel_testing_last_record(name, &record, sizeof record) != 0) return std::nullopt;
    return record;
}

// Installs a clock in the library for the lifetime of the scope.
class ScopedLibraryClock {
public:
    explicit ScopedLibraryClock(benchkit::ClockSource& source) : previous_(brisel_testing_install_clock(&source)) {}
    ~ScopedLibraryClock() { brisel_testing_install_clock(previous_); }
    ScopedLibraryClock(const ScopedLibraryClock&) = delete;
    ScopedLibraryClock& operator=(const ScopedLibraryClock&) = delete;

private:
    benchkit::ClockSource* previous_;
};

}  // namespace brisel::testing
