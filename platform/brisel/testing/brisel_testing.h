// Test seam of the Wi-Fi test library (tests only; not part of brisel.h or
// of libbrisel.so).  It reads back the last record each operation received,
// injects failures and chooses the version and debug reply count the
// library reports.  What is about the chip (its peer, its frames, its
// faults) is the virtual DUT's: vdut/dut.h, vdut/wifi_chip.h and the SIM*
// settings.  Tests link the library's static twin, so one test clock
// (benchkit::ScopedClock) reaches the library and the virtual DUT.
#pragma once

#include <cstddef>
#include <optional>

#include "brisel.h"
#include "timing/test_clock.h"

extern "C" {

// Copies the last record that operation `name` ("tx_set_params",
// "debug_cmd", "gpio_get", ...) received into `record`.  0: copied; 1: none
// received since the last reset; -1: unknown name or size.
int brisel_testing_last_record(const char* name, void* record, std::size_t size);
// Back to a freshly loaded library: disconnected (a transport it held open
// is closed), no records, no injections.
void brisel_testing_reset(void);
// The next call of `name` fails with `status` and last-error text `text`.
void brisel_testing_fail_next(const char* name, int status, const char* text);
void brisel_testing_set_version(const brisel_version* version);
// Every later debug reply carries `count` (-1: the true count).
void brisel_testing_set_debug_reply_count(int count);

}  // extern "C"

namespace brisel::testing {

template <typename Record>
std::optional<Record> lastRecord(const char* name) {
    Record record{};
    if (brisel_testing_last_record(name, &record, sizeof record) != 0) return std::nullopt;
    return record;
}

// The clock of the library and of the virtual DUT for the lifetime of the scope.
using ScopedLibraryClock = benchkit::ScopedClock;

// Library, transport and DUT as a fresh process has them (the DUT powered on).
void resetProcess();

}  // namespace brisel::testing
