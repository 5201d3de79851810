// quellinkd for tests: the daemon on a test clock that moves on by itself
// (a sleep passes at once, every reading adds 100 us), so that exchanges
// waiting for time-outs of seconds answer in milliseconds of real time.
//   quellinkd_test_daemon [--serve-version N] QUELLINKD-OPTIONS...
// --serve-version N plays a daemon whose newest protocol version is N.
#include "daemon.h"

#include "timing/test_clock.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A test program that ends without stopping it (killed, or crashed)
    // stops it too: it never outlives the test that started it.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() == 1) return 2;
    std::vector<std::string> args(argv + 1, argv + argc);
    uint8_t newest = quellink::remote::kProtocolVersion;
    if (args.size() >= 2 && args[0] == "--serve-version") {
        const std::string& value = args[1];
        if (value.size() != 1 || value[0] < '1' || value[0] > '0' + quellink::remote::kProtocolVersion) {
            std::fprintf(stderr, "quellinkd_test_daemon: --serve-version '%s' is not 1 to %d\n", value.c_str(),
                         quellink::remote::kProtocolVersion);
            return 2;
        }
        newest = static_cast<uint8_t>(value[0] - '0');
        args.erase(args.begin(), args.begin() + 2);
    }
    benchkit::TestClock clock;
    clock.setAdvancePerReadNs(100'000);
    const benchkit::ScopedClock installed(clock);
    return quellinkd::runDaemon(args, [newest](quellinkd::ServerConfig& config) { config.newestVersion = newest; });
}
