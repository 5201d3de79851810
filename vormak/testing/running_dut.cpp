/*
 * Returns library, transport and virtual DUT to a fresh state, and on top of that starts firmware
 * and opens the command channel for a test.
 */
#include "vormak_testing/running_dut.h"

#include "quellink.h"
#include "quellink_testing.h"
#include "vdut/dut.h"
#include "vormak/library.h"
#include "vormak/vormak.h"

namespace vormak_testing {

void resetProcess() {
    vormak_disconnect();
    quellink::testing::resetForTest();
    vdut::dut().resetForTest();
}

void RunningDut::SetUp() {
    FreshProcess::SetUp();
    firmware = vdut::startUwbFirmware(vdut::dut());
    ASSERT_EQ(vormak_connect("SPITRANS=SIM"), 0) << vormak_get_last_error();
    ASSERT_EQ(connection().openFromSlut(), vormak::kZqcmdOk);
}

// Dereferences the library's connection, so vormak_connect must have succeeded first.
vormak::zqcmd_spi& RunningDut::connection() { return *vormak::library().connection; }

}  // namespace vormak_testing
