// `xbvtool flash` on the transport's virtual DUT: download, program with
// progress, read back through the firmware and compare.  The tests see the
// chip's flash only as the transport shows it: the file SIMFLASH keeps it in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bytes_testing/scratch_dir.h"
#include "console_testing/stop_at.h"
#include "flash_device.h"
#include "quellink.h"
#include "quellink_testing.h"
#include "vormak_testing/firmware_seams.h"
#include "xbvwriter/description.h"
#include "xbvwriter/image_writer.h"

namespace {

namespace fs = std::filesystem;
using Octets = std::vector<uint8_t>;

class FlashDevice : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        xbvwriter::Chunk chunk;
        ASSERT_TRUE(xbvwriter::readDescriptionFile(BENCHKIT_SOURCE_DIR "/examples/firmware/uwb-sim.txt", chunk, error))
            << error;
        ASSERT_TRUE(xbvwriter::writeFile(image, xbvwriter::serialize(chunk), error)) << error;
        fs::current_path(scratch.path());
    }
    void TearDown() override {
        fs::current_path(previous);
        releaseFlash();
    }

    // The chip saves its flash to the SIMFLASH file and lets go of it.
    static void releaseFlash() {
        quellink::testing::resetForTest();
        ASSERT_NE(quell_open("SPITRANS=SIM SIMFLASH=", 1, -1), 0);
        quell_close();
        quellink::testing::resetForTest();
    }

    Octets octets(const std::string& name) const {
        const std::string text = scratch.read(name);
        return {text.begin(), text.end()};
    }

    int flash(const std::string& settings) {
        out.str("");
        err.str("");
        return xbvtool::flashDevice(image.c_str(), settings.c_str(), false, stop, out, err);
    }

    // The flash holds flashImage.bin from octet 0, and is erased after it.
    void expectFlashHoldsTheImage() {
        releaseFlash();
        const Octets file = octets("flashImage.bin");
        const Octets contents = octets("flash.img");
        ASSERT_EQ(contents.size(), size_t{2} << 20);
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(std::equal(file.begin(), file.end(), contents.begin()));
        EXPECT_EQ(std::count(contents.begin() + static_cast<long>(file.size()), contents.end(), 0xFF),
                  static_cast<long>(contents.size() - file.size()));
    }

    bytes_testing::ScratchDir scratch;
    const std::string image = scratch.file_path("uwb-sim.xbv");
    const std::string kept = scratch.file_path("flash.img");
    const fs::path previous = fs::current_path();
    const console::NeverStop stop;
    std::ostringstream out, err;
};

// The virtual DUT behind a USB adapter for one test.
struct UsbAdapter {
    UsbAdapter() { ::setenv("QUELLINK_SIM_ADAPTERS", "USB:3", 1); }
    ~UsbAdapter() { ::unsetenv("QUELLINK_SIM_ADAPTERS"); }
};

