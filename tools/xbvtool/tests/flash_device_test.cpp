// `xbvtool flash` on the virtual DUT: download, program with progress, compare.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "bytes_testing/scratch_dir.h"
#include "flash_device.h"
#include "vdut/dut.h"
#include "vdut/serial_flash.h"
#include "xbvwriter/description.h"
#include "xbvwriter/image_writer.h"

namespace {

// Builds a real image from the example description, flashes it over the simulated link and then
// tries an image that does not exist.
TEST(FlashDevice, DownloadsProgramsAndComparesOnTheVirtualDut) {
    const std::filesystem::path folder = std::filesystem::path(bytes_testing::processScratchFolder()) / "xbvtool_flash";
    std::filesystem::create_directories(folder);
    const std::string image = (folder / "uwb-sim.xbv").string();
    xbvwriter::Chunk chunk;
    std::string error;
    ASSERT_TRUE(xbvwriter::readDescriptionFile(BENCHKIT_SOURCE_DIR "/examples/firmware/uwb-sim.txt", chunk, error)) << error;
    ASSERT_TRUE(xbvwriter::writeFile(image, xbvwriter::serialize(chunk), error)) << error;

    const std::filesystem::path previous = std::filesystem::current_path();
    // flashImage.bin is looked up in the current folder, so the test moves into its own.
    std::filesystem::current_path(folder);
    std::ostringstream out, err;
    // The empty settings select the simulated link, and false gives plain progress lines that can
    // be searched for.
    const int status = xbvtool::flashDevice(image.c_str(), "", false, out, err);
    // Restored before the first ASSERT after the run, which would leave the test early on failure.
    std::filesystem::current_path(previous);

    ASSERT_EQ(status, 0) << err.str();
    const auto size = std::filesystem::file_size(folder / "flashImage.bin");
    EXPECT_NE(out.str().find("erase   0/1\nerase   1/1\n"), std::string::npos) << out.str();
    // Programming counts pieces of 64 octets, rounded up: 130 octets would make (130 + 63) / 64 =
    // 3.
    EXPECT_NE(out.str().find("program " + std::to_string((size + 63) / 64) + "/"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("flash holds flashImage.bin (" + std::to_string(size) + " octets)"), std::string::npos);
    // The magic's first word is 0x5A52, stored low octet first.
    EXPECT_EQ(vdut::dut().serialFlash()->contents()[0], 0x52) << "the magic's first octet";

    std::ostringstream out2, err2;
    // Connecting works, so the failure must be reported for the download step.
    EXPECT_EQ(xbvtool::flashDevice((folder / "missing.xbv").string().c_str(), "", false, out2, err2), 1);
    EXPECT_NE(err2.str().find("xbvtool: download: "), std::string::npos) << err2.str();
    // The virtual DUT is shared by the whole process; the reset keeps this test's flash contents
    // from later tests.
    vdut::dut().resetForTest();
}

}  // namespace
