// A freshly loaded library over a freshly powered-up virtual DUT on a test
// clock, and a firmware file to load.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "brisel.h"
#include "brisel_testing.h"
#include "bytes_testing/scratch_dir.h"
#include "quellink_testing.h"
#include "timing/test_clock.h"
#include "vdut/dut.h"
#include "vdut/power_on.h"

namespace brisel_test {

inline std::string writeFile(const std::string& name, const std::string& contents) {
    const std::string path = bytes_testing::processScratchFolder() + name;
    // The temporary stream is closed at the end of this statement, so the contents are on file
    // before the path is returned. Binary mode keeps line endings as written, which the CRLF
    // firmware case needs.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

inline std::string sampleFirmware() {
    return writeFile("brisel-sample.fw", "brisel-wifi-firmware 5.2.0.7\nimage words 0000 1111 2222\n");
}

using brisel::testing::resetProcess;

class Library : public ::testing::Test {
protected:
    void SetUp() override { resetProcess(); }
    void TearDown() override { resetProcess(); }

    // Connected with firmware loaded and the radio on.
    void radioOn(const char* settings = nullptr) {
        // A failed ASSERT leaves this helper but not the test that called it, which then runs on.
        ASSERT_EQ(brisel_connect(settings), BRISEL_OK) << brisel_get_last_error();
        ASSERT_EQ(brisel_load_firmware(sampleFirmware().c_str()), BRISEL_OK) << brisel_get_last_error();
        ASSERT_EQ(brisel_init_radio(nullptr), BRISEL_OK) << brisel_get_last_error();
    }

    std::string lastError() const { return brisel_get_last_error(); }

    vdut::Dut& dut = vdut::dut();
    benchkit::TestClock clock;
    brisel::testing::ScopedLibraryClock installed{clock};
};

}  // namespace brisel_test
