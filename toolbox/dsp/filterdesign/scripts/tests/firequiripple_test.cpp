// firequiripple.orv, the user-level designer, run by build/bin/orvana with
// no --path (it must be on the default path): taps of Hilbert transformers,
// differentiators and multiband filters against the peer's taps in the
// peer's sign convention, the features no peer has (ripple groups, bounds,
// forced points), and refused arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ScriptRun {
    int status = -1;
    std::string out;  // standard output and error together
};

// Runs statements as a script file with build/bin/orvana, no --path and no
// ORVANA_PATH, so functions come from the default path only.  A cross build
// runs it through the emulator command in BENCHKIT_EMULATOR.
ScriptRun orvana(const std::string& statements) {
    const fs::path script = fs::temp_directory_path() / ("firequiripple_" + std::to_string(::getpid()) + ".orv");
    std::ofstream(script) << statements << "\n";
    const char* emulator = std::getenv("BENCHKIT_EMULATOR");
    const std::string cmd = "env -u ORVANA_PATH " + (emulator ? std::string(emulator) + " " : std::string()) +
                            std::string(BENCHKIT_BUILD_DIR) + "/bin/orvana " + script.string() + " 2>&1";
    ScriptRun r;
    if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
        const int rc = ::pclose(pipe);
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    fs::remove(script);
    return r;
}

std::vector<double> numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

std::string row(const std::vector<double>& v) {
    std::ostringstream s;
    s.precision(17);
    s << "[";
    for (double x : v) s << x << " ";
    return s.str() + "]";
}

struct Reference {
    std::string name, kind;
    int taps = 0;
    std::vector<double> edges, desired, weight, coefficients;
};

std::ostream& operator<<(std::ostream& os, const Reference& r) { return os << r.name; }

std::vector<Reference> loadReferences() {
    std::ifstream file(DESIGNER_REFERENCE_FILE);
    std::vector<Reference> refs;
    Reference r;
    for (std::string text; std::getline(file, text);) {
        std::istringstream line(text);
        std::string key;
        line >> key;
        std::string rest;
        std::getline(line, rest);
        if (key == "design") r = Reference{}, r.name = rest.substr(1);
        else if (key == "taps") r.taps = static_cast<int>(numbers(rest).at(0));
        else if (key == "kind") r.kind = rest.substr(1);
        else if (key == "edges") r.edges = numbers(rest);
        else if (key == "desired") r.desired = numbers(rest);
        else if (key == "weight") r.weight = numbers(rest);
        else if (key == "coefficients") r.coefficients = numbers(rest);
        else if (key == "end") refs.push_back(r);
    }
    return refs;
}

class AgainstPeer : public ::testing::TestWithParam<Reference> {};

// The peer's specification in the designer's terms: edges doubled (1 is half
// the sampling rate), desired values per edge; a differentiator's desired
// value d per band is the slope d * f in cycles/sample.
TEST_P(AgainstPeer, SameTapsSameSign) {
    const Reference& ref = GetParam();
    std::vector<double> f, a;
    for (std::size_t b = 0; b < ref.desired.size(); ++b)
        for (int e = 0; e < 2; ++e) {
            const double edge = ref.edges[2 * b + e];
            f.push_back(2 * edge);
            a.push_back(ref.kind == "differentiator" ? ref.desired[b] * edge : ref.desired[b]);
        }
    const std::string call = "h = firequiripple(" + std::to_string(ref.taps - 1) + ", " + row(f) + ", " + row(a) +
                             ", " + row(ref.weight) + ", struct('type', '" + ref.kind + "')); fprintf('%.17g\\n', h);";
    const ScriptRun r = orvana(call);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<double> h = numbers(r.out);  // a warning would spoil the list
    ASSERT_EQ(h.size(), ref.coefficients.size()) << r.out;
    double largest = 0;
    for (double c : ref.coefficients) largest = std::fmax(largest, std::fabs(c));
    for (std::size_t n = 0; n < h.size(); ++n) EXPECT_NEAR(h[n], ref.coefficients[n], 1e-12 * largest) << "tap " << n;
}

