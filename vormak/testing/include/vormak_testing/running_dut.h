// The fixture shared by the command transport, radio and front-end tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "timing/test_clock.h"
#include "vdut/uwb_firmware.h"
#include "vormak/test_seams.h"
#include "vormak/zqcmd.h"

namespace vormak_testing {

// Back to the state of a fresh process: the library's connection dropped, the
// transport closed with its variables and last error cleared, and the virtual
// DUT bare with every process-wide setting at its default (vdut::Dut::resetForTest).
void resetProcess();

// A fresh process before and after every test, with the library on a test
// clock.  Subclasses extend SetUp after calling it.
class FreshProcess : public ::testing::Test {
protected:
    void SetUp() override { resetProcess(); }
    void TearDown() override { resetProcess(); }

    benchkit::TestClock clock;
    vormak::ScopedLibraryClock installedClock{clock};
};

// A running virtual DUT with the firmware model and a library connection
// whose command channel is set up.
class RunningDut : public FreshProcess {
protected:
    void SetUp() override;

    static vormak::zqcmd_spi& connection();

    std::shared_ptr<vdut::UwbFirmware> firmware;
};

}  // namespace vormak_testing
