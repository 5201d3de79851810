// Reading committed peer designs (made by the scripts in bench/remez): a
// specification and the peer's taps per design, in this design's tap order.
#ifndef REMEZ_TESTS_PEER_FILE_H
#define REMEZ_TESTS_PEER_FILE_H

#include <ostream>
#include <string>
#include <vector>

#include "design_grid.h"

namespace remez::testing {

struct PeerDesign {
    std::string name;
    BandSpec spec;
    std::vector<double> taps;
};

std::vector<PeerDesign> loadPeerDesigns(const std::string& path);

inline std::ostream& operator<<(std::ostream& os, const PeerDesign& d) { return os << d.name; }

}  // namespace remez::testing

#endif
