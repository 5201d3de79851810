#include "wifichip/firmware_image.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::optional<wifichip::firmware::Header> header(const std::string& file) {
    return wifichip::firmware::readHeader(
        benchkit::ByteCursor(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
}

TEST(FirmwareHeader, VersionPartsAreOneToThreeDigitsUpTo255) {
    const struct {
        std::string file;
        uint32_t version;
        std::size_t headerOctets;
    } accepted[] = {
        {"brisel-wifi-firmware 5.2.0.7\nimage", 0x05020007u, 29},
        {"brisel-wifi-firmware 255.0.3.9\r\nimage", 0xFF000309u, 32},
        {"brisel-wifi-firmware 000.01.255.007\n", 0x0001FF07u, 36},
        {"brisel-wifi-firmware 1.2.3.4", 0x01020304u, 28},  // no line end: the file is the header
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.file);
        const auto read = header(c.file);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->version, c.version);
        EXPECT_EQ(read->headerOctets, c.headerOctets);
    }
}

TEST(FirmwareHeader, AnythingElseOnTheFirstLineIsRefused) {
    for (const char* file : {
             "not firmware\n",
             "",
             "brisel-wifi-firmware 1.2.3.256\n",
             "brisel-wifi-firmware 1.2.3\n",
             "brisel-wifi-firmware +1.2.3.4\n",
             "brisel-wifi-firmware  1. 2. 3. 4\n",
             "brisel-wifi-firmware 1.2.3.4 \n",
             "brisel-wifi-firmware 1.2.3.4x\n",
             "brisel-wifi-firmware 1.2.3.4.5\n",
             "brisel-wifi-firmware 1..2.3.4\n",
             "brisel-wifi-firmware 0001.2.3.4\n",
             "brisel-wifi-firmware 1.2.3.-4\n",
             "brisel-wifi-firmware 1.2.3.4\r\r\n",
             "BRISEL-WIFI-FIRMWARE 1.2.3.4\n",
             "\nbrisel-wifi-firmware 1.2.3.4\n",
         }) {
        EXPECT_FALSE(header(file)) << file;
    }
}

}  // namespace
