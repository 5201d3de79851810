/* consumer: a plain C program on the installed toolkit.  Connects to the
 * device under test (the virtual DUT unless settings are given), prints the
 * library versions and the chip id, and checks that the script host can be
 * linked.  Exit status 0 when the chip answered with a non-zero id.
 *
 *   consumer [SETTINGS]
 *
 * Built with find_package(vormak) (CMakeLists.txt beside it) or with
 *   cc consumer.c $(pkg-config --cflags --libs vormak ovahost) */
#include <stdio.h>

#include <orvana/host.h>
#include <quellink.h>
#include <vormak/vormak.h>

int main(int argc, char** argv) {
    const char* settings = argc > 1 ? argv[1] : NULL;
    if (vormak_connect(settings) != VORMAK_OK) {
        fprintf(stderr, "consumer: connect failed: %s\n", vormak_get_last_error());
        return 1;
    }
    uint32_t v = vormak_get_version2();
    printf("vormak %u.%u.%u.%u, quellink 0x%03X, script host arrays in use %zu\n", (unsigned)(v >> 24) & 0xFF,
           (unsigned)(v >> 16) & 0xFF, (unsigned)(v >> 8) & 0xFF, (unsigned)v & 0xFF, (unsigned)quell_get_version(),
           orvana_live_arrays());
    uint16_t id = vormak_get_chip_id();
    vormak_disconnect();
    if (id == 0) {
        fprintf(stderr, "consumer: the chip id could not be read\n");
        return 1;
    }
    printf("chip id 0x%04X\n", id);
    return 0;
}
