// Built-in functions for signal work: freqz, the frequency response of a
// digital filter given as polynomials or as second-order sections.
#include <cmath>
#include <complex>

#include "builtin_support.h"

namespace orvana::script {

using namespace builtin;

namespace {

using Complex = std::complex<double>;

constexpr size_t kDefaultPoints = 512;

// A real, finite, non-empty vector of coefficients.
const Value& coefficients(const Value& v, const std::string& what) {
    numeric("freqz", v);
    if (v.empty() || !v.isVector()) fail("freqz needs " + what + " as a non-empty vector, not a " + v.describe());
    for (double d : v.data)
        if (!std::isfinite(d)) fail("freqz: " + what + " must be finite, not " + formatNumber(d));
    return v;
}

// Polynomial in x = e^{-jw}: c[0] + c[1] x + c[2] x^2 + ...
Complex polyval(const double* c, size_t n, Complex x) {
    Complex acc = 0;
    for (size_t k = n; k-- > 0;) acc = acc * x + c[k];
    return acc;
}

struct Grid {
    std::vector<double> w;
    size_t rows = 0, cols = 0;  // shape of the results
};

// The frequencies: n points pi*(0:n-1)/n as columns, or the given vector.
Grid frequencies(const Value* arg) {
    Grid g;
    if (arg && arg->numel() > 1) {
        numeric("freqz", *arg);
        if (!arg->isVector()) fail("freqz needs the frequencies as a vector, not a " + arg->describe());
        for (double d : arg->data)
            if (!std::isfinite(d)) fail("freqz: frequencies must be finite, not " + formatNumber(d));
        g.w = arg->data;
        g.rows = arg->rows;
        g.cols = arg->cols;
        return g;
    }
    size_t n = kDefaultPoints;
    if (arg) {
        if (arg->empty()) fail("freqz needs a number of points or a vector of frequencies, not an empty value");
        double d = toScalar(numeric("freqz", *arg), "the number of points given to freqz");
        if (!(d >= 1) || d != std::floor(d) || d > kMaxElements)
            fail("freqz needs a whole number of points from 1 to 1e8, not " + formatNumber(d));
        n = static_cast<size_t>(d);
    }
    g.w.resize(n);
    for (size_t k = 0; k < n; ++k) g.w[k] = M_PI * static_cast<double>(k) / static_cast<double>(n);
    g.rows = n;
    g.cols = 1;
    return g;
}

Results respond(const Grid& g, int nargout, const std::function<Complex(Complex)>& h) {
    Value H = Value::matrix(g.rows, g.cols);
    H.makeComplex();
    for (size_t k = 0; k < g.w.size(); ++k) {
        Complex z = h(std::polar(1.0, -g.w[k]));
        H.data[k] = z.real();
        H.imag[k] = z.imag();
    }
    H.dropZeroImag();  // a response that is real everywhere (at w = 0, say) is real
    if (nargout < 2) return one(H);
    Value w = Value::matrix(g.rows, g.cols);
    w.data = g.w;
    return {H, w};
}

// freqz(x, y) with x a single 1x6 row reads as one section at the points y
// or as a six-tap b over the denominator a = y. It is taken as a section only
// when y is a whole number of points from 2, or a rising vector of
// frequencies within [0, pi] (such a vector would make an unstable
// denominator); anything else is refused rather than guessed.
void requireSectionReading(const Value& x, const Value& y) {
    if (x.rows != 1) return;  // two or more rows cannot be a b vector
    numeric("freqz", y);
    bool points = y.numel() == 1 && y.data[0] >= 2 && y.data[0] == std::floor(y.data[0]);
    bool rising = y.numel() > 1 && y.isVector();
    for (size_t k = 0; rising && k < y.numel(); ++k)
        rising = y.data[k] >= 0 && y.data[k] <= M_PI && (k == 0 || y.data[k] > y.data[k - 1]);
    if (!points && !rising)
        fail("freqz(x, y) with a 1x6 x and this y is ambiguous: for a six-tap filter b over a write freqz(b, a, n); "
             "for one second-order section write freqz(sos, w) with w rising within [0, pi], or freqz(sos, n) with n from 2");
}

Results freqz(Args& a, int nargout) {
    arity("freqz", a, 1, 3);
    bool sections = a.size() == 2 && a[0].kind == Kind::Double && a[0].cols == 6 && a[0].rows >= 1;
    if (sections) requireSectionReading(a[0], a[1]);
    if (sections) {
        const Value& sos = numeric("freqz", a[0]);
        size_t L = sos.rows;
        for (size_t r = 0; r < L; ++r) {
            for (size_t c = 0; c < 6; ++c)
                if (!std::isfinite(sos.data[r + c * L]))
                    fail("freqz: section " + std::to_string(r + 1) + " holds " + formatNumber(sos.data[r + c * L]) +
                         "; sections must be finite");
            if (sos.data[r + 3 * L] == 0) fail("freqz: a0 (column 4) of section " + std::to_string(r + 1) + " must not be 0");
        }
        Grid g = frequencies(&a[1]);
        return respond(g, nargout, [&](Complex x) {
            Complex h = 1;
            for (size_t r = 0; r < L; ++r) {
                double b[3] = {sos.data[r], sos.data[r + L], sos.data[r + 2 * L]};
                double d[3] = {sos.data[r + 3 * L], sos.data[r + 4 * L], sos.data[r + 5 * L]};
                h *= polyval(b, 3, x) / polyval(d, 3, x);
            }
            return h;
        });
    }
    const Value& b = coefficients(a[0], "the numerator b");
    Value one1 = Value::scalar(1);
    const Value& den = a.size() >= 2 ? coefficients(a[1], "the denominator a") : one1;
    if (den.data[0] == 0) fail("freqz: the first denominator coefficient a(1) must not be 0");
    Grid g = frequencies(a.size() == 3 ? &a[2] : nullptr);
    return respond(g, nargout, [&](Complex x) { return polyval(b.data.data(), b.numel(), x) / polyval(den.data.data(), den.numel(), x); });
}

}  // namespace

void registerSignalBuiltins(std::map<std::string, Builtin>& t) {
    t["freqz"] = [](Interpreter&, Args& a, int nargout) { return freqz(a, nargout); };
}

}  // namespace orvana::script
