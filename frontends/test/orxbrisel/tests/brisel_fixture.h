// orxbrisel called as a script would, over a freshly reset Wi-Fi library,
// transport and virtual DUT on a test clock; the library's test seam shows
// the records the module passed.
#pragma once

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "brisel.h"
#include "brisel_testing.h"
#include "kit_testing/module_call.h"
#include "quellink_testing.h"
#include "timing/test_clock.h"
#include "vdut/dut.h"
#include "vdut/power_on.h"

namespace orxbrisel_test {

using namespace kit::testing;

inline CallOutcome brisel(int nlhs, const std::vector<Value>& arguments) {
    return callModule("orxbrisel", nlhs, arguments);
}

inline std::string sampleFirmware() {
    const std::string path = ::testing::TempDir() + "orxbrisel-sample-" + std::to_string(::getpid()) + ".fw";
    std::ofstream(path, std::ios::binary) << "brisel-wifi-firmware 5.2.0.7\nimage\n";
    return path;
}

// Row 1..n (or `value` n times).
inline Row counting(std::size_t n) {
    Row row(n);
    for (std::size_t k = 0; k < n; ++k) row[k] = static_cast<double>(k + 1);
    return row;
}

template <typename Record>
bool sameOctets(const Record& a, const Record& b) {
    return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

using brisel::testing::resetProcess;

class Brisel : public ::testing::Test {
protected:
    void SetUp() override { resetProcess(); }
    void TearDown() override { resetProcess(); }

    // Connected through the module, firmware loaded, radio on.
    void radioOn() {
        const CallOutcome connected = brisel(1, {std::string("connect"), sampleFirmware()});
        ASSERT_EQ(connected.number(0), 0.0) << brisel_get_last_error();
        ASSERT_EQ(brisel_init_radio(nullptr), BRISEL_OK) << brisel_get_last_error();
    }

    benchkit::TestClock clock;
    brisel::testing::ScopedLibraryClock installed{clock};
};

}  // namespace orxbrisel_test
