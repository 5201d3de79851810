// The virtual DUT's firmware image as the build makes it: what it carries,
// and that the virtual DUT boots from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quellink.h"
#include "vdut/boot.h"
#include "vdut/dut.h"
#include "vdut/uwb_firmware.h"
#include "vormak/download.h"
#include "vormak/slut.h"
#include "vormak/vormak.h"
#include "vormak/xbv.h"

namespace {

std::string imagePath() { return std::string(BENCHKIT_BUILD_DIR) + "/firmware/uwb-sim.xbv"; }

TEST(UwbSimImage, CarriesVersionBuildIdTableAndBootDescriptors) {
    vormak::XbvFile image(imagePath().c_str());
    ASSERT_EQ(image.status(), vormak::kXbvOk) << image.message();

    // The cast yields null when the first chunk is missing or of another type, so the assertion
    // below covers both.
    const auto* version = dynamic_cast<const vormak::XbvChunkVerf*>(image.root()->child.get());
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->version, 1);
    char buildId[256];
    ASSERT_TRUE(image.infoText("IBIS", buildId, sizeof buildId));
    EXPECT_STREQ(buildId, "uwb-sim 1.0.0");

    vormak::ZandrelSlut table(&image);
    ASSERT_TRUE(table.readTable(vormak::unpackPointer(image.sltpPointer())));
    // Asserted before the lookups below, which rely on these three keys being present.
    ASSERT_TRUE(table.contains(1) && table.contains(2) && table.contains(9));
    const vdut::UwbFirmwareLayout layout;
    const GenericPointer commandBuffer = table.lookup(9);
    EXPECT_EQ(commandBuffer.space, 16u);
    // The table's address is halved and moved up by 0x8000 to compare it with the layout's word
    // number; address 0x100 would match word 0x8080.
    EXPECT_EQ(0x8000 + commandBuffer.address / 2, layout.commandBufferWord);

    struct Entry {
        uint16_t key;
        uint32_t space;
        uint16_t processor;
    };
    // Key 1 must point into space 17 with a descriptor valid for processor 1, and key 2 into space
    // 33 for processor 2.
    for (const Entry& entry : {Entry{1, 17, 1}, Entry{2, 33, 2}}) {
        SCOPED_TRACE(entry.key);
        const GenericPointer where = table.lookup(entry.key);
        EXPECT_EQ(where.space, entry.space);
        // The vector's size is also the number of words asked for, so the read fills exactly one
        // descriptor.
        std::vector<uint16_t> words(vdut::kBootDescriptorWords);
        image.read(where, static_cast<uint16_t>(words.size()), words.data());
        EXPECT_TRUE(vdut::isValidBootDescriptor(words, entry.processor));
    }
}

TEST(UwbSimImage, TheVirtualDutBootsFromIt) {
    vdut::Dut& dut = vdut::dut();
    // The device is reached by reference and outlives this test, so it is reset here and again at
    // the end.
    dut.resetForTest();
    // The boot ROM has to be in place before the firmware is loaded; the pointer is kept to ask it
    // afterwards whether the start succeeded.
    const std::shared_ptr<vdut::BootRom> rom = vdut::installBootRom(dut);
    ASSERT_EQ(vormak_connect("SPITRANS=SIM"), 0) << vormak_get_last_error();
    EXPECT_EQ(vormak_load_firmware(imagePath().c_str()), 0) << vormak_get_last_error();
    EXPECT_NE(rom->firmware(), nullptr) << "the firmware model did not start";
    EXPECT_EQ(rom->refusedStarts(), 0u);
    char buildId[256];
    EXPECT_EQ(vormak_get_firmware_build_id(nullptr, buildId), 0);
    EXPECT_STREQ(buildId, "uwb-sim 1.0.0");
    vormak_disconnect();
    quell_close();
    dut.resetForTest();
}

}  // namespace
