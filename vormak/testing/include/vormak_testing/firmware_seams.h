// Seams for tests of programs that drive the library (xbvtool): what the
// firmware that the virtual DUT boots can do, arranged without the test
// reaching the DUT itself.
#pragma once

namespace vormak_testing {

// While it lives, firmware the DUT boots answers the flash read command as
// a variable it does not know, as firmware built before the command did.
class FirmwareWithoutFlashRead {
public:
    FirmwareWithoutFlashRead();
    ~FirmwareWithoutFlashRead();
    FirmwareWithoutFlashRead(const FirmwareWithoutFlashRead&) = delete;
    FirmwareWithoutFlashRead& operator=(const FirmwareWithoutFlashRead&) = delete;
};

}  // namespace vormak_testing