TEST_F(FlashDevice, ProgramsAndVerifiesOnEveryTransportKind) {
    const UsbAdapter usb;
    for (const std::string link : {"SPITRANS=SIM", "SPITRANS=USB SPIPORT=3"}) {
        SCOPED_TRACE(link);
        ASSERT_EQ(flash(link + " SIMFLASH=" + kept), xbvtool::kFlashDone) << err.str();
        const auto size = fs::file_size("flashImage.bin");
        const std::string pieces = std::to_string((size + 63) / 64);
        EXPECT_NE(out.str().find("erase   0/1\nerase   1/1\n"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("program " + pieces + "/" + pieces + "\n"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("verify  " + std::to_string(size) + "/" + std::to_string(size) + "\n"),
                  std::string::npos)
            << out.str();
        EXPECT_NE(out.str().find("verified: flash holds flashImage.bin (" + std::to_string(size) + " octets)\n"),
                  std::string::npos)
            << out.str();
        expectFlashHoldsTheImage();
    }
}

TEST_F(FlashDevice, FirmwareWithoutAFlashReadCommandIsProgrammedButNotVerified) {
    const vormak_testing::FirmwareWithoutFlashRead older;
    EXPECT_EQ(flash("SPITRANS=SIM SIMFLASH=" + kept), xbvtool::kFlashNotVerified);
    EXPECT_NE(err.str().find("xbvtool: not verified: the firmware has no flash read command"), std::string::npos)
        << err.str();
    EXPECT_EQ(out.str().find("verified"), std::string::npos) << out.str();
    expectFlashHoldsTheImage();
}

TEST_F(FlashDevice, FlashThatReadsBackOtherwiseNamesTheOctet) {
    // The firmware writes its answers from word 0x8800: word 0x880E carries
    // the fourth flash octet of every read answer, here bit 0 flipped.
    EXPECT_EQ(flash("SPITRANS=SIM SIMFLASH=" + kept + " SIMCORRUPTREAD=0x880E"), xbvtool::kFlashFailed);
    EXPECT_NE(err.str().find("xbvtool: not verified: the flash differs from flashImage.bin at octet 3 "
                             "(file 0x30, flash 0x31)"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(out.str().find("verified"), std::string::npos) << out.str();
}

TEST_F(FlashDevice, ImageThatCannotBeDownloadedIsNotFlashed) {
    EXPECT_EQ(flash(""), xbvtool::kFlashDone) << err.str() << "the default settings reach the virtual DUT";
    EXPECT_EQ(xbvtool::flashDevice(scratch.file_path("missing.xbv").c_str(), "", false, stop, out, err),
              xbvtool::kFlashFailed);
    EXPECT_NE(err.str().find("xbvtool: download: "), std::string::npos) << err.str();
}

// Where a run is stopped, what it says, and what the flash holds then.  The
// flash starts as zeros, so that an erased sector shows.
struct StopCase {
    std::string name;
    bool inVerify;  // `at` counts from the first read-back piece, else from the first question
    int at;
    std::string said;
    enum Flash { Untouched, SectorErased, HoldsTheImage } flash;
};

class FlashDeviceStop : public FlashDevice, public ::testing::WithParamInterface<StopCase> {};

TEST_P(FlashDeviceStop, SaysWhatTheFlashHoldsAndWhatToRunNext) {
    // A whole run first, to count the questions before the read-back.
    ASSERT_EQ(flash("SPITRANS=SIM"), xbvtool::kFlashDone) << err.str();
    const uint64_t size = fs::file_size("flashImage.bin");
    const int pieces = static_cast<int>((size + 63) / 64);
    scratch.write("flash.img", std::string(size_t{2} << 20, '\0'));

    const StopCase& c = GetParam();
    const console_testing::StopAt stopAt(c.inVerify ? 3 + pieces + c.at : c.at);
    out.str("");
    err.str("");
    EXPECT_EQ(xbvtool::flashDevice(image.c_str(), ("SPITRANS=SIM SIMFLASH=" + kept).c_str(), false, stopAt, out, err),
              130);
    std::string said = c.said;
    for (const auto& [name, value] : {std::pair{std::string("PIECES"), std::to_string(pieces)},
                                      std::pair{std::string("SIZE"), std::to_string(size)}})
        if (const size_t at = said.find(name); at != std::string::npos) said.replace(at, name.size(), value);
    EXPECT_EQ(err.str(), "xbvtool: stopped by SIGINT: " + said + "\n");
    EXPECT_EQ(out.str().find("verified"), std::string::npos) << out.str();

    releaseFlash();
    const Octets contents = octets("flash.img");
    ASSERT_EQ(contents.size(), size_t{2} << 20) << "saved whole";
    const long erased = std::count(contents.begin(), contents.begin() + 0x10000, 0xFF);
    switch (c.flash) {
        case StopCase::Untouched: EXPECT_EQ(erased, 0); break;
        case StopCase::SectorErased: EXPECT_EQ(erased, 0x10000); break;
        case StopCase::HoldsTheImage: {
            const Octets file = octets("flashImage.bin");
            EXPECT_TRUE(std::equal(file.begin(), file.end(), contents.begin()));
            break;
        }
    }
    EXPECT_EQ(std::count(contents.begin() + 0x10000, contents.end(), 0x00),
              static_cast<long>(contents.size() - 0x10000))
        << "one sector is all the image needs";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashDeviceStop,
    ::testing::Values(
        StopCase{"AfterTheDownload", false, 1, "the flash is as it was (nothing erased); run xbvtool flash again",
                 StopCase::Untouched},
        StopCase{"BeforeTheFirstErase", false, 2, "the flash is as it was (nothing erased); run xbvtool flash again",
                 StopCase::Untouched},
        StopCase{"BeforeTheFirstPiece", false, 3,
                 "flash partly programmed (0 of PIECES pieces); run xbvtool flash again", StopCase::SectorErased},
        StopCase{"BeforeTheReadBack", true, 0,
                 "flash programmed but not verified (read back 0 of SIZE octets); run xbvtool flash again to program "
                 "and verify it",
                 StopCase::HoldsTheImage}),
    [](const ::testing::TestParamInfo<StopCase>& row) { return row.param.name; });

}  // namespace