INSTANTIATE_TEST_SUITE_P(Designer, AgainstPeer, ::testing::ValuesIn(loadReferences()),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

// Features no peer offers from a script; each result is checked on the
// response of the returned taps, computed in the script.
TEST(Designer, GroupsBoundsAndForcedPoints) {
    struct Case {
        const char* name;
        const char* statements;  // print numbers that must be true (non-zero)
    };
    // amp(h, nu) is the zero-phase amplitude of symmetric taps at nu.
    const std::string amp =
        "function y = amp(h, nu)\n  k = (0:numel(h) - 1) - (numel(h) - 1) / 2;\n  y = zeros(1, numel(nu));\n"
        "  for i = 1:numel(nu)\n    y(i) = sum(h .* cos(pi * nu(i) * k));\n  end\nend\n";
    const Case cases[] = {
        // Two ripple groups: each band's own error reaches its own delta.
        {"ripple groups",
         "[h, d] = firequiripple(40, [0 0.3 0.4 1], [1 1 0 0], [1 1], struct('groups', [1 2]));\n"
         "p = linspace(0, 0.3, 301); s = linspace(0.4, 1, 601);\n"
         "fprintf('%d\\n', numel(d) == 2, abs(max(abs(amp(h, p) - 1)) / d(1) - 1) < 1e-2, "
         "abs(max(abs(amp(h, s))) / d(2) - 1) < 1e-2, abs(d(1) - d(2)) > 0.1 * d(1));\n"},
        // A lower bound of 0 on the stopband keeps the amplitude above it
        // (at the grid; between grid points by far less than the ripple).
        {"lower bound",
         "[h, d, st] = firequiripple(30, [0 0.3 0.4 1], [1 1 0 0], [1 1], struct('lower', [-Inf -Inf 0 0]));\n"
         "s = linspace(0.4, 1, 601);\n"
         "fprintf('%d\\n', st == 0, min(amp(h, s)) > -0.01 * d);\n"},
        // A single frequency (lo = hi) that the response meets exactly.
        {"forced point",
         "[h, d, st] = firequiripple(30, [0 0.3 0.5 0.5 0.6 1], [1 1 0.25 0.25 0 0], [1 1 1]);\n"
         "fprintf('%d\\n', st == 0, abs(amp(h, 0.5) - 0.25) < 1e-9);\n"},
        // A coarser grid still designs.
        {"density",
         "[h, d, st] = firequiripple(30, [0 0.3 0.4 1], [1 1 0 0], [1 1], struct('density', 8));\n"
         "fprintf('%d\\n', st == 0, numel(h) == 31, d > 0);\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptRun r = orvana(std::string(c.statements) + amp);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<double> flags = numbers(r.out);
        ASSERT_FALSE(flags.empty()) << r.out;
        for (std::size_t k = 0; k < flags.size(); ++k) EXPECT_EQ(flags[k], 1) << "check " << k + 1 << ": " << r.out;
    }
}

// Amplitudes asked where the filter type forces 0 cannot be met: the design
// goes on, with a warning that its error there exceeds delta.
TEST(Designer, WarnsWhereTheTypeForcesZero) {
    const struct {
        const char* call;
        const char* text;
    } cases[] = {
        {"firequiripple(21, [0 0.3 0.4 1], [0 0 1 1])", "22 taps of this type have amplitude 0 at f = 1; the 1 asked"},
        {"firequiripple(30, [0 1], [1 1], 1, struct('type', 'hilbert'))",
         "31 antisymmetric taps have amplitude 0 at f = 0; the 1 asked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const ScriptRun r = orvana(std::string("[h, d, s] = ") + c.call + "; disp(s)");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(std::string("Warning: ") + c.text), std::string::npos) << r.out;
    }
    const ScriptRun ordinary = orvana("h = firequiripple(30, [0 0.4 0.5 1], [1 1 0 0]);");
    EXPECT_EQ(ordinary.out.find("amplitude 0 at"), std::string::npos) << ordinary.out;
}

// A design whose taps miss the designed response (-7 today) stops with what
// to try; any other failure must not give that advice.
TEST(Designer, TapsThatMissTheResponseSayWhatToTry) {
    const ScriptRun r = orvana("[h, d, s] = firequiripple(200, [0.1 0.2 0.3 0.9], [0 0 1 1]);");
    EXPECT_EQ(r.status, 1) << r.out;
    const bool minusSeven = r.out.find("(status -7)") != std::string::npos;
    EXPECT_EQ(minusSeven, r.out.find("failed with status") == std::string::npos) << r.out;
    if (minusSeven) {
        EXPECT_NE(r.out.find("try a lower order, wider transition bands or a denser grid (opts.density) "
                             "[firequiripple:design]"),
                  std::string::npos)
            << r.out;
    }
}

TEST(Designer, RefusesBadArgumentsByName) {
    struct Case {
        const char* call;
        const char* text;
    };
    const Case cases[] = {
        {"firequiripple(20, [0 0.5 0.4 1], [1 1 0 0])", "band edges must rise from 0 to 1"},
        {"firequiripple(20, [0 0.5 0.6 1], [1 1 0 0], [1 0])", "weights must be from 1e-75 to 1e75; band 2 has 0"},
        // A weight ratio beyond the double range made the module's shares NaN.
        {"firequiripple(30, [0 .2 .3 1], [1 1 0 0], [1 1e-320])", "weights must be from 1e-75 to 1e75; band 2 has"},
        {"firequiripple(30, [0 0.9], [0 0.9*pi], 1e75, struct('type', 'differentiator'))",
         "the weight 1e+75 of band 1, divided by the frequency, exceeds 1e75"},
        {"firequiripple('30', [0 .2 .3 1], [1 1 0 0])", "n, the order, must be one number"},
        {"firequiripple(30, 'abc', [1 1 0 0])", "f, a and w must be numbers"},
        {"firequiripple(20, [0 0.5 0.6 1], [1 NaN 0 0])", "desired amplitudes must be finite numbers"},
        {"firequiripple(20, [0 0.5 0.6 1], [1 1 0 0], [1 1], struct('kind', 'x'))", "unknown option 'kind'"},
        {"firequiripple(20, [0 0.5 0.6 1], [1 1 0 0], [1 1], struct('type', 'lowpass'))",
         "type must be 'bandpass', 'hilbert' or 'differentiator'"},
        {"firequiripple(20, [0 0.5 0.6 1], [1 1 0 0], [1 1], struct('groups', [1 3]))", "groups must use every number"},
        {"firequiripple(2.5, [0 0.5 0.6 1], [1 1 0 0])", "the order must be a whole number"},
        // These reached the module and came back naming its arguments.
        {"firequiripple(20, [], [])", "f needs at least one band"},
        {"firequiripple(20, [0 0.4 0.4 1], [1 1 0 0])", "bands 1 and 2 touch at 0.4"},
        {"firequiripple(20, [0 0.5 0.6 1], [1 1 0 0], [1 1], struct('lower', [-Inf -Inf -Inf 0]))",
         "lower bound of band 2 runs from -Inf to 0"},
        {"firequiripple(20, [0 0.5 0.6 1], [1 1 0 0], [1 1], struct('upper', [1.01 Inf 1 1]))",
         "upper bound of band 1 runs from 1.01 to Inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const ScriptRun r = orvana(std::string("h = ") + c.call + ";");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("[firequiripple:args]"), std::string::npos) << r.out;
    }
}

}  // namespace
