/*
 * Reads reference designs from a text file of keyword lines and returns them as specs with their
 * expected taps. Lines fill one working record: "design" starts it afresh, later keywords set its
 * fields, and "end" completes and stores it. Lines with other keywords are ignored.
 */
#include "peer_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace remez::testing {

namespace {

// Reads up to the end of the line or the first token that isn't a number; a line without values
// gives an empty vector.
std::vector<double> numbers(std::istringstream& line) {
    std::vector<double> v;
    for (double x; line >> x;) v.push_back(x);
    return v;
}

}  // namespace

// A file that can't be opened yields an empty list, not an error, so callers need to check for
// that themselves.
std::vector<PeerDesign> loadPeerDesigns(const std::string& path) {
    std::ifstream file(path);
    std::vector<PeerDesign> designs;
    PeerDesign r;
    bool antisymmetric = false;
    for (std::string text; std::getline(file, text);) {
        std::istringstream line(text);
        std::string key;
        line >> key;
        if (key == "design") {
            r = PeerDesign{};
            line >> r.name;
        } else if (key == "taps") {
            line >> r.spec.taps;
        } else if (key == "differentiator") {
            int d = 0;
            line >> d;
            r.spec.differentiator = d != 0;
        } else if (key == "antisymmetric") {
            int a = 0;
            line >> a;
            antisymmetric = a != 0;
        } else if (key == "edges") {
            r.spec.edges = numbers(line);
        } else if (key == "desired") {
            r.spec.desired = numbers(line);
        } else if (key == "weight") {
            r.spec.weight = numbers(line);
        } else if (key == "coefficients") {
            r.taps = numbers(line);
        } else if (key == "end") {
            // Type and tap order are settled only at "end", so the keyword lines within a record
            // may come in any order. Symmetric filters are type 1 or 2 and antisymmetric ones 3 or
            // 4, odd length first: 31 antisymmetric taps give type 3.
            const bool odd = r.spec.taps % 2 == 1;
            r.spec.type = antisymmetric ? (odd ? 3 : 4) : (odd ? 1 : 2);
            // The peer writes antisymmetric filters time-reversed (the
            // negated taps); compare in this design's tap order.
            if (antisymmetric) std::reverse(r.taps.begin(), r.taps.end());
            designs.push_back(r);
        }
    }
    return designs;
}

}  // namespace remez::testing
