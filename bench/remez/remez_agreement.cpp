// Prints, as JSON, the taps and ripple of the bench's lowpass designs from
// the Remez core (classic grid, density 16) and the taps of liquid-dsp's
// designer for the same specification; compare_peers.py compares them with
// scipy.signal.remez.
#include <liquid/liquid.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "design_grid.h"

using namespace remez;
using namespace remez::testing;

int main() {
    std::printf("{");
    bool first = true;
    for (int taps : {51, 101, 201, 401}) {
        BandSpec s;
        s.taps = taps;
        s.type = 1;
        s.edges = {0, 0.2, 0.21, 0.5};
        s.desired = {1, 0};
        s.weight = {1, 1};
        const DesignArrays a = classicGrid(s);
        CountingAllocator memory;
        Design d(memory, a.input(taps, 1));
        d.setup();
        d.initialPlacement();
        const int status = d.iterate();
        std::vector<double> h(taps);
        d.impulseResponse(h.data());

        float bands[4] = {0.0f, 0.2f, 0.21f, 0.5f};
        float desired[2] = {1, 0};
        float weights[2] = {1, 1};
        liquid_firdespm_wtype wtype[2] = {LIQUID_FIRDESPM_FLATWEIGHT, LIQUID_FIRDESPM_FLATWEIGHT};
        std::vector<float> g(taps);
        firdespm_run(taps, 2, bands, desired, weights, wtype, LIQUID_FIRDESPM_BANDPASS, g.data());

        std::printf("%s\"%d\": {\"status\": %d, \"iterations\": %d, \"ripple\": %.17g, \"ours\": [", first ? "" : ", ",
                    taps, status, d.iterations(), std::fabs(d.delta(0)));
        for (int n = 0; n < taps; ++n) std::printf("%s%.17g", n ? ", " : "", h[n]);
        std::printf("], \"liquid\": [");
        for (int n = 0; n < taps; ++n) std::printf("%s%.9g", n ? ", " : "", double(g[n]));
        std::printf("]}");
        first = false;
    }
    std::printf("}\n");
    return 0;
}
