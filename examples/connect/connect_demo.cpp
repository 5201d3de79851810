// connect_demo: the smallest useful bench session.
//
//   connect_demo [SETTINGS]
//
// Connects to the device under test through the transport (the in-process
// virtual DUT when no settings are given, or e.g. "SPITRANS=SIM SIMCHIPID=0x21"),
// prints the versions of the radio test library and of the transport, reads
// the chip id word through the transport and disconnects.  Exit status 0 when
// the chip answered with a non-zero id, 1 otherwise (a connect that fails
// prints the library's reason, e.g. that the transport did not open).
#include <quellink.h>
#include <vormak/vormak.h>

#include <cstdio>
#include <cstring>

namespace {

void printVersion2(const char* what, uint32_t v) {
    std::printf("%-26s %u.%u.%u.%u\n", what, (v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF,
                v & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
        std::fprintf(stderr,
                     "usage: connect_demo [SETTINGS]\n"
                     "  SETTINGS  transport settings, e.g. \"SPITRANS=SIM SIMCHIPID=0x21\";\n"
                     "            default: the virtual DUT\n");
        return argc == 2 ? 0 : 2;
    }
    const char* settings = argc == 2 ? argv[1] : nullptr;

    std::printf("Connecting to DUT (%s)...\n", settings ? settings : "default transport: virtual DUT");
    if (vormak_connect(settings) != 0) {
        std::fprintf(stderr, "connect failed: %s\n", vormak_get_last_error());
        return 1;
    }
    std::printf("%-26s 0x%04X\n", "radio test library", vormak_get_version());
    printVersion2("radio test library (long)", vormak_get_version2());
    std::printf("%-26s 0x%03X\n", "transport library", static_cast<unsigned>(quell_get_version()));

    const uint16_t chipId = vormak_get_chip_id();
    int status = 0;
    if (chipId == 0) {
        const char* text = nullptr;
        quell_get_last_error(0, &text);
        std::fprintf(stderr, "chip id could not be read: %s\n", text && *text ? text : "no answer");
        status = 1;
    } else {
        std::printf("%-26s 0x%04X\n", "chip id", chipId);
    }

    vormak_disconnect();
    std::printf("Disconnected: %s\n", vormak_get_last_error());
    return status;
}
